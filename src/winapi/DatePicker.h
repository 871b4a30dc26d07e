#pragma once

#include <windows.h>

#include <functional>
#include <optional>

#include "form/DateTyping.h"
#include "form/Form.h"
#include "passes/CalendarDate.h"

namespace conferez::winapi {

// The picker's own typing puts every digit into the field it is on (under Wine, the day) and
// takes no separator: the keys of a date go to form::DateTyping instead, and Ctrl+V (or
// Shift+Insert) pastes a date written whole. `shown` reads the date the picker shows, `show`
// puts one in it.
class DatePickerTyping {
  public:
    // `shown`: the day the picker holds, none when it holds none.
    DatePickerTyping(std::function<std::optional<CalendarDate>()> shown,
                     std::function<void(const CalendarDate&)> show);
    DatePickerTyping(const DatePickerTyping&) = delete;
    DatePickerTyping& operator=(const DatePickerTyping&) = delete;

    // Takes the picker's keys before it sees them, until the picker is destroyed; this object
    // must outlive the picker.
    void attach(HWND picker);

  private:
    static LRESULT CALLBACK keys(HWND picker, UINT message, WPARAM wParam, LPARAM lParam,
                                 UINT_PTR id, DWORD_PTR typing);
    bool type(char32_t key);
    void paste(HWND picker);

    std::function<std::optional<CalendarDate>()> shown_;
    std::function<void(const CalendarDate&)> show_;
    form::DateTyping typing_;
};

}  // namespace conferez::winapi
