#pragma once

#include <string>
#include <vector>

namespace conferez::cli {

// One CSV field: quoted, with quotes doubled, when it holds a comma, a quote or a line break.
std::string csvField(const std::string& text);
std::string csvLine(const std::vector<std::string>& fields);

// The number of characters a terminal shows for UTF-8 text (one column per character).
std::size_t displayWidth(const std::string& text);

// An aligned table for a person: columns two spaces apart, numbers right-aligned.
class TextTable {
  public:
    enum class Align { Left, Right };
    void addColumn(std::string heading, Align align);
    void addRow(std::vector<std::string> cells);
    std::string render(const std::string& indent = "") const;

  private:
    std::vector<std::string> headings_;
    std::vector<Align> aligns_;
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace conferez::cli
