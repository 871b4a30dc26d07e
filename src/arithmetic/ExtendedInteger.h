#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

namespace conferez {

static_assert(std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384,
              "the fiscal arithmetic needs the x87 80-bit extended format");

// Whole-number helpers for extended values in the hot paths. The compiler's own conversions
// switch the x87 rounding mode twice per call; these read the integer out of the significand.

// For 0 <= x < 2^62: x rounded to the nearest whole number, ties to even. Adding 2^63 leaves a
// number whose 64-bit significand is exactly 2^63 plus that whole number.
inline std::int64_t nearestWholeSmall(long double x) {
    const long double shifted = x + 9223372036854775808.0L;
    std::uint64_t significand = 0;
    std::memcpy(&significand, &shifted, sizeof significand);
    return static_cast<std::int64_t>(significand - (std::uint64_t{1} << 63));
}

// For 0 <= x < 2^62: x truncated toward zero.
inline std::int64_t truncateSmall(long double x) {
    const std::int64_t nearest = nearestWholeSmall(x);
    return static_cast<long double>(nearest) > x ? nearest - 1 : nearest;
}

// x truncated toward zero, for |x| < 2^63. FISTTP truncates whatever the rounding mode, where
// the compiler's own conversion saves, switches and restores the x87 control word.
inline std::int64_t truncateExtended(long double x) {
    std::int64_t result;
    asm("fisttpll %0" : "=m"(result) : "t"(x) : "st");
    return result;
}

// For a whole number 1 <= x < 2^64 held in extended precision: its value.
inline std::uint64_t wholeValue(long double x) {
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &x, sizeof bytes);
    std::uint64_t significand = 0;
    std::uint16_t biasedExponent = 0;
    std::memcpy(&significand, bytes, sizeof significand);
    std::memcpy(&biasedExponent, bytes + 8, sizeof biasedExponent);
    return significand >> (16383 + 63 - (biasedExponent & 0x7fff));
}

}  // namespace conferez
