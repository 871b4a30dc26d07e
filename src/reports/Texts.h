#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "arithmetic/Currency.h"
#include "passes/CalendarDate.h"

namespace conferez::reports {

// An amount as Brazilian reports print it for a person: thousands apart by a dot, at least two
// decimals ("1.234,50", "25,40", "-0,01", "0,00"). A third or fourth decimal that the amount has
// is kept: a person must not read two different amounts as one. `amount` is a decimal text with a
// comma, as Currency::text() gives it; programs read that form unchanged.
std::string amountText(const std::string& amount);
std::string amountText(const Currency& amount);

std::string dateText(const CalendarDate& date);     // AAAA-MM-DD, for programs
std::string displayDate(const CalendarDate& date);  // DD/MM/AAAA, for a person
// A moment the journal keeps in UTC ("2017-01-13T10:11:12Z") as a person reads it, in the
// system's local time: "13/01/2017 08:11:12". A text of another form is given as it is.
std::string localTimeText(const std::string& utc);
CalendarDate nextDay(const CalendarDate& date);
CalendarDate daysAfter(const CalendarDate& date, int days);  // days < 0: before

// A column of `itens` in an operator's words ("Valor unitário") and where the database keeps it
// ("itens.valUn"), the hint beside the words; a column without words of its own is its name.
struct ColumnWords {
    std::string title;
    std::string hint;
};
ColumnWords itemColumnWords(const std::string& column);

// An item row as the operator finds it on its coupon: "Item 13 (COO 1502)", or "Item 13" when its
// coupon is not known.
std::string itemText(const std::string& idItem, std::optional<std::int32_t> coo);

}  // namespace conferez::reports
