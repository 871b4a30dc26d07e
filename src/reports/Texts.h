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

// A number as the database sends it ("5.000", "0.5350", "-0.50", "1e-05") in the form programs
// read every amount in: a decimal comma, no thousands separator, no trailing zeros, "0" for zero
// (Currency::text's form, with every decimal the number has). Empty (a null) stays empty; a text
// that is no number is returned as it is.
std::string numberText(const std::string& databaseNumber);

std::string dateText(const CalendarDate& date);     // AAAA-MM-DD, for programs
std::string displayDate(const CalendarDate& date);  // DD/MM/AAAA, for a person
// A time the journal keeps ("2017-01-13T10:11:12Z", UTC) as a person reads it: in the machine's
// local time, "13/01/2017 07:11:12"; a text of another form is returned as it is.
std::string localTimeText(const std::string& utc);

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
