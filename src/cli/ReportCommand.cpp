#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>

#include <CLI/CLI.hpp>

#include "cli/Commands.h"
#include "cli/Escaping.h"
#include "cli/OptionTable.h"
#include "cli/Output.h"
#include "passes/ChainReport.h"
#include "platform/System.h"
#include "reports/MonthPage.h"

namespace conferez::cli {

namespace {

using reports::htmlReport;
using reports::printerMonths;
using reports::ReportLine;
using reports::ReportLines;

using conferez::ChainProgress;
using conferez::ChainRequest;
using conferez::StoreEvent;
using conferez::StoreOrigin;
using conferez::StoreReport;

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
    addValue(command, "--output", "ARQUIVO", "grava o relatório em ARQUIVO em vez do terminal",
             [&options](const std::string& value) { options.output = value; });
    addValue(command, "--stores", "ARQUIVO",
             "as lojas de uma rede: um grupo [loja] do arquivo de opções para cada\n"
             "uma (host, port, database, user, password, ssl-*, connect-timeout)",
             [&options](const std::string& value) { options.storesFile = value; });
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
    if (std::filesystem::equivalent(first, second, error))
        return true;
    return std::filesystem::weakly_canonical(first, error) ==
           std::filesystem::weakly_canonical(second, error);
}

void requireRange(const Options& options) {
    const std::string command = options.command->name;
    if (options.output == "-")
        throw UsageError("--output: '-' não é um nome de arquivo");
    if (!options.from)
        throw UsageError("--from: obrigatória em " + command);
    if (!options.to)
        throw UsageError("--to: obrigatória em " + command);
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

// "CRZ 103 faltando entre 12/01/2017 e 14/01/2017"
std::string gapNote(const MissingReductions& gap) {
    std::string note = "CRZ " + std::to_string(gap.firstCrz);
    if (gap.lastCrz != gap.firstCrz)
        note += " a " + std::to_string(gap.lastCrz);
    note += " faltando";
    if (gap.after && gap.before)
        note += " entre " + displayDate(*gap.after) + " e " + displayDate(*gap.before);
    else if (gap.after)
        note += " depois de " + displayDate(*gap.after);
    else if (gap.before)
        note += " antes de " + displayDate(*gap.before);
    return note;
}

// What a line says besides its figures: why a reduction is missing, since when a printer is
// silent.
std::string lineNote(const ReportLine& l) {
    if (l.missing)
        return gapNote(*l.missing);
    if (l.silent)
        return "sem redução Z desde " + displayDate(l.date);
    if (l.noneInRange)
        return "nenhuma redução Z na faixa";
    return {};
}

struct Counts {
    std::size_t reductions = 0, differing = 0, missing = 0, silent = 0;
    bool noneInRange = false;

    // Anything that is not clean: the exit status's difference.
    bool problems() const { return differing > 0 || missing > 0 || silent > 0 || noneInRange; }
    void add(const Counts& c) {
        reductions += c.reductions;
        differing += c.differing;
        missing += c.missing;
        silent += c.silent;
    }
};

Counts countsOf(const std::vector<ReportLine>& lines) {
    Counts c;
    for (const ReportLine& l : lines) {
        if (l.missing) {
            c.missing += static_cast<std::size_t>(l.missing->lastCrz - l.missing->firstCrz + 1);
        } else if (l.silent) {
            ++c.silent;
        } else if (l.noneInRange) {
            c.noneInRange = true;
        } else {
            ++c.reductions;
            c.differing += !l.agrees;
        }
    }
    return c;
}

// "6 reduções, 1 com diferença (ECF menos itens), 2 faltando no banco de dados, 1 impressora sem
// redução Z recente"
std::string countsText(const Counts& c) {
    std::string out = std::to_string(c.reductions) +
                      (c.reductions == 1 ? " redução, " : " reduções, ") +
                      std::to_string(c.differing) + " com diferença (ECF menos itens)";
    if (c.missing > 0)
        out += ", " + std::to_string(c.missing) + " faltando no banco de dados";
    if (c.silent > 0)
        out += ", " + std::to_string(c.silent) +
               (c.silent == 1 ? " impressora sem redução Z recente"
                              : " impressoras sem redução Z recente");
    return out;
}

Json countsJson(const Counts& c) {
    return {{"reductions", c.reductions},
            {"differing", c.differing},
            {"missingReductions", c.missing},
            {"stalePrinters", c.silent}};
}

// The lines a run shows: all of them, or with --problems-only those that need a look.
std::vector<ReportLine> shownLines(const Options& options, const std::vector<ReportLine>& lines) {
    if (!options.problemsOnly)
        return lines;
    std::vector<ReportLine> shown;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(shown),
                 [](const ReportLine& l) { return l.isProblem(); });
    return shown;
}

// The month page's lines: its days show reductions and gaps.
std::vector<ReportLine> pageLines(const std::vector<ReportLine>& lines) {
    std::vector<ReportLine> page;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(page),
                 [](const ReportLine& l) { return l.isReduction() || l.missing; });
    return page;
}

