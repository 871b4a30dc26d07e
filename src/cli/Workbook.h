#pragma once

// An Excel workbook (.xlsx), written with libxlsxwriter: what --format xlsx makes of a command's
// results. Every cell has a type a spreadsheet keeps: amounts are numbers shown with two decimals
// (more when they have them) and thousands apart, dates are dates, texts are texts (never a
// formula, whatever they begin with); each sheet's heading row stays in view, and its columns are
// as wide as what they hold.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "passes/Colour.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace conferez::cli {

struct Cell {
    enum class Kind {
        Empty,
        Text,
        Amount,  // a decimal-comma text ("-0,03", "1234,5"): a number with two decimals or more
        Number,  // a decimal-comma text shown as it is (a quantity)
        Whole,   // a whole number's digits (a counter, a row's id); a text when it is not one
        Date,    // AAAA-MM-DD
        Time,    // the journal's UTC time, "2017-01-13T10:11:12Z", shown in local time
    };
    Kind kind = Kind::Empty;
    std::string value;
    std::optional<Rgb> colour;  // of the text, as the window paints a sales total
};

Cell textCell(std::string text);
Cell amountCell(std::string amount, std::optional<Rgb> colour = std::nullopt);
Cell numberCell(std::string number);
Cell wholeCell(std::string digits);
Cell wholeCell(long long number);
Cell dateCell(std::string isoDate);
Cell timeCell(std::string utc);

// The colour of a difference, printer minus items, as the window colours the pair: green for
// none, red when the printer recorded more, yellow when less.
Rgb differenceColour(const std::string& difference);

class Workbook;

class Sheet {
  public:
    void addRow(const std::vector<Cell>& cells);
    // A row of texts, as a note below a table.
    void addTextRow(const std::vector<std::string>& texts);

  private:
    friend class Workbook;
    Sheet(Workbook& book, lxw_worksheet* sheet) : book_(book), sheet_(sheet) {}
    void write(std::size_t column, const Cell& cell);
    void fit(std::size_t column, std::size_t width);

    Workbook& book_;
    lxw_worksheet* sheet_;
    std::uint32_t row_ = 0;
    std::vector<std::size_t> widths_;
};

class Workbook {
  public:
    // Nothing is written to `path` before close().
    explicit Workbook(const std::string& path);
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // A sheet whose first row holds the headings and stays in view. The name is made one that
    // Excel takes (at most 31 characters, none of []:*?/\) and unique in the workbook.
    Sheet& addSheet(const std::string& name, const std::vector<std::string>& headings);

    // Writes the file; raises OutputError with why it could not.
    void close();

  private:
    friend class Sheet;
    lxw_format* format(Cell::Kind kind, bool manyDecimals, std::optional<Rgb> colour);
    std::string uniqueName(const std::string& name) const;

    std::string path_;
    lxw_workbook* book_ = nullptr;
    std::vector<std::unique_ptr<Sheet>> sheets_;
    std::vector<std::string> names_;
    std::map<std::string, lxw_format*> formats_;
    lxw_format* heading_ = nullptr;
    std::optional<std::string> error_;  // the first cell the library refused
};

}  // namespace conferez::cli
