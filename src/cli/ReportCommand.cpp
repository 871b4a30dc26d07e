/*
 * Implements the report command for a range of days: declares its options, checks that they fit
 * together, reads the Z reductions and writes the rendered report. For a single server, execute
 * opens the output first, lists the reductions, then has serverLines feed them through a
 * LineCollector along with gaps and silent printers. The lines that come back are counted for the
 * exit status and passed to the renderer. An error met while reading them travels inside the
 * StoreLines, so what was read is still written before the error is told. With a stores file,
 * execute hands the whole job to executeStores.
 */
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>

#include <CLI/CLI.hpp>

#include "cli/Commands.h"
#include "cli/OptionTable.h"
#include "cli/Output.h"
#include "cli/ReportOutput.h"
#include "platform/System.h"
#include "reports/MonthPage.h"

namespace conferez::cli {

namespace {

void addOptions(CLI::App& command, Options& options) {
    addRange(command, options.from, options.to,
             "primeira data do movimento (obrigatória): AAAA-MM-DD, DD/MM/AAAA,\n"
             "hoje, ontem, -N (N dias atrás) ou mes-passado (o dia 1º do mês passado;\n"
             "sem --to, o mês passado inteiro)",
             "última data do movimento (obrigatória); mes-passado é o último dia\n"
             "do mês passado (sem --from, o mês inteiro)");
    addValue(command, "--stale-after", "DIAS",
             "uma impressora fica sem redução Z até DIAS dias antes de --to sem\n"
             "que isso seja um achado (padrão 0: precisa de redução Z em --to)",
             [&options](const std::string& value) {
                 // Digits alone and at most four of them: stoul would otherwise take a minus sign
                 // and wrap round, or throw on a huge number. Text that fails becomes 3651, just
                 // over the limit, so one test refuses both "12x" and "9999".
                 const bool digits = !value.empty() && value.size() <= 4 &&
                                     value.find_first_not_of("0123456789") == std::string::npos;
                 const unsigned long days = digits ? std::stoul(value) : 3651;
                 if (days > 3650)
                     throw UsageError("--stale-after: '" + value +
                                      "' não é um número de dias (0 a 3650)");
                 options.staleAfter = static_cast<unsigned>(days);
             });
    addFlag(command, "--problems-only", options.problemsOnly,
            "só as linhas com diferença, redução Z faltando ou impressora sem\n"
            "redução Z, as lojas com erro, e o resumo");
    addValue(command, "--serial", "SERIAL", "só esta impressora (padrão: todas)",
             [&options](const std::string& value) { options.serial = value; });
    addValue(command, "--stores", "ARQUIVO",
             "as lojas de uma rede: um grupo [loja] do arquivo de opções para cada\n"
             "uma (host, port, database, user, password, ssl-*, connect-timeout)",
             [&options](const std::string& value) { options.storesFile = value; });
    // Repeated uses are collected: TakeAll hands the callback the values given, which it appends
    // in order. Returning true tells the library that they were accepted.
    command
        .add_option("--store", CLI::callback_t([&options](const CLI::results_t& given) {
                        options.stores.insert(options.stores.end(), given.begin(), given.end());
                        return true;
                    }),
                    "só esta loja (um grupo do arquivo; repita para várias)")
        ->type_name("NOME")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->group(kCommandGroup);
    addValue(command, "--jobs", "N", "lojas lidas ao mesmo tempo (padrão: as lojas, no máximo 8)",
             [&options](const std::string& value) {
                 const bool digits = !value.empty() && value.size() <= 3 &&
                                     value.find_first_not_of("0123456789") == std::string::npos;
                 // Here 0 marks unusable text, since it lies below the smallest allowed value:
                 // "abc" and "0" fail the same test, and "65" fails at the upper end.
                 const unsigned long jobs = digits ? std::stoul(value) : 0;
                 if (jobs < 1 || jobs > 64)
                     throw UsageError("--jobs: '" + value + "' não é um número de 1 a 64");
                 options.jobs = static_cast<unsigned>(jobs);
             });
}

// Whether two paths name one file: the same existing file, or the same path.
bool sameFile(const std::string& a, const std::string& b) {
    const auto first = platform::pathFromText(a);
    const auto second = platform::pathFromText(b);
    std::error_code error;
    // This sees through links but needs existing files. When the output does not exist yet the
    // call returns false, and the comparison of normalised paths decides.
    if (std::filesystem::equivalent(first, second, error))
        return true;
    return std::filesystem::weakly_canonical(first, error) ==
           std::filesystem::weakly_canonical(second, error);
}

void requireRange(const Options& options) {
    const std::string command = options.command->name;
    if (!options.from)
        throw UsageError("--from: obrigatória em " + command);
    if (!options.to)
        throw UsageError("--to: obrigatória em " + command);
    // Runs after both ends are known to be given. For a single server, options.to is later
    // dereferenced without a test, which relies on this check.
    requireDatesInOrder(options);
    if (options.storesFile.empty()) {
        if (!options.stores.empty())
            throw UsageError("--store: só com --stores");
        if (options.jobs)
            throw UsageError("--jobs: só com --stores");
    } else if (options.connectionGiven) {
        throw UsageError(
            "--stores: a conexão de cada loja vem do seu grupo no arquivo de lojas; não use "
            "--host, --port, --socket, --user ou --database com ele");
    } else if (!options.output.empty() && sameFile(options.output, options.storesFile)) {
        // Before anything is written: the report would empty the file of the stores.
        throw UsageError("--output: '" + options.output + "' é o arquivo de lojas (--stores)");
    }
}

// Gathers the report's lines as the batched report hands them over, in printer and date order,
// with a progress line on a terminal; each printer judged in the IAT mode `iatOf` gives it.
class LineCollector {
  public:
    // The expected number of reductions serves the progress text alone and is not checked against
    // what arrives.
    LineCollector(std::function<IatChoice(const std::string& serial)> iatOf, std::size_t expected)
        : expected_(expected), lines_(std::move(iatOf)) {}

