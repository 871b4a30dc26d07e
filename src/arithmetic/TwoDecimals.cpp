#include "arithmetic/TwoDecimals.h"

#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <string_view>

#include "arithmetic/Currency.h"
#include "arithmetic/DecimalText.h"
#include "arithmetic/ExactTwoDecimals.h"
#include "arithmetic/RoundingCore.h"

namespace conferez {
namespace {

[[noreturn]] void rethrowWrapped(const char* prefix, const std::exception& inner) {
    std::string message(prefix);
    message += '\r';
    message += inner.what();
    throw ArithmeticError(message);
}

// A text in exponent form cut as its plain decimal form would be: the digits that stand before
// the point and in the first `decimals` places after it, read back with the power of ten of their
// position. Tiny magnitudes keep no digit and give the zero of their sign.
double truncateDigits(double value, const DecimalDigits& d, int decimals) {
    int keptDigits = d.exponent + decimals;
    if (keptDigits > d.count) {
        keptDigits = d.count;
    }
    long double result = 0.0L;
    if (keptDigits > 0) {
        std::uint64_t kept = d.digits;
        for (int i = keptDigits; i < d.count; ++i) {
            kept /= 10;
        }
        const int power = d.exponent - keptDigits;
        result = power >= 0 ? static_cast<long double>(kept) * powerOfTen(power)
                            : static_cast<long double>(kept) / powerOfTen(-power);
        // The 15 digits of the largest doubles (1.79769313486232E308) lie beyond the double
        // range; nothing of such a value stands after the point, so it is kept as it is.
        if (result > static_cast<long double>(std::numeric_limits<double>::max())) {
            return value;
        }
    }
    return static_cast<double>(d.negative ? -result : result);
}

}  // namespace

double truncateToDecimals(double value, std::int8_t digitCount) {
    double result = 0;
    if ((digitCount == -2 || digitCount == 2) && truncateTwoDecimalsExactly(value, result)) {
        return result;
    }
    return truncateThroughText(value, digitCount);
}

double truncateThroughText(double value, std::int8_t digitCount) {
    if (!std::isfinite(value)) {
        throw ArithmeticError(kInvalidFloatingPointOperation);
    }
    const int decimals = digitCount < 0 ? -digitCount : digitCount;
    char text[kDecimalTextCapacity];
    std::size_t length = 0;
    if (value == 0) {
        length = writeDecimalText(value, text);
    } else {
        const DecimalDigits d = decimalDigits(value);
        if (takesExponentForm(d)) {
            return truncateDigits(value, d, decimals);
        }
        length = writeDecimalText(d, text);
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] == ',') {
            const std::size_t keep = i + 1 + static_cast<std::size_t>(decimals);
            if (keep < length) {
                length = keep;
            }
            break;
        }
    }
    return static_cast<double>(decimalTextValue(std::string_view(text, length)));
}

double arredondamentoValue(std::int8_t digitCount, double value) {
    try {
        double result = 0;
        if ((digitCount == -2 || digitCount == 2) && roundTwoDecimalsExactly(value, result)) {
            return result;
        }
        return roundToDecimals(value, digitCount, kRoundingTolerance);
    } catch (const std::exception& inner) {
        rethrowWrapped(kArredondamentoPrefix, inner);
    }
}

double truncamentoValue(std::int8_t digitCount, double value) {
    try {
        return truncateToDecimals(value, digitCount);
    } catch (const std::exception& inner) {
        rethrowWrapped(kTruncamentoPrefix, inner);
    }
}

Variant Arredondamento(std::int8_t digitCount, double value) {
    return Variant(arredondamentoValue(digitCount, value));
}

Variant Truncamento(std::int8_t digitCount, double value) {
    return Variant(truncamentoValue(digitCount, value));
}

}  // namespace conferez
