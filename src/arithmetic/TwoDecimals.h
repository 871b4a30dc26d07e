#pragma once

#include <cstdint>

#include "arithmetic/RoundingCore.h"
#include "arithmetic/Variant.h"

namespace conferez {

// The two ways a fiscal printer brings an item amount to two decimals (the IAT mode).

// Rounding, a half to the even neighbour, decided on the value's last digits rounded to nine
// decimals (tolerance 0.00001 of the first dropped digit). A variant of kind Double.
Variant Arredondamento(std::int8_t digitCount, double value);

// Truncation toward zero of the value's 15-significant-digit decimal text, read back as a
// number: 0.29 (0.28999999999999998) gives 0.29. A variant of kind Double. Every finite value
// gives a number: below 0.0001 its zero of the same sign (for up to four decimals), from 10^15
// on its 15-digit value.
Variant Truncamento(std::int8_t digitCount, double value);

// The double inside each of the two variants, for a caller that adds it to a currency amount
// straight away (errors wrapped alike).
double arredondamentoValue(std::int8_t digitCount, double value);
double truncamentoValue(std::int8_t digitCount, double value);

// Every error inside an operation reaches the caller as an ArithmeticError whose message is
// this prefix, a carriage return and the inner message. The prefixes are the texts operators
// have always seen in the error box.
inline constexpr const char* kArredondamentoPrefix = "TCalculo.Arredondamento: ";
inline constexpr const char* kTruncamentoPrefix = "TCalculo.Truncamento: ";

// What Arredondamento passes to the rounding core: the double nearest to 0.00001.
inline constexpr double kRoundingTolerance = 0.00001;

// The double of Truncamento, without the variant and the wrapping of its errors.
double truncateToDecimals(double value, std::int8_t digitCount);

// The two operations with two decimals first try the exact integer path of ExactTwoDecimals.h;
// these are the doubles of the 80-bit path alone, which it must equal (and a baseline to time).
double truncateThroughText(double value, std::int8_t digitCount);
inline double roundThroughExtended(double value, std::int8_t digitCount) {
    return roundToDecimals(value, digitCount, kRoundingTolerance);
}

}  // namespace conferez
