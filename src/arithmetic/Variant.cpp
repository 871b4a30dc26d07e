/*
 * Turns a Variant of one kind into a Currency or a double and adds two of them, throwing
 * ArithmeticError where a kind or value cannot be converted. Amounts pass through a 64-bit count
 * of ten-thousandths, which text reaches by integer arithmetic alone, without a double in between.
 * toCurrency and both mixedSum overloads lead to the helpers in the unnamed namespace, and nothing
 * is kept between calls.
 */
#include "arithmetic/Variant.h"

#include <cmath>
#include <limits>

namespace conferez {
namespace {

// 64 bits would not do: textToCount lets a magnitude reach 2^64 and then multiplies it by 10,
// which stays far below 2^128.
__extension__ typedef unsigned __int128 Wide;

[[noreturn]] void cannotConvert(Variant::Kind from, Variant::Kind to) {
    throw ArithmeticError(std::string("Could not convert variant of type (") +
                          Variant::typeName(from) + ") into type (" + Variant::typeName(to) + ")");
}

[[noreturn]] void overflow(Variant::Kind from, Variant::Kind to) {
    throw ArithmeticError(std::string("Overflow while converting variant of type (") +
                          Variant::typeName(from) + ") into type (" + Variant::typeName(to) + ")");
}

// A text read as an amount: blanks around, an optional sign, digits with at most one decimal
// separator ("," as the window writes amounts, or "."); taken to the nearest ten-thousandth,
// ties to even, exactly. False when the text is not such a number or leaves the range.
bool textToCount(const std::string& s, std::int64_t& count) {
    std::size_t i = 0;
    std::size_t end = s.size();
    while (i < end && s[i] == ' ') ++i;
    while (end > i && s[end - 1] == ' ') --end;
    bool negative = false;
    if (i < end && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    Wide magnitude = 0;  // in ten-thousandths
    int decimals = -1;   // -1 before the separator
    bool anyDigit = false;
    int firstDropped = -1;
    bool droppedNonZeroAfterFirst = false;
    for (; i < end; ++i) {
        const char c = s[i];
        if (c == ',' || c == '.') {
            if (decimals >= 0)
                return false;
            decimals = 0;
            continue;
        }
        if (c < '0' || c > '9')
            return false;
        anyDigit = true;
        const int digit = c - '0';
        if (decimals >= 4) {
            if (firstDropped < 0) {
                firstDropped = digit;
            } else if (digit != 0) {
                droppedNonZeroAfterFirst = true;
            }
            continue;
        }
        magnitude = magnitude * 10 + static_cast<unsigned>(digit);
        // Stops a long run of digits before the 128 bits could wrap. The bound is looser than the
        // real range, which is tested after padding and rounding.
        if (magnitude > (static_cast<Wide>(1) << 64))
            return false;
        if (decimals >= 0)
            ++decimals;
    }
    if (!anyDigit)
        return false;
    // Pads to four decimals: "1,5" arrives as 15 with decimals at 1 and is multiplied three times
    // to 15000, while "7" is multiplied four times to 70000.
    for (int d = decimals < 0 ? 0 : decimals; d < 4; ++d) {
        magnitude *= 10;
        if (magnitude > (static_cast<Wide>(1) << 64))
            return false;
    }
    // The first dropped digit, and whether a nonzero one follows it, decide the rounding.
    // "0,00005" is a tie on the even 0 and stays 0, "0,00015" is a tie on the odd 1 and becomes 2,
    // "0,000051" is above the tie and becomes 1.
    if (firstDropped > 5 || (firstDropped == 5 && (droppedNonZeroAfterFirst || (magnitude & 1)))) {
        ++magnitude;
    }
    const Wide limit = static_cast<Wide>(1) << 63;
    // Two's complement holds one more negative value, so a magnitude of 2^63 passes with a minus
    // sign and is refused without one.
    if (negative ? magnitude > limit : magnitude >= limit)
        return false;
    // Negated as unsigned, because 2^63 has no positive signed 64-bit form to negate.
    count = negative ? static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(magnitude))
                     : static_cast<std::int64_t>(magnitude);
    return true;
}

Currency doubleToCurrency(double x) {
    std::int64_t count = 0;
    if (!doubleToCount(x, count))
        overflow(Variant::Kind::Double, Variant::Kind::Currency);
    return Currency::fromCount(count);
}

Currency numberToCurrency(const Variant& v) {
    using Kind = Variant::Kind;
    switch (v.kind()) {
        case Kind::Currency:
            return v.currency();
        case Kind::Integer: {
            std::int64_t count = 0;
            if (__builtin_mul_overflow(v.integer(), Currency::kScale, &count)) {
                overflow(Kind::Integer, Kind::Currency);
            }
            return Currency::fromCount(count);
        }
        case Kind::Double:
            return doubleToCurrency(v.dbl());
        case Kind::Text: {
            std::int64_t count = 0;
            // Malformed text and text out of range both end as a failed conversion, not an
            // overflow, since textToCount gives the same false for the two.
            if (!textToCount(v.text(), count))
                cannotConvert(Kind::Text, Kind::Currency);
            return Currency::fromCount(count);
        }
        case Kind::Null:
            break;
    }
    cannotConvert(Kind::Null, Kind::Currency);
}

}  // namespace

const char* Variant::typeName(Kind kind) {
    switch (kind) {
        case Kind::Null:
            return "Null";
        case Kind::Integer:
            return "Int64";
        case Kind::Double:
            return "Double";
        case Kind::Currency:
            return "Currency";
        case Kind::Text:
            return "String";
    }
    return "Unknown";
}

Currency toCurrency(const Variant& v) {
    return numberToCurrency(v);
}

double toDouble(const Variant& v) {
    switch (v.kind()) {
        case Variant::Kind::Double:
            return v.dbl();
        case Variant::Kind::Integer:
            return static_cast<double>(v.integer());
        case Variant::Kind::Currency:
            return v.currency().toDouble();
        case Variant::Kind::Text: {
            // Text takes the same path as for an amount, so it keeps four decimals and the count's
            // range: "1,23456" becomes 12346 ten-thousandths and then 1.2346.
            std::int64_t count = 0;
            if (!textToCount(v.text(), count)) {
                cannotConvert(Variant::Kind::Text, Variant::Kind::Double);
            }
            return Currency::fromCount(count).toDouble();
        }
        case Variant::Kind::Null:
            break;
    }
    cannotConvert(Variant::Kind::Null, Variant::Kind::Double);
}

Variant mixedSum(const Variant& a, const Variant& b) {
    using Kind = Variant::Kind;
    // Tested first because the conversions below throw on null, while a sum with a null operand is
    // an ordinary null result.
    if (a.isNull() || b.isNull()) {
        return Variant();
    }
    if (a.kind() == Kind::Currency || b.kind() == Kind::Currency) {
        return Variant(numberToCurrency(a) + numberToCurrency(b));
    }
    if (a.kind() == Kind::Integer && b.kind() == Kind::Integer) {
        std::int64_t sum = 0;
        if (__builtin_add_overflow(a.integer(), b.integer(), &sum)) {
            throw ArithmeticError(kInvalidFloatingPointOperation);
        }
        return Variant(sum);
    }
    // Two texts get here as well and are added as numbers: "1" and "2" give 3.0.
    const long double sum = static_cast<long double>(toDouble(a)) + toDouble(b);
    return Variant(static_cast<double>(sum));
}

Currency mixedSum(Currency a, double b) {
    return a + doubleToCurrency(b);
}

}  // namespace conferez
