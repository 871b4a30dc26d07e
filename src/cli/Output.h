#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/Options.h"
#include "passes/VerificationResult.h"

namespace conferez::cli {

using Json = nlohmann::ordered_json;

// A command's three renderers: text for a person, CSV and JSON for a program.
template <typename... Subject>
struct Renderers {
    std::string (*text)(const Subject&...);
    std::string (*csv)(const Subject&...);
    std::string (*json)(const Subject&...);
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

// The missing coupon messages in the order the window shows them.
std::vector<std::string> allMessages(const VerificationResult& pass);

}  // namespace conferez::cli
