#include "cli/Output.h"

#include <cstdio>

#include "cli/Escaping.h"

namespace conferez::cli {

const char* statusWord(bool agrees) {
    return agrees ? "OK" : "DIFF";
}

const char* runStatusWord(const VerificationResult& pass) {
    if (pass.complete && !pass.reductionFound)
        return "NO_REDUCTION";
    return statusWord(pass.agrees());
}

std::string noReductionText(const Options& options) {
    const CalendarDate& d = *options.date;
    char date[16];
    std::snprintf(date, sizeof date, "%02d/%02d/%04d", d.day, d.month, d.year);
    return "Nenhuma redução Z do número de série " + options.serial + " em " + date +
           ": nada foi verificado.";
}

std::string jsonDocument(const Json& document) {
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string subjectLine(const Options& options) {
    return "Printer " + options.serial + "  date " + dateText(*options.date) + "  IAT " +
           iatName(options.iatIndex) + "\n";
}

std::string messageLines(const std::vector<std::string>& messages, const std::string& indent) {
    std::string out;
    for (const std::string& m : messages) out += indent + "message: " + m + "\n";
    return out;
}

std::vector<std::string> allMessages(const VerificationResult& pass) {
    std::vector<std::string> messages = pass.itemScanMessages;
    messages.insert(messages.end(), pass.couponScanMessages.begin(), pass.couponScanMessages.end());
    return messages;
}

std::string passText(const VerificationResult& pass, const std::string& indent) {
    std::string out = messageLines(pass.itemScanMessages, indent);
    TextTable table;
    table.addColumn("Total", TextTable::Align::Left);
    table.addColumn("ECF", TextTable::Align::Right);
    table.addColumn("Sales", TextTable::Align::Right);
    table.addColumn("Difference", TextTable::Align::Right);
    table.addColumn("Colour", TextTable::Align::Left);
    for (int k = 0; k < kPairCount; ++k) {
        const PairResult& p = pass.pairs[k];
        table.addRow({kPairs[k].caption, p.ecf.text(), p.sales.text(), p.difference.text(),
                      colourName(p.colour)});
    }
    out += table.render(indent);
    out += messageLines(pass.couponScanMessages, indent);
    if (!pass.reductionFound)
        out += indent + "No Z reduction of this printer on this date.\n";
    return out;
}

Json passJson(const VerificationResult& pass) {
    Json pairs = Json::array();
    for (int k = 0; k < kPairCount; ++k) {
        const PairResult& p = pass.pairs[k];
        pairs.push_back({{"name", kPairs[k].ecfColumn},
                         {"ecf", p.ecf.text()},
                         {"sales", p.sales.text()},
                         {"difference", p.difference.text()},
                         {"colour", colourName(p.colour)}});
    }
    return {{"reductionFound", pass.reductionFound},
            {"pairs", pairs},
            {"messages", allMessages(pass)},
            {"status", statusWord(pass.agrees())}};
}

std::string passCsv(const VerificationResult& pass, const std::string& stage) {
    const auto line = [&](std::vector<std::string> fields) {
        if (!stage.empty())
            fields.insert(fields.begin(), stage);
        return csvLine(fields);
    };
    std::string out;
    for (const std::string& m : pass.itemScanMessages)
        out += line({"message", "", "", "", "", "", m});
    for (int k = 0; k < kPairCount; ++k) {
        const PairResult& p = pass.pairs[k];
        out += line({"pair", kPairs[k].ecfColumn, p.ecf.text(), p.sales.text(), p.difference.text(),
                     colourName(p.colour), ""});
    }
    for (const std::string& m : pass.couponScanMessages)
        out += line({"message", "", "", "", "", "", m});
    if (!pass.reductionFound)
        out += line({"note", "", "", "", "", "", "no Z reduction found"});
    return out;
}

}  // namespace conferez::cli
