/*
 * Builds an .xlsx file from cells that carry their value as text and a kind that says how to store
 * it. Sheet::write turns each value into a number, a date or a string, and stores it as plain text
 * when it does not convert. The workbook owns its sheets, and they share its cache of formats and
 * its record of the first refused cell. Column widths only grow while rows are written and reach
 * the library in close(). So close() comes last: it raises what went wrong earlier and then saves;
 * a workbook destroyed without it writes no file.
 */
#include "cli/Workbook.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "cli/Escaping.h"
#include "cli/Output.h"
#include "reports/Texts.h"

namespace conferez::cli {

namespace {

// The width Excel gives a column of this many characters, within bounds that keep a long message
// from pushing every other column out of view.
constexpr std::size_t kMinimumWidth = 6;
constexpr std::size_t kMaximumWidth = 80;

// A decimal-comma number ("-0,03") as a double, the one conversion a spreadsheet's number needs;
// nullopt when the text is not such a number.
std::optional<double> numberOf(const std::string& text) {
    std::string number = text;
    // Every comma becomes a point, so "1,234,5" turns into "1.234.5"; the reading stops at the
    // second point and the text is refused.
    std::replace(number.begin(), number.end(), ',', '.');
    double value = 0;
    // from_chars takes a point as the decimal sign whatever the locale. It also stops quietly at
    // the first character it cannot use, hence the test that it reached the end: "12 un" is no
    // number.
    const auto read = std::from_chars(number.data(), number.data() + number.size(), value);
    if (number.empty() || read.ec != std::errc() || read.ptr != number.data() + number.size())
        return std::nullopt;
    return value;
}

// Counts the characters after the comma, zeros included: "1234,567" has its comma at 4 and 8
// characters, so 8 - 4 - 1 = 3 and the answer is yes; "1234,5" gives 1.
bool hasManyDecimals(const std::string& amount) {
    const std::size_t comma = amount.find(',');
    return comma != std::string::npos && amount.size() - comma - 1 > 2;
}

// A double holds any whole number of 15 digits exactly, but not every longer one, so longer ones
// stay text and keep all their digits. The minus sign is not counted, and a lone "-" is refused.
bool isWhole(const std::string& text) {
    const std::string_view digits = std::string_view(text).substr(text.starts_with('-') ? 1 : 0);
    return !digits.empty() && digits.size() <= 15 &&
           digits.find_first_not_of("0123456789") == std::string_view::npos;
}

// Text a workbook can hold: bytes that are not UTF-8 (a serial number stored in another
// encoding) and control characters that XML does not allow become U+FFFD.
std::string workbookText(const std::string& text) {
    static const std::string replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    for (std::size_t k = 0; k < text.size();) {
        const auto c = static_cast<unsigned char>(text[k]);
        // The lead byte's high bits give the sequence's length; 0 marks a byte that cannot begin
        // one, such as a continuation byte.
        std::size_t length = c < 0x80           ? 1
                             : (c >> 5) == 0x6  ? 2
                             : (c >> 4) == 0xE  ? 3
                             : (c >> 3) == 0x1E ? 4
                                                : 0;
        // The length is checked against the text's end first, so the loop below never reads past
        // it.
        bool valid = length > 0 && k + length <= text.size();
        for (std::size_t n = 1; valid && n < length; ++n)
            valid = (static_cast<unsigned char>(text[k + n]) & 0xC0) == 0x80;
        if (!valid) {
            out += replacement;
            // Only one byte is skipped, so what follows is judged afresh: in the bytes E7 61, E7
            // announces three bytes that are not there and becomes U+FFFD, while 61 is kept as
            // "a".
            ++k;
            continue;
        }
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            out += replacement;
        else
            out.append(text, k, length);
        k += length;
    }
    return out;
}

// What a person reads in the cell, for the column's width.
std::string shownText(const Cell& cell) {
    // Dates and times give a sample as long as their format in Workbook::format, since the stored
    // text (AAAA-MM-DD, or UTC) is not what appears.
    switch (cell.kind) {
        case Cell::Kind::Amount:
            return reports::amountText(cell.value);
        case Cell::Kind::Date:
            return "00/00/0000";
        case Cell::Kind::Time:
            return "00/00/0000 00:00:00";
        default:
            return cell.value;
    }
}

std::size_t widestLine(const std::string& text) {
    std::size_t widest = 0;
    // With <= an empty text still makes one pass, and a final line break is followed by one empty
    // line; the loop ends because start then passes the size.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        widest = std::max(widest, displayWidth(text.substr(start, end - start)));
        start = end + 1;
    }
    return widest;
}

}  // namespace