// "Nenhuma redução Z de 12/01/2017 a 13/01/2017."
std::string noneInRangeText(const Options& options) {
    return "Nenhuma redução Z de " + displayDate(*options.from) + " a " + displayDate(*options.to) +
           ".";
}

// The renderers of a report's lines, with the store's name first when the lines are a store's
// (one server's report is a store without a name).
std::string linesTable(const Options& options, const std::vector<ReportLine>& lines,
                       const std::string* store) {
    std::vector<const ReportLine*> rows;
    for (const ReportLine& l : lines) {
        if (!l.noneInRange)
            rows.push_back(&l);
    }
    if (rows.empty())
        return {};
    TextTable table;
    if (store)
        table.addColumn("Loja", TextTable::Align::Left);
    table.addColumn("Número de série", TextTable::Align::Left);
    table.addColumn("Data", TextTable::Align::Left);
    for (const PairInfo& pair : kPairs) table.addColumn(pair.caption, TextTable::Align::Decimal);
    table.addColumn("Situação", TextTable::Align::Left);
    // A store's own IAT mode (from the stores file) shows where it is not the run's.
    const bool ownModes = std::any_of(rows.begin(), rows.end(), [&](const ReportLine* l) {
        return l->isReduction() && l->iatIndex != options.iatIndex;
    });
    if (ownModes)
        table.addColumn("IAT", TextTable::Align::Left);
    const bool anyNote = std::any_of(rows.begin(), rows.end(),
                                     [](const ReportLine* l) { return !l->isReduction(); });
    if (anyNote)
        table.addColumn("Observação", TextTable::Align::Left);
    for (const ReportLine* l : rows) {
        std::vector<std::string> cells;
        if (store)
            cells.push_back(*store);
        cells.push_back(l->serial);
        cells.push_back(l->missing ? "" : displayDate(l->date));
        for (const std::string& difference : l->differences)
            cells.push_back(l->isReduction() ? amountText(difference) : difference);
        cells.push_back(statusWords(l->status()));
        if (ownModes)
            cells.push_back(l->isReduction() ? iatName(l->iatIndex) : "");
        if (anyNote)
            cells.push_back(lineNote(*l));
        table.addRow(std::move(cells));
    }
    return table.render();
}

std::vector<std::string> csvHeading(bool withStore) {
    std::vector<std::string> heading;
    if (withStore)
        heading.push_back("store");
    heading.push_back("serial");
    heading.push_back("date");
    for (const PairInfo& pair : kPairs) heading.push_back(pair.ecfColumn);
    heading.push_back("status");
    heading.push_back("note");
    return heading;
}

std::string linesCsv(const Options& options, const std::vector<ReportLine>& lines,
                     const std::string* store) {
    std::string out;
    for (const ReportLine& l : lines) {
        std::vector<std::string> fields;
        if (store)
            fields.push_back(*store);
        fields.push_back(l.serial);
        fields.push_back(l.missing || l.noneInRange ? "" : dateText(l.date));
        fields.insert(fields.end(), l.differences.begin(), l.differences.end());
        fields.push_back(l.status());
        fields.push_back(lineNote(l));
        out += csvLine(fields, options.csvSeparator);
    }
    return out;
}

