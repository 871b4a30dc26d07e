#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <fstream>
#include <iostream>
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
    addDate(command, "--from", options.from,
            "primeira data do movimento, AAAA-MM-DD ou DD/MM/AAAA (obrigatória)");
    addDate(command, "--to", options.to, "última data do movimento (obrigatória)");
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

struct Counts {
    std::size_t reductions = 0, differing = 0, missing = 0;
};

Counts countsOf(const std::vector<ReportLine>& lines) {
    Counts c;
    for (const ReportLine& l : lines) {
        if (l.missing) {
            c.missing += static_cast<std::size_t>(l.missing->lastCrz - l.missing->firstCrz + 1);
        } else {
            ++c.reductions;
            c.differing += !l.agrees;
        }
    }
    return c;
}

// The subject of the report's renderers: its lines, and the error that cut them short if one did.
struct Report {
    std::vector<ReportLine> lines;
    std::optional<std::string> error;
};

std::string renderText(const Options& options, const Report& report) {
    const std::vector<ReportLine>& lines = report.lines;
    std::string out = "Reduções Z de " + displayDate(*options.from) + " a " +
                      displayDate(*options.to) +
                      (options.serial ? ", impressora " + *options.serial : "") + ", IAT " +
                      iatName(options.iatIndex) + "\n";
    TextTable table;
    table.addColumn("Número de série", TextTable::Align::Left);
    table.addColumn("Data", TextTable::Align::Left);
    for (const PairInfo& pair : kPairs) table.addColumn(pair.caption, TextTable::Align::Decimal);
    table.addColumn("Situação", TextTable::Align::Left);
    const bool anyMissing =
        std::any_of(lines.begin(), lines.end(), [](const ReportLine& l) { return l.missing; });
    if (anyMissing)
        table.addColumn("Observação", TextTable::Align::Left);
    for (const ReportLine& l : lines) {
        std::vector<std::string> cells{l.serial, l.missing ? "" : displayDate(l.date)};
        for (const std::string& difference : l.differences)
            cells.push_back(l.missing ? difference : amountText(difference));
        cells.push_back(statusWords(l.status()));
        if (anyMissing)
            cells.push_back(l.missing ? gapNote(*l.missing) : "");
        table.addRow(std::move(cells));
    }
    out += table.render();
    const Counts c = countsOf(lines);
    out += std::to_string(c.reductions) + (c.reductions == 1 ? " redução, " : " reduções, ") +
           std::to_string(c.differing) + " com diferença (ECF menos itens)";
    if (c.missing > 0)
        out += ", " + std::to_string(c.missing) + " faltando no banco de dados";
    return out + "\n";
}

std::string renderCsv(const Options& options, const Report& report) {
    const std::vector<ReportLine>& lines = report.lines;
    const char separator = options.csvSeparator;
    std::vector<std::string> heading{"serial", "date"};
    for (const PairInfo& pair : kPairs) heading.push_back(pair.ecfColumn);
    heading.push_back("status");
    heading.push_back("note");
    std::string out = csvLine(heading, separator);
    for (const ReportLine& l : lines) {
        std::vector<std::string> fields{l.serial, l.missing ? "" : dateText(l.date)};
        fields.insert(fields.end(), l.differences.begin(), l.differences.end());
        fields.push_back(l.status());
        fields.push_back(l.missing ? gapNote(*l.missing) : "");
        out += csvLine(fields, separator);
    }
    return out;
}

std::string renderJson(const Options& options, const Report& report) {
    const std::vector<ReportLine>& lines = report.lines;
    const std::optional<std::string>& error = report.error;
    Json reductions = Json::array();
    Json missing = Json::array();
    for (const ReportLine& l : lines) {
        if (l.missing) {
            const MissingReductions& gap = *l.missing;
            missing.push_back({{"serial", l.serial},
                               {"firstCrz", gap.firstCrz},
                               {"lastCrz", gap.lastCrz},
                               {"after", gap.after ? Json(dateText(*gap.after)) : Json(nullptr)},
                               {"before", gap.before ? Json(dateText(*gap.before)) : Json(nullptr)},
                               {"status", "MISSING"}});
            continue;
        }
        Json differences = Json::object();
        for (int k = 0; k < kPairCount; ++k) differences[kPairs[k].ecfColumn] = l.differences[k];
        reductions.push_back({{"serial", l.serial},
                              {"date", dateText(l.date)},
                              {"differences", differences},
                              {"status", l.status()}});
    }
    Json document{{"command", "report"},
                  {"from", dateText(*options.from)},
                  {"to", dateText(*options.to)},
                  {"serial", options.serial ? Json(*options.serial) : Json(nullptr)},
                  {"iat", iatName(options.iatIndex)},
                  {"reductions", reductions},
                  {"missingReductions", missing}};
    if (error) {
        document["error"] = *error;
        document["status"] = "ERROR";
    } else {
        const Counts c = countsOf(lines);
        document["status"] = statusWord(c.differing == 0 && c.missing == 0);
    }
    return jsonDocument(document);
}

