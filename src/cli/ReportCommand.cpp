#include <unistd.h>

#include <algorithm>
#include <array>
#include <iostream>

#include "cli/Commands.h"
#include "cli/Escaping.h"
#include "cli/Output.h"

namespace conferez::cli {

namespace {

// One Z reduction of a report.
struct ReportLine {
    std::string serial;
    std::string date;
    std::array<std::string, kPairCount> differences;
    bool agrees = false;
};

std::string render(const Options& options, const std::vector<ReportLine>& lines,
                   const std::optional<std::string>& error) {
    const auto differing = static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [](const ReportLine& l) { return !l.agrees; }));
    switch (options.format) {
        case Format::Text: {
            std::string out = "Z reductions from " + dateText(*options.from) + " to " +
                              dateText(*options.to) +
                              (options.hasSerial ? ", printer " + options.serial : "") + ", IAT " +
                              iatName(options.iatIndex) + "\n";
            TextTable table;
            table.addColumn("Serial", TextTable::Align::Left);
            table.addColumn("Date", TextTable::Align::Left);
            for (const PairInfo& pair : kPairs)
                table.addColumn(pair.caption, TextTable::Align::Right);
            table.addColumn("Status", TextTable::Align::Left);
            for (const ReportLine& l : lines) {
                std::vector<std::string> cells{l.serial, l.date};
                cells.insert(cells.end(), l.differences.begin(), l.differences.end());
                cells.push_back(statusWord(l.agrees));
                table.addRow(std::move(cells));
            }
            out += table.render();
            out += std::to_string(lines.size()) + " reduction" + (lines.size() == 1 ? "" : "s") +
                   ", " + std::to_string(differing) + " with differences (printer minus items)\n";
            return out;
        }
        case Format::Csv: {
            std::vector<std::string> heading{"serial", "date"};
            for (const PairInfo& pair : kPairs) heading.push_back(pair.ecfColumn);
            heading.push_back("status");
            std::string out = csvLine(heading);
            for (const ReportLine& l : lines) {
                std::vector<std::string> fields{l.serial, l.date};
                fields.insert(fields.end(), l.differences.begin(), l.differences.end());
                fields.push_back(statusWord(l.agrees));
                out += csvLine(fields);
            }
            return out;
        }
        case Format::Json: {
            Json reductions = Json::array();
            for (const ReportLine& l : lines) {
                Json differences = Json::object();
                for (int k = 0; k < kPairCount; ++k)
                    differences[kPairs[k].ecfColumn] = l.differences[k];
                reductions.push_back({{"serial", l.serial},
                                      {"date", l.date},
                                      {"differences", differences},
                                      {"status", statusWord(l.agrees)}});
            }
            Json document{{"command", "report"},
                          {"from", dateText(*options.from)},
                          {"to", dateText(*options.to)},
                          {"serial", options.hasSerial ? Json(options.serial) : Json(nullptr)},
                          {"iat", iatName(options.iatIndex)},
                          {"reductions", reductions}};
            if (error) {
                document["error"] = *error;
                document["status"] = "ERROR";
            } else {
                const bool agrees = differing == 0;
                document["status"] = statusWord(agrees);
            }
            return jsonDocument(document);
        }
    }
    return {};
}

}  // namespace

int reportCommand(Session& session, const Options& options) {
    std::vector<ReductionKey> reductions;
    try {
        reductions = session.reductions(options);
    } catch (...) {
        return fail(currentErrorText());
    }
    const bool showProgress = isatty(STDERR_FILENO);
    std::vector<ReportLine> lines;
    std::optional<std::string> error;
    try {
        session.reportLines(reductions, [&](const ReportedReduction& reduction) {
            ReportLine line{
                reduction.serial, dateText(reduction.date), {}, reduction.agrees(options.iatIndex)};
            const auto pairs = reduction.pairs(options.iatIndex);
            for (int p = 0; p < kPairCount; ++p) line.differences[p] = pairs[p].difference.text();
            lines.push_back(std::move(line));
            if (showProgress) {
                std::cerr << "\r\033[K[" << lines.size() << "/" << reductions.size() << "] "
                          << reduction.serial << " " << dateText(reduction.date) << std::flush;
            }
        });
    } catch (...) {
        error = currentErrorText();
    }
    if (showProgress)
        std::cerr << "\r\033[K" << std::flush;
    std::cout << render(options, lines, error) << std::flush;
    if (error)
        return fail(*error);
    const bool agrees =
        std::all_of(lines.begin(), lines.end(), [](const ReportLine& l) { return l.agrees; });
    return agrees ? kAgrees : kDiffers;
}

}  // namespace conferez::cli