// The members "reductions", "missingReductions", "stalePrinters" and "noReductionInRange" of a
// report's or a store's object.
void linesJson(const std::vector<ReportLine>& lines, const std::string* store, Json& into) {
    Json reductions = Json::array();
    Json missing = Json::array();
    Json silent = Json::array();
    bool noneInRange = false;
    const auto withStore = [store](Json object) {
        if (!store)
            return object;
        Json out{{"store", *store}};
        out.update(object);
        return out;
    };
    for (const ReportLine& l : lines) {
        if (l.noneInRange) {
            noneInRange = true;
        } else if (l.missing) {
            const MissingReductions& gap = *l.missing;
            missing.push_back(
                withStore({{"serial", l.serial},
                           {"firstCrz", gap.firstCrz},
                           {"lastCrz", gap.lastCrz},
                           {"after", gap.after ? Json(dateText(*gap.after)) : Json(nullptr)},
                           {"before", gap.before ? Json(dateText(*gap.before)) : Json(nullptr)},
                           {"status", "MISSING"}}));
        } else if (l.silent) {
            silent.push_back(withStore(
                {{"serial", l.serial}, {"lastReduction", dateText(l.date)}, {"status", "STALE"}}));
        } else {
            Json differences = Json::object();
            for (int k = 0; k < kPairCount; ++k)
                differences[kPairs[k].ecfColumn] = l.differences[k];
            Json reduction = withStore({{"serial", l.serial},
                                        {"date", dateText(l.date)},
                                        {"differences", differences},
                                        {"status", l.status()}});
            if (store)
                reduction["iat"] = iatName(l.iatIndex);
            reductions.push_back(std::move(reduction));
        }
    }
    into["reductions"] = std::move(reductions);
    into["missingReductions"] = std::move(missing);
    into["stalePrinters"] = std::move(silent);
    into["noReductionInRange"] = noneInRange;
}

// The subject of the report's renderers: its lines, and the error that cut them short if one did.
struct Report {
    std::vector<ReportLine> lines;
    std::optional<std::string> error;
};

std::string renderText(const Options& options, const Report& report) {
    std::string out = "Reduções Z de " + displayDate(*options.from) + " a " +
                      displayDate(*options.to) +
                      (options.serial ? ", impressora " + *options.serial : "") + ", IAT " +
                      iatName(options.iatIndex) + "\n";
    out += linesTable(options, shownLines(options, report.lines), nullptr);
    const Counts c = countsOf(report.lines);
    if (c.noneInRange)
        out += noneInRangeText(options) + "\n";
    return out + countsText(c) + "\n";
}

std::string renderCsv(const Options& options, const Report& report) {
    return csvLine(csvHeading(false), options.csvSeparator) +
           linesCsv(options, shownLines(options, report.lines), nullptr);
}

std::string renderJson(const Options& options, const Report& report) {
    Json document{{"command", "report"},
                  {"from", dateText(*options.from)},
                  {"to", dateText(*options.to)},
                  {"serial", options.serial ? Json(*options.serial) : Json(nullptr)},
                  {"iat", iatName(options.iatIndex)},
                  {"problemsOnly", options.problemsOnly}};
    linesJson(shownLines(options, report.lines), nullptr, document);
    const Counts c = countsOf(report.lines);
    document["summary"] = countsJson(c);
    if (report.error) {
        document["error"] = *report.error;
        document["status"] = "ERROR";
    } else {
        document["status"] = statusWord(!c.problems());
    }
    return jsonDocument(document);
}

std::string renderHtml(const Options& options, const std::vector<ReportLine>& lines) {
    return htmlReport(
        *options.from, *options.to, iatName(options.iatIndex),
        printerMonths(pageLines(shownLines(options, lines)), *options.from, *options.to));
}

std::string render(const Options& options, const Report& report) {
    if (options.format == Format::Html)
        return renderHtml(options, report.lines);
    return rendered(options, {renderText, renderCsv, renderJson}, options, report);
}

// The exit status of a report, one number for a task to read: 1 for anything to look at (a
// difference, a missing or silent reduction), 2 for a failure (a store not read, an error that
// cut the report short, an interruption), 3 for both.
int reportStatus(bool problems, bool failed) {
    return (problems ? kDiffers : kAgrees) | (failed ? kError : kAgrees);
}

// One line of standard error rewritten in place: a carriage return, and spaces over what the
// last text left, so that any terminal shows it (no escape sequences, which Windows 7's console
// prints as they are).
class ProgressLine {
  public:
    void show(const std::string& text) {
        const std::size_t width = utf8Length(text);
        std::cerr << '\r' << text << std::string(shown_ > width ? shown_ - width : 0, ' ');
        if (text.empty())
            std::cerr << '\r';
        std::cerr << std::flush;
        shown_ = width;
    }

  private:
    static std::size_t utf8Length(const std::string& text) {
        return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
    }
    std::size_t shown_ = 0;
};

