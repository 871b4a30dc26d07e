#pragma once

#include <string>
#include <vector>

namespace conferez::cli {

// One CSV field: quoted, with quotes doubled, when it holds the separator, a quote or a line
// break. Brazilian spreadsheets expect ";" between fields, so the decimal commas of the amounts
// need no quotes. A text that a spreadsheet would take for a formula (it begins with "=", "+",
// "-", "@", a tab or a carriage return: a serial number or a code from the shop's database, a
// server's message) is written as text, in the form of OWASP's CSV injection guidance: quoted,
// after a single quote ("'=2+3"). An amount as this program writes it ("-0,03") is no such text and
// stays a number.
inline constexpr char kCsvSeparator = ';';
std::string csvField(const std::string& text, char separator = kCsvSeparator);
std::string csvLine(const std::vector<std::string>& fields, char separator = kCsvSeparator);

// The number of characters a terminal shows for UTF-8 text (one column per character).
std::size_t displayWidth(const std::string& text);

// An aligned table for a person: columns two spaces apart, numbers right-aligned.
class TextTable {
  public:
    // Decimal: amounts right-aligned on their decimal comma, so that the commas line up.
    enum class Align { Left, Right, Decimal };
    void addColumn(std::string heading, Align align);
    void addRow(std::vector<std::string> cells);
    std::string render(const std::string& indent = "") const;

  private:
    std::vector<std::string> headings_;
    std::vector<Align> aligns_;
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace conferez::cli
