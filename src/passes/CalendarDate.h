#pragma once

namespace conferez {

// A day of the calendar as the window's date picker holds it; the window starts on 13/01/2017.
struct CalendarDate {
    int year = 2017, month = 1, day = 13;
    friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

}  // namespace conferez