Cell textCell(std::string text) {
    return {Cell::Kind::Text, std::move(text), std::nullopt};
}

Cell amountCell(std::string amount, std::optional<Rgb> colour) {
    return {Cell::Kind::Amount, std::move(amount), colour};
}

Cell numberCell(std::string number) {
    return {Cell::Kind::Number, std::move(number), std::nullopt};
}

Cell wholeCell(std::string digits) {
    return {Cell::Kind::Whole, std::move(digits), std::nullopt};
}

// Goes through the same test as digits given as text, so a number of more than 15 digits ends up
// stored as text.
Cell wholeCell(long long number) {
    return wholeCell(std::to_string(number));
}

Cell dateCell(std::string isoDate) {
    return {Cell::Kind::Date, std::move(isoDate), std::nullopt};
}

Cell timeCell(std::string utc) {
    return {Cell::Kind::Time, std::move(utc), std::nullopt};
}

Rgb differenceColour(const std::string& difference) {
    // Compared without rounding: "0,00" reads as exactly 0 and is green, "-0,03" is yellow, and
    // "0,001" is already red.
    const double value = numberOf(difference).value_or(0);
    return rgb(value == 0 ? Colour::Green : value < 0 ? Colour::Yellow : Colour::Red);
}

void Sheet::addRow(const std::vector<Cell>& cells) {
    // A cell's position in the list is its column, so an Empty cell leaves a gap and does not
    // shift those after it.
    for (std::size_t column = 0; column < cells.size(); ++column) write(column, cells[column]);
    ++row_;
}

void Sheet::addTextRow(const std::vector<std::string>& texts) {
    std::vector<Cell> cells;
    for (const std::string& t : texts) cells.push_back(textCell(t));
    // A note below a table: its width is its own, not its column's.
    for (std::size_t column = 0; column < cells.size(); ++column) {
        if (!cells[column].value.empty()) {
            worksheet_write_string(sheet_, row_, static_cast<lxw_col_t>(column),
                                   workbookText(cells[column].value).c_str(), nullptr);
        }
    }
    // Moves on even when every text is empty, so such a row stands as a blank line.
    ++row_;
}

// Columns skipped on the way to this one start at 0, and close() raises them to the minimum width.
void Sheet::fit(std::size_t column, std::size_t width) {
    if (widths_.size() <= column)
        widths_.resize(column + 1, 0);
    widths_[column] = std::max(widths_[column], width);
}

