#include "arithmetic/RoundingCore.h"

#include <cmath>
#include <iterator>
#include <limits>

#include "arithmetic/Currency.h"
#include "arithmetic/ExtendedInteger.h"

namespace conferez {
namespace {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the rounding core needs 80-bit extended precision (64-bit significand)");

[[noreturn]] void invalidOperation() {
    throw ArithmeticError(kInvalidFloatingPointOperation);
}

// Toward zero to a signed 64-bit integer; a value outside that range is an invalid operation,
// never a wrapped or saturated number.
std::int64_t truncateToInt64(long double x) {
    constexpr long double kLimit = 9223372036854775808.0L;  // 2^63
    if (!(x > -kLimit - 1.0L && x < kLimit)) {
        invalidOperation();
    }
    return truncateExtended(x);
}

// A double's own truncation needs no extended step: the SSE conversion is exact.
std::int64_t truncateToInt64(double x) {
    if (!(x > -9223372036854775808.0 - 1.0 && x < 9223372036854775808.0)) {
        invalidOperation();
    }
    return static_cast<std::int64_t>(x);
}

// 10^exponent by repeated squaring, each product rounded to extended: exact up to 10^27, where
// the table gives the same values without the loop.
long double powerBySquaring(unsigned exponent) {
    static constexpr long double kExact[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,
                                             1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
                                             1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L,
                                             1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
    if (exponent < std::size(kExact)) {
        return kExact[exponent];
    }
    long double result = 1.0L;
    long double base = 10.0L;
    while (exponent != 0) {
        if (exponent & 1u) {
            result *= base;
        }
        exponent >>= 1;
        if (exponent != 0) {
            base *= base;
        }
    }
    return result;
}

// 1 / 10^9 in extended, stored as a double.
constexpr double kNineDecimalUnit = static_cast<double>(1.0L / 1000000000.0L);
static_assert(kNineDecimalUnit == 1e-9);

}  // namespace

double roundToNineDecimals(double x) {
    const long double quotient = static_cast<long double>(x) / kNineDecimalUnit;
    const std::int64_t units = truncateToInt64(quotient + 0.5L);
    return static_cast<double>(static_cast<long double>(units) * kNineDecimalUnit);
}

double roundToDecimals(double value, std::int8_t digitCount, double tolerance) {
    // From 2^63 on the whole tens times ten leave the 64-bit range: an error, never a number
    // that is only nearly right.
    if (!(std::fabs(value) < 9223372036854775808.0)) {
        invalidOperation();
    }
    const bool negative = value < 0;
    const unsigned decimals = static_cast<unsigned>(digitCount < 0 ? -digitCount : digitCount);
    const long double scale = powerBySquaring(decimals);

    // Split |value| into whole tens and the remainder below ten, so that the remainder keeps
    // all the precision of the extended format whatever the magnitude of the value.
    const long double tenths = std::fabs(static_cast<long double>(value)) / 10.0L;
    const std::int64_t wholeTens = truncateToInt64(tenths);
    const long double fraction = tenths - static_cast<long double>(wholeTens);
    const double scaled = static_cast<double>((fraction * 10.0L) * scale);

    const double remainder = roundToNineDecimals(scaled);
    std::int64_t kept = truncateToInt64(remainder);
    const std::int64_t dropped = truncateToInt64(
        (static_cast<long double>(remainder) - static_cast<long double>(kept)) * 100.0L);
    if (dropped > 50) {
        ++kept;
    } else if (dropped == 50) {
        const long double keptTenths = static_cast<long double>(kept) / 10.0L;
        const long double lastDigit = std::rintl((keptTenths - std::truncl(keptTenths)) * 10.0L);
        if (static_cast<int>(lastDigit) % 2 != 0) {
            ++kept;
        } else {
            const long double shifted = static_cast<long double>(remainder) * 10.0L;
            const double afterFive = static_cast<double>(shifted - std::truncl(shifted));
            if (afterFive > tolerance) {
                ++kept;
            }
        }
    }

    std::int64_t tens = 0;
    if (__builtin_mul_overflow(wholeTens, std::int64_t{10}, &tens)) {
        invalidOperation();
    }
    const double result = static_cast<double>(static_cast<long double>(tens) +
                                              static_cast<long double>(kept) / scale);
    return negative ? -result : result;
}

}  // namespace conferez