std::string renderHtml(const Options& options, const std::vector<ReportLine>& lines) {
    return htmlReport(*options.from, *options.to, iatName(options.iatIndex),
                      printerMonths(lines, *options.from, *options.to));
}

std::string render(const Options& options, const Report& report) {
    if (options.format == Format::Html)
        return renderHtml(options, report.lines);
    return rendered(options.format, {renderText, renderCsv, renderJson}, options, report);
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
        : expected_(expected), lines_(options.iatIndex), report_(report) {}

    void addReduction(const ReportedReduction& reduction) {
        lines_.addReduction(reduction);
        if (showProgress_) {
            progress_.show("[" + std::to_string(lines_.lines().size()) + "/" +
                           std::to_string(expected_) + "] " + reduction.serial + " " +
                           dateText(reduction.date));
        }
    }

    void addGap(const MissingReductions& gap) { lines_.addGap(gap); }

    void end() {
        if (showProgress_)
            progress_.show("");
        report_.lines = std::move(lines_.lines());
    }

  private:
    std::size_t expected_;
    ReportLines lines_;
    Report& report_;
    const bool showProgress_ = platform::standardErrorIsTerminal();
    ProgressLine progress_;
};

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
        const Counts c = countsOf(lines);
        return statusWord(c.differing == 0 && c.missing == 0);
    }
};

// The whole run's counts, kept as the stores go by.
struct ChainCounts {
    Counts lines;
    std::size_t stores = 0, failed = 0;
    bool interrupted = false;

