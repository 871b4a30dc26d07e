/*
 * Turns values into CSV lines and into aligned text tables. csvLine joins the fields that csvField
 * has quoted where needed, after a check for text that a spreadsheet would take for a formula.
 * TextTable gathers headings and rows, and render measures all the cells before it writes a line,
 * since a column's width depends on each of its rows. Widths count characters and not bytes, so
 * accented text lines up.
 */
#include "cli/Escaping.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace conferez::cli {

namespace {

// "0", "-0,03", "1234,5": a number as this program writes amounts and counts.
bool isNumberText(const std::string& text) {
    // One leading minus is dropped; the rest must be digits, with at most one comma and digits on
    // both sides of it. "-0,03" passes as "0" and "03", while "-", "5,", "1,2,3" and "1.5" fail.
    const std::string_view number = std::string_view(text).substr(text.starts_with('-') ? 1 : 0);
    const auto digits = [](std::string_view t) {
        return !t.empty() && t.find_first_not_of("0123456789") == std::string_view::npos;
    };
    const std::size_t comma = number.find(',');
    if (comma == std::string_view::npos)
        return digits(number);
    return digits(number.substr(0, comma)) && digits(number.substr(comma + 1));
}

// Only the first character raises suspicion: "-1+2" counts as a formula, "-0,03" is let through as
// a number, and "+5" is not, because isNumberText knows no plus sign.
bool startsAFormula(const std::string& text) {
    return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string::npos &&
           !isNumberText(text);
}

}  // namespace

std::string csvField(const std::string& text, char separator) {
    // The final '\0' ends the list for find_first_of, so the separator must not be '\0' itself.
    const char special[] = {separator, '"', '\r', '\n', '\0'};
    const bool formula = startsAFormula(text);
    if (!formula && text.find_first_of(special) == std::string::npos)
        return text;
    std::string out = formula ? "\"'" : "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string csvLine(const std::vector<std::string>& fields, char separator) {
    std::string line;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (k > 0)
            line += separator;
        line += csvField(fields[k], separator);
    }
    return line + "\n";
}

std::size_t displayWidth(const std::string& text) {
    // Bytes of the form 10xxxxxx continue a character and are not counted: "Situação" has 10 bytes
    // and a width of 8.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

void TextTable::addColumn(std::string heading, Align align) {
    headings_.push_back(std::move(heading));
    aligns_.push_back(align);
}

void TextTable::addRow(std::vector<std::string> cells) {
    // Short rows gain empty cells and long ones lose their surplus. All columns must be added
    // before the first row, because render reads a cell for each heading.
    cells.resize(headings_.size());
    rows_.push_back(std::move(cells));
}

namespace {

// The width of an amount's whole part (up to its comma) and of the rest (the comma and the
// decimals): "12,5" is 2 and 2, "100" is 3 and 0.
std::pair<std::size_t, std::size_t> decimalParts(const std::string& cell) {
    const std::size_t comma = cell.find(',');
    if (comma == std::string::npos)
        return {displayWidth(cell), 0};
    return {displayWidth(cell.substr(0, comma)), displayWidth(cell.substr(comma))};
}

}  // namespace

std::string TextTable::render(const std::string& indent) const {
    const std::size_t columns = headings_.size();
    std::vector<std::size_t> widths(columns), wholes(columns), fractions(columns);
    for (std::size_t k = 0; k < columns; ++k) {
        for (const auto& row : rows_) {
            const auto [whole, fraction] = decimalParts(row[k]);
            wholes[k] = std::max(wholes[k], whole);
            fractions[k] = std::max(fractions[k], fraction);
        }
        widths[k] = displayWidth(headings_[k]);
        for (const auto& row : rows_) widths[k] = std::max(widths[k], displayWidth(row[k]));
        // Amounts aligned on the comma can need more room than the longest cell: "12,5" and "100"
        // give 3 for the whole part and 2 for the rest, so 5, and come out as " 12,5" and "100  ".
        if (aligns_[k] == Align::Decimal)
            widths[k] = std::max(widths[k], wholes[k] + fractions[k]);
    }
    const auto line = [&](const std::vector<std::string>& cells, bool heading) {
        std::string out = indent;
        for (std::size_t k = 0; k < cells.size(); ++k) {
            const bool last = k + 1 == cells.size();
            std::string cell = cells[k];
            if (aligns_[k] == Align::Decimal && !heading && !cell.empty()) {
                // Blanks after the amount for the decimals it lacks: the commas line up.
                const auto [whole, fraction] = decimalParts(cell);
                cell += std::string(fractions[k] - fraction, ' ');
            }
            // The subtraction is unsigned; it cannot wrap because the widths above cover every
            // cell, with its added blanks.
            const std::string padding(widths[k] - displayWidth(cell), ' ');
            if (aligns_[k] != Align::Left) {
                out += padding + cell;
            } else {
                out += cell;
                if (!last)
                    out += padding;
            }
            if (!last)
                out += "  ";
        }
        while (!out.empty() && out.back() == ' ' && out.size() > indent.size()) out.pop_back();
        return out + "\n";
    };
    std::string out = line(headings_, true);
    for (const auto& row : rows_) out += line(row, false);
    return out;
}

}  // namespace conferez::cli
