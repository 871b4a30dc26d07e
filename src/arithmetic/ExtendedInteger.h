#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

namespace conferez {

static_assert(std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384,
              "the fiscal arithmetic needs the x87 80-bit extended format");

// Whole-number helpers for extended values in the hot paths, where the compiler's own
// conversions would switch the x87 rounding mode twice per call.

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