    void addReduction(const ReportedReduction& reduction) {
        lines_.addReduction(reduction);
        if (showProgress_) {
            progress_.show("[" + std::to_string(lines_.lines().size()) + "/" +
                           std::to_string(expected_) + "] " + reduction.serial + " " +
                           dateText(reduction.date));
        }
    }

    void addGap(const MissingReductions& gap) { lines_.addGap(gap); }
    void addSilent(const SilentPrinter& printer) { lines_.addSilent(printer); }

    // The lines, as one store without a name; `error`: what cut them short. Without one every
    // line is there, so a range without reductions can be said to be one.
    StoreLines end(std::optional<std::string> error) {
        if (showProgress_)
            progress_.show("");
        if (!error)
            lines_.end();
        // Moves the lines out, so a collector is finished after this call.
        return {{}, std::move(lines_.lines()), std::move(error)};
    }

  private:
    std::size_t expected_;
    reports::ReportLines lines_;
    // Asked once per collector; with standard error sent to a file, no progress text is written
    // into it.
    const bool showProgress_ = platform::standardErrorIsTerminal();
    ProgressLine progress_;
};

// The lines of one server's report; an error that cuts them short is kept with those read.
StoreLines serverLines(Session& session, const Options& options,
                       const std::vector<ReductionKey>& reductions) {
    LineCollector collector(iatChoices(options), reductions.size());
    try {
        session.reportLines(
            reductions, [&](const ReportedReduction& r) { collector.addReduction(r); },
            [&](const MissingReductions& gap) { collector.addGap(gap); });
        // Asked after the reductions and inside the same try, so if this query fails the lines
        // already collected are kept with its error.
        for (const SilentPrinter& printer :
             session.silentPrinters(options.serial, *options.to, silentBefore(options)))
            collector.addSilent(printer);
    } catch (...) {
        return collector.end(currentErrorText());
    }
    return collector.end(std::nullopt);
}

int execute(Session& session, const Options& options) {
    if (!options.storesFile.empty())
        return executeStores(options);
    // Before the server is contacted: a report that cannot be kept is not read.
    std::optional<OutputFile> file;
    if (!openReportOutput(options, file))
        return kError;
    std::vector<ReductionKey> reductions;
    try {
        // A failure here ends the command without a report, as there are no lines yet; a failure
        // inside serverLines still yields one.
        reductions = session.reductions(options);
    } catch (...) {
        return fail(currentErrorText());
    }
    const StoreLines lines = serverLines(session, options, reductions);
    ChainCounts counts;
    // One server is counted as a single store; the result feeds both the report's closing part and
    // the exit status.
    counts.add(lines);
    const bool problems = counts.withProblems > 0;
    try {
        const auto renderer = reportRenderer(options, false);
        // In this order: a renderer writes its pieces one after another.
        std::string text = renderer->head(1);
        text += renderer->store(lines);
        text += renderer->end(counts);
        if (file) {
            file->stream() << text;
            // Closed inside the try so that text which did not all reach the file is reported as
            // an error and not taken for a finished report.
            file->close();
        } else {
            std::cout << text << std::flush;
        }
    } catch (const OutputError& e) {
        fail(e.what());
        return reportStatus(problems, true);
    }
    // Told after the report is out, because a report cut short is still written with the lines it
    // has.
    if (lines.error)
        fail(*lines.error);
    return reportStatus(problems, lines.error.has_value());
}

}  // namespace

// The requireComplete check has to pass before run: execute would otherwise dereference an unset
// end of range. Designated initialisers must stay in the order the members are declared.
const CommandEntry kReportCommand{
    .name = "report",
    .arguments = "--from DATA --to DATA",
    .summary = "cada redução Z de uma faixa de dias",
    .description =
        "Uma linha para cada redução Z da faixa: as cinco diferenças e a situação; uma\n"
        "para cada redução Z que falta na sequência de CRZ de uma impressora; e uma para\n"
        "cada impressora do banco sem redução Z desde antes de --to (ou de --stale-after\n"
        "dias antes), que conta como diferença, como uma faixa sem nenhuma redução Z.\n",
    .addOptions = addOptions,
    .requireComplete = requireRange,
    .run = execute,
    .runLocal = nullptr,
    .takesHtml = true,
    .takesXlsx = true,
};

}  // namespace conferez::cli
