#pragma once

#include <cstdint>

namespace conferez {

// Brings value to |digitCount| decimals the way the fiscal printers round: a dropped part of
// exactly one half goes to the even neighbour, and the decision is taken on the remainder below
// ten after it has been rounded to nine decimals, so that the binary error of a decimal amount
// (1.005 is 1.00499999999999989...) cannot turn an exact half into less than half. tolerance is
// how much must follow an exact five, in units of the first dropped digit, for the dropped part
// to count as more than half. The sign of digitCount has no effect.
//
// Intermediates are 80-bit extended; the printers' results depend on that.
// Raises ArithmeticError("Invalid floating point operation") for a value that is not finite or
// whose magnitude is 2^63 or more, and when a digit count too large for the value makes an
// intermediate leave the 64-bit integer range.
double roundToDecimals(double value, std::int8_t digitCount, double tolerance);

// The remainder rounding of roundToDecimals, for a non-negative double: x to the nearest
// multiple of the double nearest to 10^-9 (ties upward), the product rounded to a double.
double roundToNineDecimals(double x);

}  // namespace conferez