    void add(const StoreLines& store) {
        const Counts c = countsOf(store.lines);
        lines.reductions += c.reductions;
        lines.differing += c.differing;
        lines.missing += c.missing;
        ++stores;
        failed += store.error && !store.interrupted;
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
            case Format::Csv: {
                std::vector<std::string> heading{"store", "serial", "date"};
                for (const PairInfo& pair : kPairs) heading.push_back(pair.ecfColumn);
                heading.push_back("status");
                heading.push_back("note");
                return csvLine(heading, options_.csvSeparator);
            }
            case Format::Json: {
                const Json head{
                    {"command", "report"},
                    {"from", dateText(*options_.from)},
                    {"to", dateText(*options_.to)},
                    {"serial", options_.serial ? Json(*options_.serial) : Json(nullptr)},
                    {"iat", iatName(options_.iatIndex)}};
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
        const bool first = storesGiven_++ == 0;
        switch (options_.format) {
            case Format::Text:
                return storeText(store);
            case Format::Csv:
                return storeCsv(store);
            case Format::Json: {
                std::string text = jsonDocument(storeJson(store));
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
                    printerMonths(store.lines, *options_.from, *options_.to), store.error);
        }
        return {};
    }

    std::string end(const ChainCounts& counts) const {
        switch (options_.format) {
            case Format::Text: {
                const Counts& c = counts.lines;
                std::string out = "\n" + std::to_string(c.reductions) +
                                  (c.reductions == 1 ? " redução, " : " reduções, ") +
                                  std::to_string(c.differing) + " com diferença (ECF menos itens)";
                if (c.missing > 0)
                    out += ", " + std::to_string(c.missing) + " faltando no banco de dados";
                out += "; " + std::to_string(counts.stores) +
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
                                     : counts.lines.differing == 0 && counts.lines.missing == 0
                                         ? "OK"
                                         : "DIFF";
                return std::string(storesGiven_ == 0 ? "]" : "\n  ]") +
                       ",\n  \"interrupted\": " + (counts.interrupted ? "true" : "false") +
                       ",\n  \"status\": \"" + status + "\"\n}\n";
            }
            case Format::Html:
                return reports::htmlPageEnd();
        }
        return {};
    }

  private:
    std::string storeText(const StoreLines& store) const {
        std::string out = "\n";
        if (!store.lines.empty() || !store.error) {
            TextTable table;
            table.addColumn("Loja", TextTable::Align::Left);
            table.addColumn("Número de série", TextTable::Align::Left);
            table.addColumn("Data", TextTable::Align::Left);
            for (const PairInfo& pair : kPairs)
                table.addColumn(pair.caption, TextTable::Align::Decimal);
            table.addColumn("Situação", TextTable::Align::Left);
            const bool anyMissing = std::any_of(store.lines.begin(), store.lines.end(),
                                                [](const ReportLine& l) { return l.missing; });
            if (anyMissing)
                table.addColumn("Observação", TextTable::Align::Left);
            for (const ReportLine& l : store.lines) {
                std::vector<std::string> cells{store.store, l.serial,
                                               l.missing ? "" : displayDate(l.date)};
                for (const std::string& difference : l.differences)
                    cells.push_back(l.missing ? difference : amountText(difference));
                cells.push_back(statusWords(l.status()));
                if (anyMissing)
                    cells.push_back(l.missing ? gapNote(*l.missing) : "");
                table.addRow(std::move(cells));
            }
            out += table.render();
        }
        if (store.error)
            out += store.store +
                   (store.lines.empty() ? ": não foi lida: " : ": não foi lida até o fim: ") +
                   *store.error + "\n";
        return out;
    }

    std::string storeCsv(const StoreLines& store) const {
        const char separator = options_.csvSeparator;
        std::string out;
        for (const ReportLine& l : store.lines) {
            std::vector<std::string> fields{store.store, l.serial,
                                            l.missing ? "" : dateText(l.date)};
            fields.insert(fields.end(), l.differences.begin(), l.differences.end());
            fields.push_back(l.status());
            fields.push_back(l.missing ? gapNote(*l.missing) : "");
            out += csvLine(fields, separator);
        }
        if (store.error) {
            std::vector<std::string> fields{store.store, "", ""};
            fields.resize(fields.size() + kPairCount);
            fields.push_back(store.status());
            fields.push_back(*store.error);
            out += csvLine(fields, separator);
        }
        return out;
    }

    Json storeJson(const StoreLines& store) const {
        Json reductions = Json::array();
        Json missing = Json::array();
        for (const ReportLine& l : store.lines) {
            if (l.missing) {
                const MissingReductions& gap = *l.missing;
                missing.push_back(
                    {{"store", store.store},
                     {"serial", l.serial},
                     {"firstCrz", gap.firstCrz},
                     {"lastCrz", gap.lastCrz},
                     {"after", gap.after ? Json(dateText(*gap.after)) : Json(nullptr)},
                     {"before", gap.before ? Json(dateText(*gap.before)) : Json(nullptr)},
                     {"status", "MISSING"}});
                continue;
            }
            Json differences = Json::object();
            for (int k = 0; k < kPairCount; ++k)
                differences[kPairs[k].ecfColumn] = l.differences[k];
            reductions.push_back({{"store", store.store},
                                  {"serial", l.serial},
                                  {"date", dateText(l.date)},
                                  {"differences", differences},
                                  {"status", l.status()}});
        }
        Json out{{"store", store.store},
                 {"status", store.status()},
                 {"reductions", reductions},
                 {"missingReductions", missing}};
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
        .jobs =
            options.jobs.value_or(static_cast<unsigned>(std::min<std::size_t>(stores.size(), 8))),
        .connectTimeout = options.connectTimeout,
        .readTimeout = options.readTimeout,
    };
    put(renderer.head(stores.size()));
    const InterruptHandler interrupt;
    try {
        runChainReport(
            request,
            [&](StoreReport&& report) {
                ReportLines lines(options.iatIndex);
                for (const StoreEvent& event : report.events) {
                    if (const auto* r = std::get_if<ReportedReduction>(&event))
                        lines.addReduction(*r);
                    else
                        lines.addGap(std::get<MissingReductions>(event));
                }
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
        return fail(currentErrorText());
    }
    if (showProgress)
        progress.show("");
    put(renderer.end(counts));
    if (file) {
        file->close();
        if (!*file)
            return fail("Não foi possível gravar o relatório em " + options.output + ".");
    }
    if (counts.interrupted)
        return fail("Relatório interrompido (Ctrl+C): a saída está incompleta.");
    if (counts.failed > 0)
        return fail(std::to_string(counts.failed) + (counts.failed == 1
                                                         ? " loja não pôde ser lida."
                                                         : " lojas não puderam ser lidas."));
    return counts.lines.differing == 0 && counts.lines.missing == 0 ? kAgrees : kDiffers;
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
    } catch (...) {
        report.error = currentErrorText();
    }
    collector.end();
    if (!write(options, render(options, report)))
        return fail("Não foi possível gravar o relatório em " + options.output + ".");
    if (report.error)
        return fail(*report.error);
    const Counts c = countsOf(report.lines);
    return c.differing == 0 && c.missing == 0 ? kAgrees : kDiffers;
}

}  // namespace

const CommandEntry kReportCommand{
    .name = "report",
    .arguments = "--from DATA --to DATA",
    .summary = "cada redução Z de uma faixa de dias",
    .description = "Uma linha para cada redução Z da faixa: as cinco diferenças e a situação.\n",
    .addOptions = addOptions,
    .requireComplete = requireRange,
    .run = execute,
    .runLocal = nullptr,
    .takesHtml = true,
};

}  // namespace conferez::cli
