/*
 * Builds the whole output of the verify, correct and report commands as one string, in the format
 * the options name. The three public functions switch on that format and share the helpers above
 * them: tables for text, csvLine for CSV, and a small JSON writer that joins strings already in
 * JSON form. Because that writer never indents its input again, nested values are built with their
 * final depth before their parent is. The functions keep no state; they rely on the dates they
 * print being set in the options and on amounts in the order of kCaptions and kKeys.
 */
#include "cli/Render.h"

#include <algorithm>

#include "cli/Escaping.h"

namespace conferez::cli {

namespace {

// The five pairs, in the window's order: the window's captions for a person, the reduction's
// column names for a program.
constexpr std::array<const char*, 5> kCaptions{"VB", "Cancelamentos", "Descontos", "Acréscimos",
                                               "Líquido"};
// Index k joins this list with kCaptions, a view's pairs and a report line's differences, so a new
// order has to be made in all of them. Programs read these spellings as JSON names and CSV fields.
constexpr std::array<const char*, 5> kKeys{"vendaBruta", "cancelamentos", "descontos", "acrescimos",
                                           "VendaLiquida"};

const char* status(bool agrees) {
    return agrees ? "OK" : "DIFF";
}

// --- text ---------------------------------------------------------------------------------

std::string subjectLine(const Options& options) {
    // The date is dereferenced without a test, so callers must have it set.
    return "Printer " + options.serial + "  date " + dateText(*options.date) + "  IAT " +
           iatName(options.iatIndex) + "\n";
}

std::string messageLines(const std::vector<std::string>& messages, const std::string& indent) {
    std::string out;
    for (const std::string& m : messages) out += indent + "message: " + m + "\n";
    return out;
}

std::string passText(const PassView& view, const std::string& indent) {
    std::string out = messageLines(view.messagesBefore, indent);
    TextTable table;
    table.addColumn("Total", TextTable::Align::Left);
    table.addColumn("ECF", TextTable::Align::Right);
    table.addColumn("Sales", TextTable::Align::Right);
    table.addColumn("Difference", TextTable::Align::Right);
    table.addColumn("Colour", TextTable::Align::Left);
    for (std::size_t k = 0; k < view.pairs.size(); ++k) {
        const PairView& p = view.pairs[k];
        table.addRow({kCaptions[k], p.ecf, p.sales, p.difference, p.colour});
    }
    out += table.render(indent);
    out += messageLines(view.messagesAfter, indent);
    if (!view.reductionFound)
        out += indent + "No Z reduction of this printer on this date.\n";
    return out;
}

std::string changesText(const std::vector<ItemCorrection>& changes, const std::string& indent) {
    // No changes give one line in words instead of a table with headings alone.
    if (changes.empty())
        return indent + "(no row)\n";
    TextTable table;
    table.addColumn("idItem", TextTable::Align::Right);
    table.addColumn("idMovimentacao", TextTable::Align::Right);
    table.addColumn("Column", TextTable::Align::Left);
    table.addColumn("Old", TextTable::Align::Right);
    table.addColumn("New", TextTable::Align::Right);
    for (const ItemCorrection& c : changes) {
        table.addRow({c.idItem, c.idMovimentacao, c.column, c.oldValue.text(), c.newValue.text()});
    }
    return table.render(indent);
}

// --- JSON ---------------------------------------------------------------------------------

using Members = std::vector<std::pair<std::string, std::string>>;

// Leaf objects on one line; the document's own members and array items one per line.
std::string jsonObject(const Members& members, int depth, bool multiline) {
    // Without this, an empty multiline object would be spread over two lines.
    if (members.empty())
        return "{}";
    // The depth is the object's own level: its members stand one level deeper and its closing
    // brace at the level itself. At depth 0 that is two spaces and none, at depth 1 four and two.
    // The depth has no effect when multiline is false.
    const std::string inner(static_cast<std::size_t>(depth + 1) * 2, ' ');
    const std::string outer(static_cast<std::size_t>(depth) * 2, ' ');
    std::string out = "{";
    for (std::size_t k = 0; k < members.size(); ++k) {
        out += k == 0 ? "" : ",";
        // On one line only the members after the first get a space, following their comma, which
        // gives {"a": 1, "b": 2}.
        out += multiline ? "\n" + inner : (k == 0 ? "" : " ");
        // Only the name is quoted and escaped here. The value is copied as it stands, so it must
        // already be JSON: a text goes through jsonString first, while true, null or a nested
        // object is passed directly.
        out += jsonString(members[k].first) + ": " + members[k].second;
    }
    return out + (multiline ? "\n" + outer + "}" : "}");
}

// The items must be finished JSON, as the values in jsonObject must. An item of several lines has
// to be built for depth + 1, because only its first line is indented here.
std::string jsonArray(const std::vector<std::string>& items, int depth) {
    if (items.empty())
        return "[]";
    const std::string inner(static_cast<std::size_t>(depth + 1) * 2, ' ');
    const std::string outer(static_cast<std::size_t>(depth) * 2, ' ');
    std::string out = "[";
    for (std::size_t k = 0; k < items.size(); ++k) {
        // At depth 1 each item starts after four spaces and the closing bracket after two.
        out += (k == 0 ? "\n" : ",\n") + inner + items[k];
    }
    return out + "\n" + outer + "]";
}

std::string jsonStrings(const std::vector<std::string>& texts, int depth) {
    std::vector<std::string> items;
    // Quotes each text first, since jsonArray would otherwise put it into the document bare.
    for (const std::string& t : texts) items.push_back(jsonString(t));
    return jsonArray(items, depth);
}

std::string jsonBool(bool b) {
    return b ? "true" : "false";
}

// The messages in the order the window shows them: the item scan's, then the coupon scan's.
std::vector<std::string> allMessages(const PassView& view) {
    std::vector<std::string> messages = view.messagesBefore;
    messages.insert(messages.end(), view.messagesAfter.begin(), view.messagesAfter.end());
    return messages;
}

// The depth is that of the object returned, and its arrays are members, hence depth + 1. Called
// with 1, the members stand at four spaces, the pairs at six and the closing brace at two.
std::string passJson(const PassView& view, int depth) {
    std::vector<std::string> pairs;
    for (std::size_t k = 0; k < view.pairs.size(); ++k) {
        const PairView& p = view.pairs[k];
        // Each pair is a leaf on one line, so the depth of 0 passed with it is not used.
        pairs.push_back(jsonObject({{"name", jsonString(kKeys[k])},
                                    {"ecf", jsonString(p.ecf)},
                                    {"sales", jsonString(p.sales)},
                                    {"difference", jsonString(p.difference)},
                                    {"colour", jsonString(p.colour)}},
                                   0, false));
    }
    return jsonObject({{"reductionFound", jsonBool(view.reductionFound)},
                       {"pairs", jsonArray(pairs, depth + 1)},
                       {"messages", jsonStrings(allMessages(view), depth + 1)},
                       {"status", jsonString(status(view.agrees()))}},
                      depth, true);
}

// Returns the members rather than a finished object, so that a caller can append its own before
// rendering. The vector keeps them in the order they were added.
Members subjectJson(const Options& options, const char* command) {
    return {{"command", jsonString(command)},
            {"serial", jsonString(options.serial)},
            {"date", jsonString(dateText(*options.date))},
            {"iat", jsonString(iatName(options.iatIndex))}};
}

// --- CSV ----------------------------------------------------------------------------------

std::string passCsv(const PassView& view, const std::string& stage) {
    // Works on a copy of the fields. Without a stage a line has the seven columns of the verify
    // heading; with one, eight, matching the start of the correct heading.
    const auto prefix = [&](std::vector<std::string> fields) {
        if (!stage.empty())
            fields.insert(fields.begin(), stage);
        return fields;
    };
    std::string out;
    for (const std::string& m : view.messagesBefore)
        out += csvLine(prefix({"message", "", "", "", "", "", m}));
    for (std::size_t k = 0; k < view.pairs.size(); ++k) {
        const PairView& p = view.pairs[k];
        // The last field is the message column, empty for a pair; the message lines do the reverse
        // and leave the name, amounts and colour empty.
        out += csvLine(prefix({"pair", kKeys[k], p.ecf, p.sales, p.difference, p.colour, ""}));
    }
    for (const std::string& m : view.messagesAfter)
        out += csvLine(prefix({"message", "", "", "", "", "", m}));
    if (!view.reductionFound)
        out += csvLine(prefix({"note", "", "", "", "", "", "no Z reduction found"}));
    return out;
}

}  // namespace

std::string renderVerify(const Options& options, const PassView& view) {
    switch (options.format) {
        case Format::Text:
            return subjectLine(options) + passText(view, "") + "Status: " + status(view.agrees()) +
                   "\n";
        case Format::Csv:
            // An empty stage adds no field, so passCsv's lines fit these seven columns.
            return csvLine({"kind", "name", "ecf", "sales", "difference", "colour", "message"}) +
                   passCsv(view, "");
        case Format::Json: {
            Members members = subjectJson(options, "verify");
            // Depth 1, because the verification is a member of the document rendered at depth 0
            // below.
            members.push_back({"verification", passJson(view, 1)});
            members.push_back({"status", jsonString(status(view.agrees()))});
            return jsonObject(members, 0, true) + "\n";
        }
    }
    // Reached by a format without a case above, such as Html, which gives an empty string.
    return {};
}

std::string renderCorrect(const Options& options, const CorrectionRun& run) {
    // Without a second verification this is false, so the status is DIFF unless an error takes its
    // place.
    const bool agrees = run.after && run.after->agrees();
    switch (options.format) {
        case Format::Text: {
            std::string out = subjectLine(options);
            out += "Before correction:\n" + passText(run.before, "  ");
            // A dry run has the same sections as a real one; only the headings tell the reader
            // that nothing was written.
            out += options.dryRun ? "Rows a correction would change (dry run, nothing written):\n"
                                  : "Rows changed:\n";
            out += changesText(run.changes, "  ");
            out += messageLines(run.messages, "  ");
            if (run.after) {
                out += options.dryRun ? "Verification after the dry run:\n" : "After correction:\n";
                out += passText(*run.after, "  ");
            }
            // A run with an error gets no status line, since OK or DIFF would read as a finished
            // result.
            if (!run.error)
                out += std::string("Status: ") + status(agrees) + "\n";
            return out;
        }
        case Format::Csv: {
            // Thirteen columns: the stage and passCsv's seven come first, and the last five belong
            // to the changed rows.
            std::string out =
                csvLine({"stage", "kind", "name", "ecf", "sales", "difference", "colour", "message",
                         "idItem", "idMovimentacao", "column", "old", "new"});
            out += passCsv(run.before, "before");
            for (const ItemCorrection& c : run.changes) {
                // The six empty fields cover name to message, so that idItem lands in the ninth
                // column. The kind tells a planned change from a written one.
                out += csvLine({"correction", options.dryRun ? "would-change" : "change", "", "",
                                "", "", "", "", c.idItem, c.idMovimentacao, c.column,
                                c.oldValue.text(), c.newValue.text()});
            }
            // The correction's own messages share the eighth column with those of the two
            // verifications, and the stage tells them apart.
            for (const std::string& m : run.messages)
                out += csvLine({"correction", "message", "", "", "", "", "", m});
            if (run.after)
                out += passCsv(*run.after, "after");
            return out;
        }
        case Format::Json: {
            std::vector<std::string> changes;
            for (const ItemCorrection& c : run.changes) {
                changes.push_back(jsonObject({{"idItem", jsonString(c.idItem)},
                                              {"idMovimentacao", jsonString(c.idMovimentacao)},
                                              {"column", jsonString(c.column)},
                                              {"old", jsonString(c.oldValue.text())},
                                              {"new", jsonString(c.newValue.text())}},
                                             0, false));
            }
            Members members = subjectJson(options, "correct");
            members.push_back({"dryRun", jsonBool(options.dryRun)});
            members.push_back({"before", passJson(run.before, 1)});
            members.push_back({"corrections", jsonArray(changes, 1)});
            members.push_back({"messages", jsonStrings(run.messages, 1)});
            // Written as null when there was no second verification, so the member is present in
            // either case. The text form leaves the section out and CSV has no "after" lines.
            members.push_back({"after", run.after ? passJson(*run.after, 1) : "null"});
            // Just one status is written, and it comes last. An error replaces OK or DIFF by
            // ERROR, while the corrections listed above stay in the document.
            if (run.error) {
                members.push_back({"error", jsonString(*run.error)});
                members.push_back({"status", jsonString("ERROR")});
            } else {
                members.push_back({"status", jsonString(status(agrees))});
            }
            return jsonObject(members, 0, true) + "\n";
        }
    }
    return {};
}

std::string renderReport(const Options& options, const std::vector<ReportLine>& lines,
                         const std::optional<std::string>& error) {
    // Over no lines all_of is true, so a period without reductions has the status OK and a
    // differing count of 0.
    const bool agrees =
        std::all_of(lines.begin(), lines.end(), [](const ReportLine& l) { return l.agrees; });
    const std::size_t differing = static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [](const ReportLine& l) { return !l.agrees; }));
    switch (options.format) {
        case Format::Text: {
            // Both ends of the period are dereferenced untested and must be set. The printer is
            // named only when hasSerial is true.
            std::string out = "Z reductions from " + dateText(*options.from) + " to " +
                              dateText(*options.to) +
                              (options.hasSerial ? ", printer " + options.serial : "") + ", IAT " +
                              iatName(options.iatIndex) + "\n";
            TextTable table;
            table.addColumn("Serial", TextTable::Align::Left);
            table.addColumn("Date", TextTable::Align::Left);
            // Adds one column for each caption between the date and the status. Each line's
            // differences must therefore hold one amount for each caption, in the same order, or
            // the status lands under the wrong heading.
            for (const char* caption : kCaptions) table.addColumn(caption, TextTable::Align::Right);
            table.addColumn("Status", TextTable::Align::Left);
            for (const ReportLine& l : lines) {
                std::vector<std::string> cells{l.serial, l.date};
                cells.insert(cells.end(), l.differences.begin(), l.differences.end());
                cells.push_back(status(l.agrees));
                table.addRow(std::move(cells));
            }
            out += table.render();
            // The singular is for exactly one line: "1 reduction", but "0 reductions" and "2
            // reductions".
            out += std::to_string(lines.size()) + " reduction" + (lines.size() == 1 ? "" : "s") +
                   ", " + std::to_string(differing) + " with differences (printer minus items)\n";
            return out;
        }
        case Format::Csv: {
            std::vector<std::string> heading{"serial", "date"};
            // Takes the names from kKeys, so the heading and the JSON members of a report use the
            // same ones.
            heading.insert(heading.end(), kKeys.begin(), kKeys.end());
            heading.push_back("status");
            std::string out = csvLine(heading);
            for (const ReportLine& l : lines) {
                std::vector<std::string> fields{l.serial, l.date};
                fields.insert(fields.end(), l.differences.begin(), l.differences.end());
                fields.push_back(status(l.agrees));
                out += csvLine(fields);
            }
            return out;
        }
        case Format::Json: {
            std::vector<std::string> items;
            for (const ReportLine& l : lines) {
                Members differences;
                // The loop is bounded by kKeys, not by the line, so differences must have at least
                // that many entries; a shorter one would be read past its end.
                for (std::size_t k = 0; k < kKeys.size(); ++k)
                    differences.push_back({kKeys[k], jsonString(l.differences[k])});
                items.push_back(jsonObject({{"serial", jsonString(l.serial)},
                                            {"date", jsonString(l.date)},
                                            {"differences", jsonObject(differences, 0, false)},
                                            {"status", jsonString(status(l.agrees))}},
                                           0, false));
            }
            // A report over all printers has a null serial rather than an empty string, so a
            // program can tell the two apart.
            Members members{{"command", jsonString("report")},
                            {"from", jsonString(dateText(*options.from))},
                            {"to", jsonString(dateText(*options.to))},
                            {"serial", options.hasSerial ? jsonString(options.serial) : "null"},
                            {"iat", jsonString(iatName(options.iatIndex))},
                            {"reductions", jsonArray(items, 1)}};
            // Of the three formats only JSON carries the error text. The reductions gathered are
            // still listed above it, and ERROR keeps a program from taking them for a complete
            // report.
            if (error) {
                members.push_back({"error", jsonString(*error)});
                members.push_back({"status", jsonString("ERROR")});
            } else {
                members.push_back({"status", jsonString(status(agrees))});
            }
            return jsonObject(members, 0, true) + "\n";
        }
    }
    return {};
}

}  // namespace conferez::cli
