#include <algorithm>
#include <array>
#include <fstream>
#include <iostream>

#include <CLI/CLI.hpp>

#include "cli/Commands.h"
#include "cli/Escaping.h"
#include "cli/OptionTable.h"
#include "cli/Output.h"
#include "platform/System.h"
#include "reports/MonthPage.h"

namespace conferez::cli {

namespace {

using reports::htmlReport;
using reports::printerMonths;
using reports::ReportLine;
using reports::ReportLines;

void addOptions(CLI::App& command, Options& options) {
    addDate(command, "--from", options.from,
            "primeira data do movimento, AAAA-MM-DD ou DD/MM/AAAA (obrigatória)");
    addDate(command, "--to", options.to, "última data do movimento (obrigatória)");
    addValue(command, "--serial", "SERIAL", "só esta impressora (padrão: todas)",
             [&options](const std::string& value) { options.serial = value; });
    addValue(command, "--output", "ARQUIVO", "grava o relatório em ARQUIVO em vez do terminal",
             [&options](const std::string& value) { options.output = value; });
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
    return htmlReport(*options.from, *options.to, iatName(options.iatIndex), printerMonths(lines));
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

int execute(Session& session, const Options& options) {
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
