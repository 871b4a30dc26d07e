#pragma once

#include <string>
#include <vector>

#include "passes/Explain.h"

// The breakdown of a printer's day as one table of texts that any window shows in a grid: the
// coupons, the items that can explain a difference and the movements no total counts, each row
// with its kind, and every cell with a key that sorts it as a number where it is one.
namespace conferez::reports {

enum class CellAlign {
    Left,
    Right,
    Decimal,  // right-aligned, the decimal commas of the column one under the other
};

struct DetailsColumn {
    std::string title;  // in an operator's words
    CellAlign align = CellAlign::Left;
    // The title's hint: the table and column of the database the cells come from
    // ("itens.valUn"), or what the column counts where no column of the database holds it.
    std::string hint = {};
    // Decimal columns: the most decimals any cell of the column shows, so that alignedText()
    // can pad the others up to it.
    int decimals = 0;
};

// How a cell sorts: empty cells first, then numbers by value, then texts by their bytes.
struct SortKey {
    enum class Kind { Empty, Number, Text };
    Kind kind = Kind::Empty;
    double number = 0;
    std::string text;
};

struct DetailsCell {
    std::string text;  // as a person reads it ("1.234,50"); the clipboard takes it as it is
    SortKey key;
};

enum class DetailsRowKind {
    Coupon,   // a fiscal coupon of the reduction with its totals
    Item,     // an item that can explain a difference; the reason is in the row
    LeftOut,  // a movement of the printer in the COO range that no total counts
};

struct DetailsRow {
    DetailsRowKind kind = DetailsRowKind::Coupon;
    bool highlight = false;          // the row can explain a difference: a window marks it
    std::vector<DetailsCell> cells;  // one for each column
};

struct DetailsTable {
    std::string title;    // "Detalhes: impressora ..., DD/MM/AAAA, IAT ..."
    std::string summary;  // the verification's situation and the count of each kind of row
    std::vector<DetailsColumn> columns;
    std::vector<DetailsRow> rows;  // coupons in CCF order, then items, then left-out movements
};

// The words of an item's reasons, "; " between them, as the command line prints them.
std::string reasonText(unsigned reasons);

// The first column's word for a kind of row: "Cupom", "Item", "Fora dos totais".
const char* rowKindText(DetailsRowKind kind);

// The table of an explanation. Without a reduction found it has its columns and no row.
DetailsTable detailsTable(const Explanation& explanation);

// Negative when a sorts before b, zero when they sort together, positive after.
int compareKeys(const SortKey& a, const SortKey& b);

// A cell's text padded on the right with figure spaces (U+2007) to the column's decimals, so
// that right-aligned amounts line up on their decimal comma; other cells as they are.
std::string alignedText(const DetailsTable& table, std::size_t row, std::size_t column);

// The table for a spreadsheet: the titles, then one line per row, fields separated by ';' (a
// field holding ';', '"' or a line break quoted, its '"' doubled), lines ended by "\r\n".
std::string clipboardText(const DetailsTable& table);

}  // namespace conferez::reports
