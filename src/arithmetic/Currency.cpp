#include "arithmetic/Currency.h"

#include <cfenv>
#include <cmath>
#include <limits>

namespace conferez {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the fiscal arithmetic needs 80-bit extended precision (64-bit significand)");

bool doubleToCount(double x, std::int64_t& count) {
    // Most amounts lie far from a half ten-thousandth: there the double product y = x * 10000
    // gives the same count. Below 2^40, y errs by at most 2^-13 and the extended product by
    // 2^-24 from the exact one, so a y within 1/4 of a whole number r leaves the extended
    // product strictly within 1/2 of r, which rintl then gives. (y - r is exact there.)
    const double y = x * 10000.0;
    if (std::fabs(y) < 0x1p40) {
        const auto r = static_cast<std::int64_t>(y < 0 ? y - 0.5 : y + 0.5);
        const double rest = y - static_cast<double>(r);
        if (rest <= 0.25 && rest >= -0.25) {
            count = r;
            return true;
        }
    }
    if (!std::isfinite(x)) {
        return false;
    }
    const long double product = static_cast<long double>(x) * 10000.0L;
    // rintl honours the current rounding mode, which is always to-nearest-even here.
    const long double rounded = std::rintl(product);
    constexpr long double kLimit = 9223372036854775808.0L;  // 2^63
    if (!(rounded >= -kLimit && rounded < kLimit)) {
        return false;
    }
    count = static_cast<std::int64_t>(rounded);
    return true;
}

Currency Currency::fromDouble(double x) {
    std::int64_t count = 0;
    if (!doubleToCount(x, count)) {
        throw ArithmeticError(kInvalidFloatingPointOperation);
    }
    return Currency(count);
}

double Currency::toDouble() const {
    const long double quotient = static_cast<long double>(count_) / 10000.0L;
    return static_cast<double>(quotient);
}

Currency operator+(Currency a, Currency b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a.count_, b.count_, &sum)) {
        throw ArithmeticError(kInvalidFloatingPointOperation);
    }
    return Currency(sum);
}

Currency operator-(Currency a, Currency b) {
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(a.count_, b.count_, &difference)) {
        throw ArithmeticError(kInvalidFloatingPointOperation);
    }
    return Currency(difference);
}

// Writes no terminator and returns the length, at most 21 characters: sign, 15 digits, comma, 4
// decimals. A count of -12500 gives "-1,25".
std::size_t writeCurrencyText(std::int64_t count, char* buf) {
    if (count == 0) {
        buf[0] = '0';
        return 1;
    }
    char* out = buf;
    // The magnitude of the smallest count does not fit a signed count: work unsigned.
    std::uint64_t magnitude = static_cast<std::uint64_t>(count);
    if (count < 0) {
        *out++ = '-';
        magnitude = 0 - magnitude;
    }
    std::uint64_t whole = magnitude / 10000;
    unsigned fraction = static_cast<unsigned>(magnitude % 10000);

    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    while (n > 0) {
        *out++ = digits[--n];
    }
    if (fraction != 0) {
        *out++ = ',';
        char decimals[4] = {
            static_cast<char>('0' + fraction / 1000), static_cast<char>('0' + fraction / 100 % 10),
            static_cast<char>('0' + fraction / 10 % 10), static_cast<char>('0' + fraction % 10)};
        int kept = 4;
        // Stops without a bounds test because a nonzero fraction has a nonzero digit.
        while (decimals[kept - 1] == '0') {
            --kept;
        }
        for (int i = 0; i < kept; ++i) {
            *out++ = decimals[i];
        }
    }
    return static_cast<std::size_t>(out - buf);
}

std::string Currency::text() const {
    char buf[32];
    return std::string(buf, writeCurrencyText(count_, buf));
}

}  // namespace conferez