// Writes the report where the options say; false when the file cannot be written.
bool write(const Options& options, const std::string& text) {
    if (options.output.empty()) {
        std::cout << text << std::flush;
        return true;
    }
    std::ofstream file(platform::pathFromText(options.output), std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    return static_cast<bool>(file);
}

// Gathers the report's lines as the batched report hands them over, in printer and date order,
// with a progress line on a terminal.
class LineCollector {
  public:
    LineCollector(const Options& options, std::size_t expected, Report& report)
        : expected_(expected), lines_(keptIatModes(options.iatIndex)), report_(report) {}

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

    // `complete`: every line is there, so a range without reductions can be said to be one.
    void end(bool complete) {
        if (showProgress_)
            progress_.show("");
        if (complete)
            lines_.end();
        report_.lines = std::move(lines_.lines());
    }

  private:
    std::size_t expected_;
    ReportLines lines_;
    Report& report_;
    const bool showProgress_ = platform::standardErrorIsTerminal();
    ProgressLine progress_;
};

// The day before which a printer's latest Z reduction makes it silent.
CalendarDate silentBefore(const Options& options) {
    return reports::daysAfter(*options.to, -static_cast<int>(options.staleAfter));
}

// --- a chain's stores ---------------------------------------------------------------------

// What a store gave, as the renderers take it.
struct StoreLines {
    std::string store;
    std::vector<ReportLine> lines;
    std::optional<std::string> error;
    bool interrupted = false;

    // "OK", "DIFF", "ERROR" or "INTERRUPTED": the store's status word that programs read.
    const char* status() const {
        if (interrupted)
            return "INTERRUPTED";
        if (error)
            return "ERROR";
        return statusWord(!countsOf(lines).problems());
    }
    bool needsALook() const { return std::string(status()) != "OK"; }
};

// The whole run's counts, kept as the stores go by.
struct ChainCounts {
    Counts lines;
    std::size_t stores = 0, failed = 0, withProblems = 0;
    bool interrupted = false;

    void add(const StoreLines& store) {
        const Counts c = countsOf(store.lines);
        lines.add(c);
        ++stores;
        failed += store.error && !store.interrupted;
        withProblems += c.problems();
        interrupted = interrupted || store.interrupted;
    }
};

// Each format in three pieces, written as soon as they are known: the head, each store in the
// file's order, and the end with the counts.
class ChainRenderer {
  public:
    explicit ChainRenderer(const Options& options) : options_(options) {}

    std::string head(std::size_t stores) const {
        switch (options_.format) {
            case Format::Text:
                return "Reduções Z de " + displayDate(*options_.from) + " a " +
                       displayDate(*options_.to) +
                       (options_.serial ? ", impressora " + *options_.serial : "") + ", IAT " +
                       iatName(options_.iatIndex) + ", " + std::to_string(stores) +
                       (stores == 1 ? " loja\n" : " lojas\n");
            case Format::Csv:
                return csvStart(options_) + csvLine(csvHeading(true), options_.csvSeparator);
            case Format::Json: {
                const Json head{
                    {"command", "report"},
                    {"from", dateText(*options_.from)},
                    {"to", dateText(*options_.to)},
                    {"serial", options_.serial ? Json(*options_.serial) : Json(nullptr)},
                    {"iat", iatName(options_.iatIndex)},
                    {"problemsOnly", options_.problemsOnly}};
                std::string text = jsonDocument(head);
                // Open again after the last member: the stores follow one by one.
                text.erase(text.find_last_of('}'));
                while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
                    text.pop_back();
                return text + ",\n  \"stores\": [";
            }
            case Format::Html:
                return reports::htmlPageStart(*options_.from, *options_.to,
                                              iatName(options_.iatIndex));
        }
        return {};
    }

    std::string store(const StoreLines& store) {
        if (options_.problemsOnly && !store.needsALook())
            return {};
        const bool first = storesGiven_++ == 0;
        const std::vector<ReportLine> lines = shownLines(options_, store.lines);
        switch (options_.format) {
            case Format::Text:
                return storeText(store, lines);
            case Format::Csv:
                return storeCsv(store, lines);
            case Format::Json: {
                std::string text = jsonDocument(storeJson(store, lines));
                if (!text.empty() && text.back() == '\n')
                    text.pop_back();
                std::string indented = first ? "\n    " : ",\n    ";
                for (char c : text) {
                    indented += c;
                    if (c == '\n')
                        indented += "    ";
                }
                return indented;
            }
            case Format::Html:
                return reports::htmlStoreRows(
                    *options_.from, *options_.to, store.store,
                    printerMonths(pageLines(lines), *options_.from, *options_.to), store.error);
        }
        return {};
    }

    std::string end(const ChainCounts& counts) const {
        switch (options_.format) {
            case Format::Text: {
                std::string out = "\n" + countsText(counts.lines) + "; " +
                                  std::to_string(counts.stores) +
                                  (counts.stores == 1 ? " loja, " : " lojas, ") +
                                  std::to_string(counts.failed) + " com erro\n";
                if (counts.interrupted)
                    out += "Relatório interrompido (Ctrl+C): incompleto.\n";
                return out;
            }
            case Format::Csv:
                return {};
            case Format::Json: {
                const char* status = counts.interrupted || counts.failed > 0 ? "ERROR"
                                     : counts.withProblems == 0              ? "OK"
                                                                             : "DIFF";
                Json summary = countsJson(counts.lines);
                summary["stores"] = counts.stores;
                summary["storesFailed"] = counts.failed;
                summary["storesWithProblems"] = counts.withProblems;
                std::string summaryText = jsonDocument(summary);
                while (!summaryText.empty() && summaryText.back() == '\n') summaryText.pop_back();
                std::string indented;
                for (char c : summaryText) {
                    indented += c;
                    if (c == '\n')
                        indented += "  ";
                }
                return std::string(storesGiven_ == 0 ? "]" : "\n  ]") +
                       ",\n  \"interrupted\": " + (counts.interrupted ? "true" : "false") +
                       ",\n  \"summary\": " + indented + ",\n  \"status\": \"" + status + "\"\n}\n";
            }
            case Format::Html:
                return reports::htmlPageEnd();
        }
        return {};
    }

  private:
    std::string storeText(const StoreLines& store, const std::vector<ReportLine>& lines) const {
        std::string out = "\n" + linesTable(options_, lines, &store.store);
        if (!store.error && countsOf(store.lines).noneInRange)
            out += store.store + ": " + noneInRangeText(options_) + "\n";
        if (store.error)
            out += store.store +
                   (store.lines.empty() ? ": não foi lida: " : ": não foi lida até o fim: ") +
                   *store.error + "\n";
        return out;
    }

    std::string storeCsv(const StoreLines& store, const std::vector<ReportLine>& lines) const {
        std::string out = linesCsv(options_, lines, &store.store);
        if (store.error) {
            std::vector<std::string> fields{store.store, "", ""};
            fields.resize(fields.size() + kPairCount);
            fields.push_back(store.status());
            fields.push_back(*store.error);
            out += csvLine(fields, options_.csvSeparator);
        }
        return out;
    }

    Json storeJson(const StoreLines& store, const std::vector<ReportLine>& lines) const {
        Json out{{"store", store.store}, {"status", store.status()}};
        linesJson(lines, &store.store, out);
        if (store.error)
            out["error"] = *store.error;
        return out;
    }

    const Options& options_;
    std::size_t storesGiven_ = 0;
};

// Set by Ctrl+C while a chain is read.
std::atomic<bool> interruptRequested{false};

extern "C" void onInterrupt(int) {
    interruptRequested = true;
}

// Ctrl+C stops the chain's run cleanly for as long as the object lives.
class InterruptHandler {
  public:
    InterruptHandler() {
        interruptRequested = false;
        previous_ = std::signal(SIGINT, onInterrupt);
    }
    ~InterruptHandler() { std::signal(SIGINT, previous_); }
    InterruptHandler(const InterruptHandler&) = delete;
    InterruptHandler& operator=(const InterruptHandler&) = delete;

  private:
    void (*previous_)(int) = SIG_DFL;
};

// What standard error says at the end of a chain's run besides the output: why the run is not
// whole, and how many stores need a look.
void chainEpilogue(const ChainCounts& counts) {
    if (counts.interrupted)
        std::cerr << "Relatório interrompido (Ctrl+C): a saída está incompleta.\n";
    if (counts.failed > 0)
        std::cerr << counts.failed
                  << (counts.failed == 1 ? " loja não pôde ser lida.\n"
                                         : " lojas não puderam ser lidas.\n");
    if (counts.withProblems > 0)
        std::cerr << counts.withProblems
                  << (counts.withProblems == 1 ? " loja com diferença.\n"
                                               : " lojas com diferença.\n");
}

int executeStores(const Options& options) {
    std::vector<StoreOrigin> stores;
    try {
        stores = readStoresFile(options.storesFile, options.stores);
    } catch (...) {
        return fail(currentErrorText());
    }
    std::unique_ptr<std::ofstream> file;
    if (!options.output.empty()) {
        file = std::make_unique<std::ofstream>(platform::pathFromText(options.output),
                                               std::ios::binary | std::ios::trunc);
    }
    std::ostream& out = file ? *file : std::cout;
    ChainRenderer renderer(options);
    ChainCounts counts;
    const bool showProgress = platform::standardErrorIsTerminal();
    ProgressLine progress;
    auto put = [&](const std::string& text) { out << text << std::flush; };

    ChainRequest request{
        .storesFile = options.storesFile,
        .stores = stores,
        .serial = options.serial,
        .from = *options.from,
        .to = *options.to,
        .silentBefore = silentBefore(options),
        .jobs =
            options.jobs.value_or(static_cast<unsigned>(std::min<std::size_t>(stores.size(), 8))),
        .connectTimeout = options.connectTimeout,
        .readTimeout = options.readTimeout,
    };
    put(renderer.head(stores.size()));
    const InterruptHandler interrupt;
    const auto kept = keptIatModes();
    try {
        runChainReport(
            request,
            [&](StoreReport&& report) {
                const StoreOrigin& origin =
                    *std::find_if(stores.begin(), stores.end(),
                                  [&](const StoreOrigin& s) { return s.name == report.store; });
                // The store's mode for the printer, else the one kept for it, else the store's.
                ReportLines lines([&](const std::string& serial) {
                    for (const auto& [printer, index] : origin.printerIat) {
                        if (printer == serial)
                            return index;
                    }
                    return kept(serial).value_or(origin.iatOf(serial, options.iatIndex));
                });
                for (const StoreEvent& event : report.events) {
                    if (const auto* r = std::get_if<ReportedReduction>(&event))
                        lines.addReduction(*r);
                    else if (const auto* gap = std::get_if<MissingReductions>(&event))
                        lines.addGap(*gap);
                    else
                        lines.addSilent(std::get<SilentPrinter>(event));
                }
                if (!report.error)
                    lines.end();
                const StoreLines store{report.store, std::move(lines.lines()), report.error,
                                       report.interrupted};
                counts.add(store);
                if (showProgress)
                    progress.show("");
                put(renderer.store(store));
            },
            [&](const ChainProgress& p) {
                if (showProgress) {
                    progress.show("[lojas " + std::to_string(p.storesDone) + "/" +
                                  std::to_string(p.stores) + ", " + std::to_string(p.printersDone) +
                                  " impressoras]");
                }
            },
            interruptRequested);
    } catch (...) {
        if (showProgress)
            progress.show("");
        put(renderer.end(counts));
        fail(currentErrorText());
        return reportStatus(counts.withProblems > 0, true);
    }
    if (showProgress)
        progress.show("");
    put(renderer.end(counts));
    if (file) {
        file->close();
        if (!*file) {
            fail("Não foi possível gravar o relatório em " + options.output + ".");
            return reportStatus(counts.withProblems > 0, true);
        }
    }
    chainEpilogue(counts);
    return reportStatus(counts.withProblems > 0, counts.interrupted || counts.failed > 0);
}

int execute(Session& session, const Options& options) {
    if (!options.storesFile.empty())
        return executeStores(options);
    std::vector<ReductionKey> reductions;
    try {
        reductions = session.reductions(options);
    } catch (...) {
        return fail(currentErrorText());
    }
    Report report;
    LineCollector collector(options, reductions.size(), report);
    try {
        session.reportLines(
            reductions, [&](const ReportedReduction& r) { collector.addReduction(r); },
            [&](const MissingReductions& gap) { collector.addGap(gap); });
        for (const SilentPrinter& printer :
             session.silentPrinters(options.serial, *options.to, silentBefore(options)))
            collector.addSilent(printer);
    } catch (...) {
        report.error = currentErrorText();
    }
    collector.end(!report.error);
    if (!write(options, render(options, report))) {
        fail("Não foi possível gravar o relatório em " + options.output + ".");
        return reportStatus(countsOf(report.lines).problems(), true);
    }
    if (report.error)
        fail(*report.error);
    return reportStatus(countsOf(report.lines).problems(), report.error.has_value());
}

}  // namespace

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
};

}  // namespace conferez::cli
