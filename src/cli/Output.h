#pragma once

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/Options.h"
#include "cli/Workbook.h"
#include "passes/CorrectionJournal.h"
#include "passes/CorrectionPass.h"
#include "passes/VerificationResult.h"

namespace conferez::cli {

using Json = nlohmann::ordered_json;

// The version of the JSON documents' layout, "formatVersion" in every one of them, after
// "command": raised when a key is renamed or removed or changes its meaning (a key added beside
// the others leaves it as it is). The keys of each command are listed in docs/command-line.md.
inline constexpr int kJsonFormatVersion = 1;

class OutputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Says why the output could not be written, on standard error; false.
bool failedOutput(const OutputError& error);

// The file --output names, opened (and emptied) when the object is made, before any server is
// contacted: a file that cannot be written is found before anything is read.
class OutputFile {
  public:
    // Raises OutputError, whose text says which file and why.
    explicit OutputFile(const std::string& path);
    std::ostream& stream() { return *file_; }
    // Closes the file; raises OutputError when what was written did not all reach it.
    void close();

  private:
    std::string path_;
    std::unique_ptr<std::ofstream> file_;
};

// A command's renderers: text for a person, CSV and JSON for a program, and the sheets of a
// workbook for a spreadsheet (none for a command that --format xlsx does not take).
template <typename... Subject>
struct Renderers {
    std::string (*text)(const Subject&...);
    std::string (*csv)(const Subject&...);
    std::string (*json)(const Subject&...);
    void (*xlsx)(Workbook&, const Subject&...) = nullptr;
};

// What comes before CSV: the byte-order mark that lets a Portuguese Excel read it as UTF-8,
// with --csv-bom, and by default on Windows for CSV written to a file (--output); else nothing.
std::string csvStart(const Options& options);

// What the renderer of the options' format makes of the subject (HTML is the report's own).
template <typename... Subject>
std::string rendered(const Options& options, const Renderers<Subject...>& renderers,
                     const Subject&... subject) {
    if (options.format == Format::Csv)
        return csvStart(options) + renderers.csv(subject...);
    if (options.format == Format::Json)
        return renderers.json(subject...);
    return renderers.text(subject...);
}

// Writes the output to --output when given, else to standard output; false (and why, on
// standard error) when the file could not be written.
bool writeOutput(const Options& options, const std::string& text);

// Writes what the renderer of the options' format makes of the subject where the options say (a
// workbook to --output); false, said on standard error, when it could not be written.
template <typename... Subject>
bool emit(const Options& options, const Renderers<Subject...>& renderers,
          const Subject&... subject) {
    if (options.format != Format::Xlsx)
        return writeOutput(options, rendered(options, renderers, subject...));
    try {
        Workbook book(options.output);
        renderers.xlsx(book, subject...);
        book.close();
    } catch (const OutputError& e) {
        return failedOutput(e);
    }
    return true;
}

using reports::amountText;

// "OK" or "DIFF": the status word that programs read.
const char* statusWord(bool agrees);
// The status word of a whole verify or correct run: "NO_REDUCTION" when the pass found no Z
// reduction for the serial number and date, else statusWord.
const char* runStatusWord(const VerificationResult& pass);
// What standard error says when no Z reduction was found.
std::string noReductionText(const Options& options);

// A JSON document as it is printed: two-space indentation, bytes that are not UTF-8 (a serial
// number stored in another encoding) replaced by U+FFFD so the document stays valid.
std::string jsonDocument(const Json& document);

// A JSON document written as it goes, laid out as jsonDocument lays out a whole one: its members
// and the elements of an array member are written as each becomes known.
class JsonStream {
  public:
    std::string begin();  // the document's "{"
    std::string member(const std::string& key, const Json& value);
    std::string beginArray(const std::string& key);
    std::string element(const Json& value);
    std::string endArray();
    std::string end();  // the document's "}" and its line break

  private:
    // What comes before the next member or element of the innermost open level.
    std::string next();
    std::string close(char bracket);
    std::string dumped(const Json& value) const;

    std::vector<bool> filled_;  // for each open level, whether it holds anything yet
};

// Why a mode is a command's, as a person reads it: "dado em --iat", "modo guardado para esta
// impressora" ...; and in a column of modes, in a word or two ("guardado").
const char* iatSourceText(IatSource source);
const char* iatSourceShort(IatSource source);

// "Impressora SERIAL  data DD/MM/AAAA  IAT MODE (why)"
std::string subjectLine(const Options& options);
std::string messageLines(const std::vector<std::string>& messages, const std::string& indent);

// The line that says every total agrees under the other IAT mode only.
std::string otherModeHint(const VerificationResult& pass);

// The words a person reads for a colour ("verde", "amarelo", "vermelho") and for a status word
// ("OK" is "confere", "DIFF" "diferença" ...).
const char* colourWords(Colour colour);
const char* statusWords(const char* statusWord);

// One verification as a person reads it: the item scan's messages, the five pairs, the coupon
// scan's messages, and a note when the printer has no reduction on that day.
std::string passText(const VerificationResult& pass, const std::string& indent);
// The same for a program.
Json passJson(const VerificationResult& pass);
// The same as CSV lines, each after `stage` when it is not empty.
std::string passCsv(const VerificationResult& pass, const std::string& stage, char separator);

// The corrected totals a run leaves different, for a program: each total's "total" (its ECF
// column), "difference", "reason" and "message".
Json unresolvedJson(const std::vector<UnresolvedTotal>& unresolved);
// The same as a sheet of a workbook: its headings after the sheet's own (`lead`), Total,
// Diferença and Motivo; and a total's row after the row's own cells.
std::vector<std::string> unresolvedSheetHeadings(std::vector<std::string> lead);
std::vector<Cell> unresolvedSheetRow(std::vector<Cell> lead, const UnresolvedTotal& unresolved);

// A row of `itens` written, or to be written, as every document names it: "idItem",
// "idMovimentacao", "column", "old" (the value before the correction), "new" (the value the
// correction writes). A row of the journal has its write's number ("write"), its table and its
// key as the journal keeps it ("table", "key") before them; idItem and idMovimentacao are null
// where the journal's key of the row does not hold them.
Json writtenRowJson(const ItemCorrection& change);
Json writtenRowJson(const journal::Store& write);

// A verification's five pairs as a sheet of a workbook, with the other IAT mode's beside them when
// known: the items' totals and the differences coloured as the window colours them.
void addPairsSheet(Workbook& book, const std::string& name, const VerificationResult& pass);
// A sheet of named values, one a row ("Impressora", "Data", "Situação" ...).
using NamedCells = std::vector<std::pair<std::string, Cell>>;
void addSummarySheet(Workbook& book, const NamedCells& rows);
// The printer, date and IAT mode of the options, as a summary sheet's rows.
NamedCells subjectCells(const Options& options);
// Each message as a row of a summary sheet.
void addMessageCells(NamedCells& rows, const std::vector<std::string>& messages);

// A verification's notes beside its pairs: its messages, that no reduction was found, that the
// totals agree in the other IAT mode only.
void addPassCells(NamedCells& rows, const VerificationResult& pass);

// The missing coupon messages in the order the window shows them.
std::vector<std::string> allMessages(const VerificationResult& pass);

}  // namespace conferez::cli
