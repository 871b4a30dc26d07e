#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace conferez {

// A day of the calendar. It has no default day: where a day may be missing, its holder says so
// (std::optional), and the form table holds the window's first day.
struct CalendarDate {
    constexpr CalendarDate(int year, int month, int day) : year(year), month(month), day(day) {}

    int year, month, day;

    // "AAAA-MM-DD": how programs, the journal and the month page's cells write a day.
    std::string isoText() const;
    // "DD/MM/AAAA": how a person reads a day.
    std::string displayText() const;
    // The day that "AAAA-MM-DD" names; none for any other text, or a day the calendar lacks
    // (30/02, a month 13, the year 0).
    static std::optional<CalendarDate> fromIsoText(std::string_view text);
    // Whether the calendar has this day.
    bool exists() const;
    // The day `days` after this one (before it for days < 0), and the day after it.
    CalendarDate daysAfter(int days) const;
    CalendarDate nextDay() const { return daysAfter(1); }
    // How many days this one is after `earlier` (negative when before it).
    int daysSince(const CalendarDate& earlier) const;
    // How many days the month has (1 to 12, in any year of the calendar).
    static int daysInMonth(int year, int month);

    // In the calendar's order.
    friend auto operator<=>(const CalendarDate&, const CalendarDate&) = default;
};

}  // namespace conferez
