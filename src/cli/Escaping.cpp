#include "cli/Escaping.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace conferez::cli {

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string csvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (k > 0)
            line += ',';
        line += csvField(fields[k]);
    }
    return line + "\n";
}

std::size_t displayWidth(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

void TextTable::addColumn(std::string heading, Align align) {
    headings_.push_back(std::move(heading));
    aligns_.push_back(align);
}

void TextTable::addRow(std::vector<std::string> cells) {
    cells.resize(headings_.size());
    rows_.push_back(std::move(cells));
}

std::string TextTable::render(const std::string& indent) const {
    std::vector<std::size_t> widths(headings_.size());
    for (std::size_t k = 0; k < headings_.size(); ++k) {
        widths[k] = displayWidth(headings_[k]);
        for (const auto& row : rows_) widths[k] = std::max(widths[k], displayWidth(row[k]));
    }
    const auto line = [&](const std::vector<std::string>& cells) {
        std::string out = indent;
        for (std::size_t k = 0; k < cells.size(); ++k) {
            const std::string padding(widths[k] - displayWidth(cells[k]), ' ');
            const bool last = k + 1 == cells.size();
            if (aligns_[k] == Align::Right) {
                out += padding + cells[k];
            } else {
                out += cells[k];
                if (!last)
                    out += padding;
            }
            if (!last)
                out += "  ";
        }
        return out + "\n";
    };
    std::string out = line(headings_);
    for (const auto& row : rows_) out += line(row);
    return out;
}

}  // namespace conferez::cli
