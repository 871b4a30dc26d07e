#pragma once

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
CalendarDate nextDay(const CalendarDate& date);
CalendarDate daysAfter(const CalendarDate& date, int days);  // days < 0: before

}  // namespace conferez::reports
