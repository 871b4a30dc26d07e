#include "form/DateTyping.h"

#include <algorithm>
#include <cstddef>

namespace conferez::form {

namespace {

constexpr std::array<int, 3> kWidths{2, 2, 4};

bool isSeparator(char32_t key) {
    return key == U'/' || key == U'-' || key == U'.' || key == U' ';
}

}  // namespace

void DateTyping::restart() {
    *this = DateTyping{};
}

std::optional<CalendarDate> DateTyping::type(char32_t key, const CalendarDate& shown) {
    const bool digit = key >= U'0' && key <= U'9';
    if (!digit && !isSeparator(key)) {
        restart();
        return std::nullopt;
    }
    const auto at = std::size_t(field_);
    if (!digit) {
        // A separator ends the field being typed; one right after a field its digits ended, or
        // before any digit, is no field of its own.
        if (digits_[at] > 0 && field_ != Year)
            field_ = Field(field_ + 1);
        return shown;
    }
    const int value = values_[at] * 10 + int(key - U'0');
    // A digit that makes no day or month (32, 13, 00) is not taken.
    if (digits_[at] == 1 && field_ != Year && (value == 0 || value > (field_ == Day ? 31 : 12)))
        return shown;
    values_[at] = value;
    ++digits_[at];
    // A day's first digit above 3, or a month's above 1, leaves no room for a second.
    const bool full =
        digits_[at] == kWidths[at] || (digits_[at] == 1 && ((field_ == Day && values_[at] > 3) ||
                                                            (field_ == Month && values_[at] > 1)));
    CalendarDate date = shown;
    if (digits_[0] > 0 && values_[0] > 0)
        date.day = values_[0];
    if (digits_[1] > 0 && values_[1] >= 1 && values_[1] <= 12)
        date.month = values_[1];
    if (digits_[2] == kWidths[2] && values_[2] > 0)
        date.year = values_[2];
    // A day the month lacks (31 typed before the month) shows as the month's last until the
    // month comes.
    date.day = std::min(date.day, CalendarDate::daysInMonth(date.year, date.month));
    if (full) {
        if (field_ == Year)
            restart();
        else
            field_ = Field(field_ + 1);
    }
    return date;
}

std::optional<CalendarDate> typedDate(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    std::array<int, 3> values{};
    std::array<int, 3> digits{};
    std::size_t field = 0;
    bool separated = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            // Without separators the fields are as wide as DDMMAAAA writes them.
            if (!separated && field < 2 && digits[field] == kWidths[field])
                ++field;
            if (field > 2 || digits[field] == kWidths[field])
                return std::nullopt;
            values[field] = values[field] * 10 + (c - '0');
            ++digits[field];
        } else if (c == '/' || c == '-' || c == '.') {
            if (field == 2 || digits[field] == 0)
                return std::nullopt;
            ++field;
            separated = true;
        } else {
            return std::nullopt;
        }
    }
    if (field != 2 || digits[2] != kWidths[2])
        return std::nullopt;
    const CalendarDate date{values[2], values[1], values[0]};
    if (!date.exists())
        return std::nullopt;
    return date;
}

}  // namespace conferez::form
