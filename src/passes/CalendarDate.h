#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace conferez {

// A day of the calendar as the window's date picker holds it; the window starts on 13/01/2017.
struct CalendarDate {
    int year = 2017, month = 1, day = 13;

    // "AAAA-MM-DD": how programs, the journal and the month page's cells write a day.
    std::string isoText() const;
    // The day that "AAAA-MM-DD" names; none for any other text, or a day the calendar lacks
    // (30/02, a month 13, the year 0).
    static std::optional<CalendarDate> fromIsoText(std::string_view text);
    // Whether the calendar has this day.
    bool exists() const;
    // The day `days` after this one (before it for days < 0).
    CalendarDate daysAfter(int days) const;

    friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

}  // namespace conferez
