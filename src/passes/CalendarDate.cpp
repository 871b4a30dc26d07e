/*
 * Formats and parses calendar days and does arithmetic on them. Parsing checks the text's shape,
 * then asks exists(), which relies on daysInMonth(). Day arithmetic goes through a serial day
 * count and doesn't call exists(), so a directly built date enters it unchecked.
 */
#include "passes/CalendarDate.h"

#include <chrono>
#include <cstdio>

namespace conferez {

std::string CalendarDate::isoText() const {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

std::string CalendarDate::displayText() const {
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", day, month, year);
    return text;
}

std::optional<CalendarDate> CalendarDate::fromIsoText(std::string_view text) {
    // Fixing the length and both hyphens first leaves exactly 4, 2 and 2 digits to read, so no
    // field can overflow.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    int fields[3] = {0, 0, 0};
    int field = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 4 || i == 7) {
            ++field;
            continue;
        }
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        fields[field] = fields[field] * 10 + (text[i] - '0');
    }
    const CalendarDate date{fields[0], fields[1], fields[2]};
    if (!date.exists())
        return std::nullopt;
    return date;
}

bool CalendarDate::exists() const {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    // The month must already be known to be 1 to 12 here, because daysInMonth() indexes its table
    // with it unchecked.
    return day <= daysInMonth(year, month);
}

int CalendarDate::daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 and 2024 are leap years, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

namespace {

std::chrono::sys_days daysOf(const CalendarDate& date) {
    return std::chrono::year_month_day{std::chrono::year{date.year},
                                       std::chrono::month{static_cast<unsigned>(date.month)},
                                       std::chrono::day{static_cast<unsigned>(date.day)}};
}

}  // namespace

CalendarDate CalendarDate::daysAfter(int days) const {
    // Counting in serial days carries over months and years: 2024-12-31 plus 1 gives 2025-01-01.
    const std::chrono::year_month_day next{daysOf(*this) + std::chrono::days{days}};
    return {static_cast<int>(next.year()), static_cast<int>(static_cast<unsigned>(next.month())),
            static_cast<int>(static_cast<unsigned>(next.day()))};
}

int CalendarDate::daysSince(const CalendarDate& earlier) const {
    return static_cast<int>((daysOf(*this) - daysOf(earlier)).count());
}

}  // namespace conferez
