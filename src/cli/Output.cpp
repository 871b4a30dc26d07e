/*
 * Renders verification results, journal rows and messages as console text, CSV, JSON and workbook
 * sheets, and writes finished text to standard output or a file. The renderers return strings,
 * Json values or sheet rows, and those for pairs walk kPairs by index alongside the arrays of the
 * VerificationResult. OutputFile reports trouble by throwing OutputError, which writeOutput turns
 * into a message and false. JsonStream builds a document piece by piece and keeps its open levels
 * between calls: begin first, each beginArray matched by endArray, end last.
 */
#include "cli/Output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "cli/Escaping.h"
#include "platform/System.h"

namespace conferez::cli {

// An explicit csvBom wins even over noCsvBom, which can cancel no more than the platform default.
// That default needs a named output: on Windows with neither flag, "r.csv" gets the three bytes
// and standard output gets none.
std::string csvStart(const Options& options) {
#ifdef _WIN32
    const bool bomToFiles = true;  // Excel is where a CSV file written on Windows is opened
#else
    const bool bomToFiles = false;
#endif
    const bool bom = options.csvBom || (!options.noCsvBom && bomToFiles && !options.output.empty());
    return bom ? "\xEF\xBB\xBF" : "";
}

namespace {

// Why a file could not be written, in Portuguese for the common reasons.
std::string fileErrorText(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return "sem permissão de escrita";
        case ENOENT:
            return "a pasta não existe";
        case EISDIR:
            return "é uma pasta";
        case EROFS:
            return "o disco é só de leitura";
        case ENOSPC:
            return "o disco está cheio";
        default:
            return std::strerror(error);
    }
}

[[noreturn]] void refuseOutput(const std::string& path, int error) {
    throw OutputError("Não foi possível gravar em " + path + ": " + fileErrorText(error) + ".");
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : path_(path) {
    // Cleared first because errno keeps its value from earlier calls, and a stale code would be
    // given as the cause. If the open fails and errno is still 0, the stream gave no reason and
    // EACCES stands in.
    errno = 0;
    file_ = std::make_unique<std::ofstream>(platform::pathFromText(path),
                                            std::ios::binary | std::ios::trunc);
    if (!*file_)
        refuseOutput(path_, errno != 0 ? errno : EACCES);
}

void OutputFile::close() {
    errno = 0;
    // Buffered text may reach the disk only now, so a full disk can first show here. An earlier
    // failed write also leaves the stream failed, and the test below covers both.
    file_->close();
    if (!*file_)
        refuseOutput(path_, errno != 0 ? errno : EIO);
}

bool failedOutput(const OutputError& error) {
    std::cerr << error.what() << '\n';
    return false;
}

bool writeOutput(const Options& options, const std::string& text) {
    if (options.output.empty()) {
        std::cout << text << std::flush;
        return true;
    }
    try {
        OutputFile file(options.output);
        file.stream() << text;
        // Closed by hand because the stream's destructor would also close the file but swallow a
        // failure, and the function would then report success.
        file.close();
    } catch (const OutputError& e) {
        return failedOutput(e);
    }
    return true;
}

const char* statusWord(bool agrees) {
    return agrees ? "OK" : "DIFF";
}

const char* colourWords(Colour colour) {
    switch (colour) {
        case Colour::Green:
            return "verde";
        case Colour::Yellow:
            return "amarelo";
        case Colour::Red:
            break;
    }
    return "vermelho";
}

const char* statusWords(const char* statusWord) {
    // Copied into a string so that == compares characters and not addresses; the argument must not
    // be null. An unknown word comes back as the caller's own pointer.
    const std::string word = statusWord;
    if (word == "OK")
        return "confere";
    if (word == "DIFF")
        return "diferença";
    if (word == "NO_REDUCTION")
        return "sem redução Z";
    if (word == "MISSING")
        return "redução Z faltando";
    if (word == "STALE")
        return "sem redução Z recente";
    if (word == "ERROR")
        return "erro";
    return statusWord;
}

const char* runStatusWord(const VerificationResult& pass) {
    // A pass that is not complete is never called NO_REDUCTION, even with reductionFound false; it
    // gets the verdict of agrees().
    if (pass.complete && !pass.reductionFound)
        return "NO_REDUCTION";
    return statusWord(pass.agrees());
}

std::string noReductionText(const Options& options) {
    // The qualifier selects the outer namespace's function of the same name. The date is
    // dereferenced untested, so options.date must be set; a missing serial becomes empty text.
    return conferez::noReductionText(options.serial.value_or(""), *options.date);
}

Json unresolvedJson(const std::vector<UnresolvedTotal>& unresolved) {
    // Started as an array so that an empty list prints as [] and not null. Each u.pair must be a
    // valid index into kPairs.
    Json totals = Json::array();
    for (const UnresolvedTotal& u : unresolved) {
        totals.push_back({{"total", kPairs[u.pair].ecfColumn},
                          {"difference", u.difference.text()},
                          {"reason", unresolvedReasonName(u.pair, u.reason)},
                          {"message", unresolvedReasonWords(u.pair, u.reason)}});
    }
    return totals;
}

std::vector<std::string> unresolvedSheetHeadings(std::vector<std::string> lead) {
    // These three headings and the three cells unresolvedSheetRow appends must keep the same order
    // and number, or values land under the wrong heading.
    lead.insert(lead.end(), {"Total", "Diferença", "Motivo"});
    return lead;
}

std::vector<Cell> unresolvedSheetRow(std::vector<Cell> lead, const UnresolvedTotal& unresolved) {
    const std::string difference = unresolved.difference.text();
    lead.push_back(textCell(kPairs[unresolved.pair].caption));
    lead.push_back(amountCell(difference, differenceColour(difference)));
    lead.push_back(textCell(unresolvedReasonWords(unresolved.pair, unresolved.reason)));
    return lead;
}

Json writtenRowJson(const ItemCorrection& change) {
    return {{"idItem", change.idItem},
            {"idMovimentacao", change.idMovimentacao},
            {"column", change.column},
            {"old", change.oldValue.text()},
            {"new", change.newValue.text()}};
}

Json writtenRowJson(const journal::Store& write) {
    Json key = Json::array();
    for (const journal::KeyValue& k : write.key) {
        key.push_back(
            {{"column", k.column},
             {"kind", journal::kindName(k.kind)},
             {"value", k.kind == journal::KeyValue::Kind::Null ? Json(nullptr) : Json(k.value)}});
    }
    const auto keyValue = [&](const char* column) {
        const std::optional<std::string> value = journal::keyValueOf(write, column);
        return value ? Json(*value) : Json(nullptr);
    };
    // The journal stores old and new as counts; fromCount turns them into Currency so that they
    // print in the same form as in the overload for ItemCorrection.
    return {{"write", write.id},
            {"table", write.table},
            {"key", key},
            {"idItem", keyValue("idItem")},
            {"idMovimentacao", keyValue("idMovimentacao")},
            {"column", write.column},
            {"old", Currency::fromCount(write.oldValue).text()},
            {"new", Currency::fromCount(write.newValue).text()}};
}

std::string jsonDocument(const Json& document) {
    // The false leaves accented letters as UTF-8 and not as escapes. The library's default error
    // handler would throw on bytes that are not UTF-8, and the whole document would be lost.
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string JsonStream::begin() {
    // Resets the stack to one open level, the document itself, still empty. The other calls read
    // filled_.back(), which is undefined on an empty vector, so this has to run first.
    filled_.assign(1, false);
    return "{";
}

std::string JsonStream::member(const std::string& key, const Json& value) {
    return next() + dumped(Json(key)) + ": " + dumped(value);
}

std::string JsonStream::beginArray(const std::string& key) {
    // The separator and key belong to the enclosing level, so they are built before the push.
    // Pushing first would indent the key too far and leave the parent marked empty.
    std::string text = next() + dumped(Json(key)) + ": [";
    filled_.push_back(false);
    return text;
}

std::string JsonStream::element(const Json& value) {
    return next() + dumped(value);
}

std::string JsonStream::endArray() {
    return close(']');
}

std::string JsonStream::end() {
    // Expects each array to be closed already. The stack is empty afterwards, so begin() must come
    // before any further call.
    return close('}') + "\n";
}

std::string JsonStream::next() {
    // The comma goes in front of each later entry, so no entry needs to know whether it is the
    // last. With one level open, the first member gets a line break and two spaces, the second a
    // comma before them; an element of an array, at two levels, is indented by four.
    std::string text = filled_.back() ? ",\n" : "\n";
    filled_.back() = true;
    return text + std::string(2 * filled_.size(), ' ');
}

std::string JsonStream::close(char bracket) {
    const bool filled = filled_.back();
    // Popped before the indent is computed, so the bracket lines up with the line that opened the
    // level: closing an array under the document leaves one level, two spaces. An empty level
    // closes on the same line, as dump does.
    filled_.pop_back();
    if (!filled)
        return std::string(1, bracket);
    return "\n" + std::string(2 * filled_.size(), ' ') + bracket;
}

// The value as jsonDocument writes it, each of its lines indented to the current level.
std::string JsonStream::dumped(const Json& value) const {
    const std::string text = value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    const std::string indent(2 * filled_.size(), ' ');
    std::string out;
    out.reserve(text.size());
    // Line breaks inside strings are escaped by dump, so each raw one met here is layout, and
    // indenting after it cannot change a value.
    for (char c : text) {
        out += c;
        if (c == '\n')
            out += indent;
    }
    return out;
}

const char* iatSourceText(IatSource source) {
    return iatSourceWords(source, "dado em --iat");
}

const char* iatSourceShort(IatSource source) {
    switch (source) {
        case IatSource::Given:
            return "--iat";
        case IatSource::Kept:
            return "guardado";
        case IatSource::Default:
            break;
        case IatSource::StoresFile:
            return "arquivo de lojas";
        case IatSource::Journal:
            return "diário";
    }
    return "padrão";
}

std::string subjectLine(const Options& options) {
    // Needs options.date to be set; subjectCells below copes with a missing one.
    return "Impressora " + options.serial.value_or("") + "  data " + displayDate(*options.date) +
           "  IAT " + iatName(options.iatMode) + " (" + iatSourceText(options.iatSource) + ")\n";
}

std::string messageLines(const std::vector<std::string>& messages, const std::string& indent) {
    std::string out;
    for (const std::string& m : messages) out += indent + "mensagem: " + m + "\n";
    return out;
}

std::vector<std::string> allMessages(const VerificationResult& pass) {
    std::vector<std::string> messages = pass.itemScanMessages;
    messages.insert(messages.end(), pass.couponScanMessages.begin(), pass.couponScanMessages.end());
    return messages;
}

namespace {

// The five pairs, with the other IAT mode's sales total and difference beside them when known.
std::string pairsText(const VerificationResult& pass, const std::string& indent) {
    TextTable table;
    table.addColumn("Total", TextTable::Align::Left);
    table.addColumn("ECF", TextTable::Align::Decimal);
    table.addColumn("Itens", TextTable::Align::Decimal);
    table.addColumn("Diferença", TextTable::Align::Decimal);
    table.addColumn("Cor", TextTable::Align::Left);
    const std::string other = iatName(pass.otherIatMode());
    // The two extra columns here and the two extra cells in the loop hang on the same flag, so a
    // row has five or seven cells just as the table has columns.
    if (pass.otherModeAvailable) {
        table.addColumn("Itens " + other, TextTable::Align::Decimal);
        table.addColumn("Diferença " + other, TextTable::Align::Decimal);
    }
    for (int k = 0; k < kPairCount; ++k) {
        const PairResult& p = pass.pairs[k];
        std::vector<std::string> cells{kPairs[k].caption, amountText(p.ecf), amountText(p.sales),
                                       amountText(p.difference), colourWords(p.colour)};
        if (pass.otherModeAvailable) {
            cells.push_back(amountText(pass.otherMode[k].sales));
            cells.push_back(amountText(pass.otherMode[k].difference));
        }
        table.addRow(std::move(cells));
    }
    return table.render(indent);
}

// Takes the array and not the whole pass so that passJson can use it for the pairs of both IAT
// modes.
Json pairsJson(const std::array<PairResult, kPairCount>& pairs) {
    Json out = Json::array();
    for (int k = 0; k < kPairCount; ++k) {
        const PairResult& p = pairs[k];
        out.push_back({{"name", kPairs[k].ecfColumn},
                       {"ecf", p.ecf.text()},
                       {"sales", p.sales.text()},
                       {"difference", p.difference.text()},
                       {"colour", colourName(p.colour)}});
    }
    return out;
}

bool otherModeAgrees(const VerificationResult& pass) {
    for (const PairResult& p : pass.otherMode) {
        // Yellow counts as disagreement as well as Red.
        if (p.colour != Colour::Green)
            return false;
    }
    return true;
}

}  // namespace

void addPairsSheet(Workbook& book, const std::string& name, const VerificationResult& pass) {
    std::vector<std::string> headings{"Total", "ECF", "Itens", "Diferença", "Cor"};
    const std::string other = iatName(pass.otherIatMode());
    if (pass.otherModeAvailable) {
        headings.push_back("Itens " + other);
        headings.push_back("Diferença " + other);
    }
    Sheet& sheet = book.addSheet(name, headings);
    for (int k = 0; k < kPairCount; ++k) {
        const PairResult& p = pass.pairs[k];
        std::vector<Cell> cells{textCell(kPairs[k].caption), amountCell(p.ecf.text()),
                                amountCell(p.sales.text(), rgb(p.colour)),
                                amountCell(p.difference.text(), rgb(p.colour)),
                                textCell(colourWords(p.colour))};
        if (pass.otherModeAvailable) {
            const PairResult& o = pass.otherMode[k];
            cells.push_back(amountCell(o.sales.text(), rgb(o.colour)));
            cells.push_back(amountCell(o.difference.text(), rgb(o.colour)));
        }
        sheet.addRow(cells);
    }
}

void addSummarySheet(Workbook& book, const NamedCells& rows) {
    Sheet& sheet = book.addSheet("Resumo", {"Campo", "Valor"});
    for (const auto& [name, cell] : rows) sheet.addRow({textCell(name), cell});
}

NamedCells subjectCells(const Options& options) {
    return {{"Impressora", textCell(options.serial.value_or(""))},
            {"Data", dateCell(options.date ? dateText(*options.date) : "")},
            {"IAT", textCell(iatName(options.iatMode))}};
}

void addMessageCells(NamedCells& rows, const std::vector<std::string>& messages) {
    for (const std::string& m : messages) rows.push_back({"Mensagem", textCell(m)});
}

void addPassCells(NamedCells& rows, const VerificationResult& pass) {
    addMessageCells(rows, allMessages(pass));
    if (!pass.reductionFound)
        rows.push_back({"Observação", textCell("Nenhuma redução Z desta impressora nesta data.")});
    if (pass.agreesInOtherModeOnly())
        rows.push_back({"Observação", textCell(otherModeHint(pass))});
}

std::string otherModeHint(const VerificationResult& pass) {
    return otherModeText(pass);
}

std::string passText(const VerificationResult& pass, const std::string& indent) {
    std::string out = messageLines(pass.itemScanMessages, indent);
    out += pairsText(pass, indent);
    out += messageLines(pass.couponScanMessages, indent);
    if (!pass.reductionFound)
        out += indent + "Nenhuma redução Z desta impressora nesta data.\n";
    if (const std::string several = severalReductionsText(pass); !several.empty())
        out += indent + several + "\n";
    if (pass.agreesInOtherModeOnly())
        out += indent + otherModeHint(pass) + "\n";
    return out;
}

Json passJson(const VerificationResult& pass) {
    // Stays null when the other mode is not available, so the key is present in the document
    // either way.
    Json otherMode = nullptr;
    if (pass.otherModeAvailable) {
        otherMode = {{"iat", iatName(pass.otherIatMode())},
                     {"pairs", pairsJson(pass.otherMode)},
                     {"status", statusWord(otherModeAgrees(pass))}};
    }
    // "NO_REDUCTION" here too: zeros that agree are no verification.
    return {{"reductionFound", pass.reductionFound},
            {"reductionsOfDay", pass.reductionsOfDay},
            {"pairs", pairsJson(pass.pairs)},
            {"messages", allMessages(pass)},
            {"status", runStatusWord(pass)},
            {"otherMode", otherMode},
            {"agreesInOtherModeOnly", pass.agreesInOtherModeOnly()}};
}

std::string passCsv(const VerificationResult& pass, const std::string& stage, char separator) {
    // Each line has seven fields: kind, column name, ECF, sales, difference, colour and message,
    // empty where one does not apply. A non-empty stage goes in front and makes eight, so lines
    // with and without a stage do not fit one table.
    const auto line = [&](std::vector<std::string> fields) {
        if (!stage.empty())
            fields.insert(fields.begin(), stage);
        return csvLine(fields, separator);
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
        out += line({"note", "", "", "", "", "", "nenhuma redução Z"});
    if (const std::string several = severalReductionsText(pass); !several.empty())
        out += line({"note", "", "", "", "", "", several});
    if (pass.otherModeAvailable) {
        // A kind of its own keeps these lines apart from the main ones, so a program that filters
        // on "pair" alone does not add up both modes.
        const std::string kind = std::string("pair-") + iatName(pass.otherIatMode());
        for (int k = 0; k < kPairCount; ++k) {
            const PairResult& p = pass.otherMode[k];
            out += line({kind, kPairs[k].ecfColumn, p.ecf.text(), p.sales.text(),
                         p.difference.text(), colourName(p.colour), ""});
        }
    }
    if (pass.agreesInOtherModeOnly())
        out += line({"note", "", "", "", "", "", otherModeHint(pass)});
    return out;
}

}  // namespace conferez::cli