void Sheet::write(std::size_t column, const Cell& cell) {
    const auto col = static_cast<lxw_col_t>(column);
    lxw_error error = LXW_NO_ERROR;
    std::optional<double> number;
    switch (cell.kind) {
        case Cell::Kind::Empty:
            return;
        case Cell::Kind::Amount:
        case Cell::Kind::Number:
            number = numberOf(cell.value);
            break;
        case Cell::Kind::Whole:
            if (isWhole(cell.value))
                number = numberOf(cell.value);
            break;
        default:
            break;
    }
    // A value that did not convert gets the Text format, so no number pattern is attached to a
    // string; dates and times are parsed only further down.
    lxw_format* format = book_.format(
        number || cell.kind == Cell::Kind::Date || cell.kind == Cell::Kind::Time ? cell.kind
                                                                                 : Cell::Kind::Text,
        hasManyDecimals(cell.value), cell.colour);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // When localTimeText gives the value back unchanged it is taken as not converted, and the cell
    // falls through to the string branch.
    const std::string local =
        cell.kind == Cell::Kind::Time ? reports::localTimeText(cell.value) : std::string();
    if (number) {
        error = worksheet_write_number(sheet_, row_, col, *number, format);
    } else if (cell.kind == Cell::Kind::Date &&
               std::sscanf(cell.value.c_str(), "%4d-%2d-%2d", &year, &month, &day) == 3) {
        lxw_datetime when{year, month, day, 0, 0, 0};
        error = worksheet_write_datetime(sheet_, row_, col, &when, format);
    } else if (cell.kind == Cell::Kind::Time && local != cell.value &&
               std::sscanf(local.c_str(), "%2d/%2d/%4d %2d:%2d:%2d", &day, &month, &year, &hour,
                           &minute, &second) == 6) {
        lxw_datetime when{year, month, day, hour, minute, static_cast<double>(second)};
        error = worksheet_write_datetime(sheet_, row_, col, &when, format);
    } else if (!cell.value.empty()) {
        // Asks for the format again, because a date or time that failed to parse still has its
        // date pattern in `format`.
        error = worksheet_write_string(sheet_, row_, col, workbookText(cell.value).c_str(),
                                       book_.format(Cell::Kind::Text, false, cell.colour));
    }
    // Only the first refusal is kept and writing goes on; close() raises it, so callers need not
    // check each row.
    if (error != LXW_NO_ERROR && !book_.error_)
        book_.error_ = lxw_strerror(error);
    fit(column, widestLine(shownText(cell)));
}

Workbook::Workbook(const std::string& path) : path_(path) {
    book_ = workbook_new(path.c_str());
    if (!book_)
        throw OutputError("Não foi possível criar a planilha " + path + ".");
    heading_ = workbook_add_format(book_);
    format_set_bold(heading_);
    format_set_bottom(heading_, LXW_BORDER_THIN);
}

// The handle is still set when close() was not called or raised a cell's error before saving;
// freeing it writes nothing.
Workbook::~Workbook() {
    if (book_)
        lxw_workbook_free(book_);
}

lxw_format* Workbook::format(Cell::Kind kind, bool manyDecimals, std::optional<Rgb> colour) {
    const char* pattern = nullptr;
    switch (kind) {
        case Cell::Kind::Amount:
            // A third or fourth decimal that an amount has is shown: two amounts that differ
            // must not look alike.
            pattern = manyDecimals ? "#,##0.00##" : "#,##0.00";
            break;
        case Cell::Kind::Whole:
            pattern = "0";
            break;
        case Cell::Kind::Date:
            pattern = "dd/mm/yyyy";
            break;
        case Cell::Kind::Time:
            pattern = "dd/mm/yyyy hh:mm:ss";
            break;
        default:
            break;
    }
    // A null format means the library's default cell style.
    if (!pattern && !colour)
        return nullptr;
    char key[64];
    // The key joins pattern and colour, so equal cells share one format: an amount in pure red is
    // "#,##0.00|16711680". No colour is -1, because 0 is black.
    std::snprintf(key, sizeof key, "%s|%d", pattern ? pattern : "",
                  colour ? (colour->red << 16) | (colour->green << 8) | colour->blue : -1);
    // A reference into the map: a new key starts as null, and the assignment below fills the cache
    // itself.
    lxw_format*& format = formats_[key];
    if (!format) {
        format = workbook_add_format(book_);
        if (pattern)
            format_set_num_format(format, pattern);
        if (colour)
            format_set_font_color(format,
                                  (colour->red << 16) | (colour->green << 8) | colour->blue);
    }
    return format;
}

