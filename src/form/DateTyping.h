#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "passes/CalendarDate.h"

namespace conferez::form {

// What the operator types into the date picker, key by key, the same in every window: the day,
// the month and the year in turn (DD/MM/AAAA), each ended by its last digit or by a separator
// ("/", "-", "." or a blank), so that "14/01/2017", "14-01-2017", "14012017" and "1/2/2017" all
// land in the date and nothing of them reaches another control. The picker shows the date as it
// forms: the fields typed over the date it showed.
class DateTyping {
  public:
    enum Field { Day, Month, Year };

    // A date begins anew: the picker took the focus, or a key that types no date was pressed.
    void restart();
    // A key typed while the picker shows `shown`: the date to show now; none for a key that types
    // no date, which the picker handles as its own (the typing then begins anew).
    std::optional<CalendarDate> type(char32_t key, const CalendarDate& shown);
    // Where the next digit goes.
    Field field() const { return field_; }

  private:
    Field field_ = Day;
    std::array<int, 3> digits_{};  // typed into each field
    std::array<int, 3> values_{};  // each field's value as typed
};

// A date written whole, as one is pasted: "14/01/2017", "14-01-2017", "14.01.2017", "14012017",
// "1/2/2017", blanks around it allowed; none for any other text or a day the calendar lacks.
std::optional<CalendarDate> typedDate(std::string_view text);

}  // namespace conferez::form
