#include "RoundingCore.h"

#include <cmath>
#include <limits>

#include "Currency.h"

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
    return static_cast<std::int64_t>(x);
}

// 10^exponent by repeated squaring, each product rounded to extended: exact up to 10^27.
long double powerBySquaring(unsigned exponent) {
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
        const long double lastDigit =
            std::nearbyintl((keptTenths - std::truncl(keptTenths)) * 10.0L);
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