std::string Workbook::uniqueName(const std::string& name) const {
    // Excel's rules: at most 31 characters, none of []:*?/\, not beginning or ending with '.
    std::string clean;
    // Replacing byte by byte is sound, since these ASCII characters never occur inside a longer
    // UTF-8 sequence; "01/02" becomes "01_02".
    for (char c : workbookText(name))
        clean += std::string_view("[]:*?/\\").find(c) == std::string_view::npos ? c : '_';
    while (!clean.empty() && clean.front() == '\'') clean.erase(0, 1);
    while (!clean.empty() && clean.back() == '\'') clean.pop_back();
    if (clean.empty())
        clean = "Planilha";
    // Counts characters rather than bytes and takes continuation bytes along with their lead byte,
    // so no accented letter is split.
    const auto cut = [](const std::string& text, std::size_t characters) {
        std::size_t k = 0, count = 0;
        while (k < text.size() && count < characters) {
            ++k;
            while (k < text.size() && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80) ++k;
            ++count;
        }
        return text.substr(0, k);
    };
    const auto taken = [this](const std::string& candidate) {
        // Excel takes names that differ only in case as the same, so "Totais" blocks "TOTAIS".
        const auto lower = [](std::string t) {
            std::transform(t.begin(), t.end(), t.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            return t;
        };
        return std::any_of(names_.begin(), names_.end(),
                           [&](const std::string& n) { return lower(n) == lower(candidate); });
    };
    std::string candidate = cut(clean, 31);
    for (int n = 2; taken(candidate); ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        // Cut from the clean name each time, so suffixes do not pile up; " (2)" takes 4 of the 31
        // characters and leaves 27 for the name.
        candidate = cut(clean, 31 - suffix.size()) + suffix;
    }
    return candidate;
}

Sheet& Workbook::addSheet(const std::string& name, const std::vector<std::string>& headings) {
    const std::string unique = uniqueName(name);
    lxw_worksheet* sheet = workbook_add_worksheet(book_, unique.c_str());
    if (!sheet)
        throw OutputError("Não foi possível criar a folha " + unique + " da planilha " + path_ +
                          ".");
    names_.push_back(unique);
    // Held by pointer, so the reference returned here stays valid when later sheets make the
    // vector grow. Plain new is needed because Sheet's constructor is private and make_unique
    // cannot reach it.
    sheets_.push_back(std::unique_ptr<Sheet>(new Sheet(*this, sheet)));
    Sheet& added = *sheets_.back();
    for (std::size_t column = 0; column < headings.size(); ++column) {
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(column),
                               workbookText(headings[column]).c_str(), heading_);
        added.fit(column, displayWidth(headings[column]) + 1);  // bold is a little wider
    }
    worksheet_freeze_panes(sheet, 1, 0);
    added.row_ = 1;
    return added;
}

void Workbook::close() {
    for (const auto& sheet : sheets_) {
        for (std::size_t column = 0; column < sheet->widths_.size(); ++column) {
            // Two characters of margin, then the bounds: a widest text of 3 gives 5 and is raised
            // to 6, one of 100 gives 102 and is cut to 80.
            const std::size_t width =
                std::clamp(sheet->widths_[column] + 2, kMinimumWidth, kMaximumWidth);
            worksheet_set_column(sheet->sheet_, static_cast<lxw_col_t>(column),
                                 static_cast<lxw_col_t>(column), static_cast<double>(width),
                                 nullptr);
        }
    }
    // Raised while book_ is still set, so no file is saved and the destructor frees the book.
    if (error_)
        throw OutputError("Não foi possível gravar a planilha " + path_ + ": " + *error_ + ".");
    lxw_workbook* book = book_;
    book_ = nullptr;  // workbook_close frees it, whatever it returns
    // The library's worksheets go with the book, so no Sheet may be written to after this.
    const lxw_error error = workbook_close(book);
    if (error != LXW_NO_ERROR)
        throw OutputError("Não foi possível gravar a planilha " + path_ + ": " +
                          lxw_strerror(error) + ".");
}

}  // namespace conferez::cli
