// Checks the arithmetic bit for bit against an exact model of its steps, over millions of
// amounts: the operations as the passes call them, so the exact integer path of two decimals for
// the values it takes and the 80-bit path for the others. The model never touches long double:
// every value is a whole number times a power of two held exactly in 128 bits, and each step rounds
// its exact result to 64 significant bits (extended) or 53 (a double) to nearest with ties to even,
// with explicit integer arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <random>
#include <string>
#include <vector>

#include "arithmetic/DecimalText.h"
#include "arithmetic/TwoDecimals.h"

namespace conferez {
namespace {

__extension__ typedef unsigned __int128 U128;

constexpr int kExtended = 64;
constexpr int kDouble = 53;

// Zero has length 0 and must be handled apart, because __builtin_clzll is undefined for it.
int bitLength(U128 v) {
    const auto hi = static_cast<std::uint64_t>(v >> 64);
    if (hi != 0) {
        return 128 - __builtin_clzll(hi);
    }
    const auto lo = static_cast<std::uint64_t>(v);
    return lo == 0 ? 0 : 64 - __builtin_clzll(lo);
}

// A non-negative number mant * 2^exp, exact.
struct Num {
    // One value has many forms, such as 4 * 2^0 and 1 * 2^2, so mantissas may be compared only
    // once the exponents agree. There is no sign; callers set it aside and restore it.
    U128 mant = 0;
    int exp = 0;
};

// What follows the last bit of a mantissa, in units of that bit.
enum Tail { kNone, kBelowHalf, kHalf, kAboveHalf };

// Rounding to a given precision is decided here alone. The tail tells what a division left below
// the last bit of mant. Rounding 11 to 3 bits drops one bit that is exactly half; the kept 5 is
// odd, so it becomes 6 with exponent 1, which is 12.
Num roundTo(U128 mant, int exp, Tail tail, int bits) {
    if (mant == 0) {
        return {};
    }
    const int shift = bitLength(mant) - bits;
    bool up = false;
    if (shift <= 0) {
        if (tail == kNone) {
            return {mant, exp};
        }
        // With a tail and too short a mantissa, the missing bits cannot be recovered, so the
        // caller must supply at least the wanted number of bits.
        EXPECT_EQ(shift, 0) << "a rounding with too few bits to decide";
        up = tail == kAboveHalf || (tail == kHalf && (mant & 1));
    } else {
        const U128 dropped = mant & ((U128(1) << shift) - 1);
        const U128 half = U128(1) << (shift - 1);
        mant >>= shift;
        exp += shift;
        // Any tail lifts an apparent tie above the half, so it rounds up even when the mantissa is
        // even. Below the half a tail changes nothing, being less than one unit of the dropped
        // bits.
        up = dropped > half || (dropped == half && (tail != kNone || (mant & 1)));
    }
    if (up) {
        ++mant;
        // Rounding up a mantissa of all ones gives a power of two one bit too long; its low bit is
        // 0, so the shift loses nothing.
        if (bitLength(mant) > bits) {
            mant >>= 1;
            ++exp;
        }
    }
    return {mant, exp};
}

Num round(Num x, int bits) {
    return roundTo(x.mant, x.exp, kNone, bits);
}

// Moves the top bit to position 63 without changing the value, so that comparing exponents orders
// two numbers unless the exponents are equal.
Num normalized(Num x) {
    if (x.mant == 0) {
        return x;
    }
    const int shift = 64 - bitLength(x.mant);
    EXPECT_GE(shift, 0);
    return {x.mant << shift, x.exp - shift};
}

// Exact for finite input, since 53 bits hold the whole fraction. The sign is dropped.
Num fromDouble(double x) {
    int e = 0;
    const double f = std::frexp(std::fabs(x), &e);
    return {static_cast<U128>(static_cast<std::uint64_t>(std::ldexp(f, 53))), e - 53};
}

Num fromInteger(U128 v) {
    return {v, 0};
}

double toDouble(Num x) {
    // More than 53 bits would make the cast round a second time, unnoticed.
    EXPECT_LE(bitLength(x.mant), kDouble);
    return std::ldexp(static_cast<double>(static_cast<std::uint64_t>(x.mant)), x.exp);
}

Num mul(Num a, Num b, int bits) {
    // Two factors of at most 64 bits have a product within 128, so it is exact before its single
    // rounding.
    EXPECT_LE(bitLength(a.mant), 64);
    EXPECT_LE(bitLength(b.mant), 64);
    return roundTo(a.mant * b.mant, a.exp + b.exp, kNone, bits);
}

Num div(Num a, Num b, int bits) {
    if (a.mant == 0) {
        return {};
    }
    // Taking the twos out of the divisor leaves more room for the shift below: 100 becomes 25 *
    // 2^2. The divisor must not be zero, or this loop would not end.
    while ((b.mant & 1) == 0) {
        b.mant >>= 1;
        ++b.exp;
    }
    const int la = bitLength(a.mant);
    const int lb = bitLength(b.mant);
    // The shift makes the quotient at least as long as the wanted precision. Dividing a 64-bit
    // mantissa by 25, which has 5 bits, to 64 bits needs a shift of 5, and the quotient then has
    // 64 or 65 bits.
    const int s = std::max(0, lb + bits - la);
    EXPECT_LE(la + s, 128);
    const U128 n = a.mant << s;
    const U128 q = n / b.mant;
    const U128 r = n % b.mant;
    Tail tail = kNone;
    if (r != 0) {
        const U128 twice = 2 * r;
        tail = twice < b.mant ? kBelowHalf : twice == b.mant ? kHalf : kAboveHalf;
    }
    return roundTo(q, a.exp - s - b.exp, tail, bits);
}

// a + b, or a - b with a >= b.
Num addOrSubtract(Num a, Num b, bool subtract, int bits) {
    // Zero has no top bit to align, so it is handled before the exponents are compared.
    if (b.mant == 0) {
        return round(a, bits);
    }
    if (a.mant == 0) {
        EXPECT_FALSE(subtract);
        return round(b, bits);
    }
    a = normalized(a);
    b = normalized(b);
    Num big = a;
    Num small = b;
    // Once normalized, the larger exponent belongs to the larger number. A subtraction is not
    // swapped, as its caller promises a >= b.
    if (!subtract && b.exp > a.exp) {
        big = b;
        small = a;
    }
    const int gap = big.exp - small.exp;
    EXPECT_GE(gap, 0);
    // A 64-bit mantissa shifted by at most 62 takes 126 bits, which leaves room for the carry, so
    // the sum is exact before rounding.
    if (gap <= 62) {
        const U128 x = big.mant << gap;
        return roundTo(subtract ? x - small.mant : x + small.mant, small.exp, kNone, bits);
    }
    // Far apart: the small one only decides the rounding, as a sticky bit below 126 bits.
    const U128 x = big.mant << 62;
    const int drop = gap - 62;
    const U128 y = drop >= 128 ? 0 : small.mant >> drop;
    const bool sticky = drop >= 128 || (small.mant & ((U128(1) << drop) - 1)) != 0;
    // y is the small number cut down to whole units, so with bits lost the true difference lies
    // between x - y - 1 and x - y. Taking the lower bound and setting its last bit records that it
    // is not a whole number of units.
    U128 sum = subtract ? x - y - (sticky ? 1 : 0) : x + y;
    if (sticky) {
        sum |= 1;
    }
    return roundTo(sum, big.exp - 62, kNone, bits);
}

Num add(Num a, Num b, int bits) {
    return addOrSubtract(a, b, false, bits);
}
Num sub(Num a, Num b, int bits) {
    return addOrSubtract(a, b, true, bits);
}

U128 truncated(Num x) {
    if (x.exp >= 0) {
        EXPECT_LE(bitLength(x.mant) + x.exp, 127);
        return x.mant << x.exp;
    }
    // Shifting a 128-bit value by 128 or more is undefined, so that case is answered directly.
    return -x.exp >= 128 ? 0 : x.mant >> -x.exp;
}

U128 nearestInteger(Num x) {
    if (x.exp >= 0) {
        return truncated(x);
    }
    const int shift = -x.exp;
    if (shift >= 128) {
        return 0;  // below one half
    }
    const U128 whole = x.mant >> shift;
    const U128 dropped = x.mant & ((U128(1) << shift) - 1);
    const U128 half = U128(1) << (shift - 1);
    // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    return whole + ((dropped > half || (dropped == half && (whole & 1))) ? 1 : 0);
}

Num fraction(Num x, int bits) {
    return sub(x, fromInteger(truncated(x)), bits);
}

U128 powerOfTenExact(int k) {
    U128 p = 1;
    for (int i = 0; i < k; ++i) {
        p *= 10;
    }
    return p;
}

// 10^k rounded to extended; exact integer work for |k| <= 27.
Num extendedPowerOfTen(int k) {
    // At -27 the divisor reduces to 5^27, which has 63 bits, so the 1 is shifted by 126 and fills
    // 127 of the 128 bits. At -28 it would no longer fit.
    EXPECT_LE(std::abs(k), 27);
    if (k >= 0) {
        return round(fromInteger(powerOfTenExact(k)), kExtended);
    }
    return div(fromInteger(1), fromInteger(powerOfTenExact(-k)), kExtended);
}

// --- The rounding core with two decimals and the tolerance 0.00001, modelled step by step.
double modelRound(double v) {
    // Working on the magnitude makes both signs round alike. Negative zero is not below 0 and
    // comes out positive, while -0.001 keeps its sign and gives -0.0.
    const bool negative = v < 0;
    const Num p = fromInteger(100);
    const Num ten = fromInteger(10);
    // Splits the value into w tens and a rest s counted in hundredths: 2.675 gives t = 0.2675, w =
    // 0 and s = 267.5.
    const Num t = div(fromDouble(v), ten, kExtended);
    const U128 w = truncated(t);
    const Num f = sub(t, fromInteger(w), kExtended);
    const Num s = round(mul(mul(f, ten, kExtended), p, kExtended), kDouble);

    const Num unit = round(div(fromInteger(1), fromInteger(1000000000), kExtended), kDouble);
    const Num q = div(s, unit, kExtended);
    // Num{1, -1} is one half, so adding it and truncating rounds s to a whole count of billionths.
    // That absorbs small binary errors before the digits are judged.
    const U128 units = truncated(add(q, Num{1, -1}, kExtended));
    const Num r = round(mul(fromInteger(units), unit, kExtended), kDouble);

    // k is the kept hundredths and c the next two digits, so only c equal to 50 needs the tie
    // rule. For 2.675 they are 267 and 50; the last digit 7 is odd, so k becomes 268 and the
    // result 2.68.
    U128 k = truncated(r);
    const U128 c = truncated(mul(sub(r, fromInteger(k), kExtended), p, kExtended));
    if (c > 50) {
        ++k;
    } else if (c == 50) {
        const U128 last = nearestInteger(
            mul(fraction(div(fromInteger(k), ten, kExtended), kExtended), ten, kExtended));
        if (last % 2 == 1) {
            ++k;
        } else {
            // After an even digit, what follows the five must exceed the tolerance to round up.
            // 1.0050000001 gives r near 100.50000001 and d near 0.0000001, so k stays 100.
            const Num d = round(fraction(mul(r, ten, kExtended), kExtended), kDouble);
            if (toDouble(d) > 0.00001) {
                ++k;
            }
        }
    }
    const Num result =
        round(add(fromInteger(w * 10), div(fromInteger(k), p, kExtended), kExtended), kDouble);
    const double magnitude = toDouble(result);
    return negative ? -magnitude : magnitude;
}

// --- The decimal text, modelled with the same products and plain string work for the layout.
std::string modelText(double x) {
    if (x == 0) {
        return "0";
    }
    const Num magnitude = fromDouble(x);
    // 19728 / 65536 is close to the decimal logarithm of 2, so e estimates the place of the
    // decimal mark for digits read as 0,ddd times 10^e. For 1500 the binary exponent is 10 and e
    // is 4.
    const int binaryExponent = bitLength(magnitude.mant) - 1 + magnitude.exp;
    int e = static_cast<int>(std::floor(binaryExponent * 19728.0 / 65536.0)) + 1;
    auto scaled = [&](int estimate) {
        return nearestInteger(mul(magnitude, extendedPowerOfTen(18 - estimate), kExtended));
    };
    U128 m = scaled(e);
    // Fewer than 18 digits means the estimate was one too high, so the product is redone from the
    // original value.
    if (m < powerOfTenExact(17)) {
        --e;
        m = scaled(e);
    }
    // The estimate can also be one too low, as it sees only the binary exponent: 15 starts with e
    // = 1 and gives 15 * 10^17. Dividing by ten restores 18 digits and e becomes 2.
    if (m >= powerOfTenExact(18)) {
        m = nearestInteger(div(fromInteger(m), fromInteger(10), kExtended));
        ++e;
    }
    std::string digits = std::to_string(static_cast<std::uint64_t>(m));
    EXPECT_EQ(digits.size(), 18u);
    // The sixteenth digit alone decides the rounding to fifteen.
    const bool up = digits[15] >= '5';
    digits.resize(15);
    if (up) {
        // The carry turns nines into zeros as it moves left. If all fifteen are nines, a single 1
        // remains and e grows, which turns 999999999999999.9 into 1E15.
        int i = 14;
        while (i >= 0 && digits[i] == '9') {
            digits[i--] = '0';
        }
        if (i < 0) {
            digits = "1";
            ++e;
        } else {
            ++digits[i];
        }
    }
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }
    std::string text = x < 0 ? "-" : "";
    if (e > 15 || e < -3) {
        text += digits.substr(0, 1);
        if (digits.size() > 1) {
            text += "," + digits.substr(1);
        }
        text += "E" + std::to_string(e - 1);
    } else if (e <= 0) {
        text += "0," + std::string(-e, '0') + digits;
    } else {
        // Zeros stripped above are needed again in the whole part: 1500 arrives as the digits 15
        // with e = 4.
        while (static_cast<int>(digits.size()) < e) {
            digits += '0';
        }
        text += digits.substr(0, e);
        if (static_cast<int>(digits.size()) > e) {
            text += "," + digits.substr(e);
        }
    }
    return text;
}

// --- Truncation with two decimals: cut the text, read it back as the steps say.
double modelTruncate(double x) {
    // Cutting the text rather than the number lets 0.2899999999999999, which prints as 0,29, keep
    // its last digit.
    const std::string text = modelText(x);
    const bool negative = text[0] == '-';
    if (text.find('E') != std::string::npos) {
        EXPECT_NE(text.find("E-"), std::string::npos) << "huge values are not modelled";
        return negative ? -0.0 : 0.0;  // below 0.0001: no digit survives the cut
    }
    std::string kept = text;
    const auto comma = kept.find(',');
    // The comma and two digits are kept, so 12,345 becomes 12,34; shorter texts pass unchanged.
    if (comma != std::string::npos && kept.size() > comma + 3) {
        kept.resize(comma + 3);
    }
    Num whole;
    int decimals = 0;
    bool afterComma = false;
    for (char ch : kept) {
        if (ch == ',') {
            afterComma = true;
        } else if (ch != '-') {
            // Digits gather as one whole number and are divided once at the end, so 12,34 is 1234
            // / 100 in extended and then rounded to a double.
            whole = add(mul(whole, fromInteger(10), kExtended),
                        fromInteger(static_cast<unsigned>(ch - '0')), kExtended);
            decimals += afterComma;
        }
    }
    const Num value =
        decimals == 0 ? whole : div(whole, fromInteger(powerOfTenExact(decimals)), kExtended);
    const double magnitude = toDouble(round(value, kDouble));
    return negative ? -magnitude : magnitude;
}

// Comparing bytes tells -0.0 from 0.0, which the equality operator would not.
bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// reported stops at 20 to keep the output readable, so it is zero exactly when no mismatch was
// found but is no count of mismatches.
struct Tally {
    long checked = 0;
    int reported = 0;
};

// The magnitude must be zero or from about 10^-10 up to below 10^15: smaller values need a power
// of ten beyond 27, and larger ones have a text that modelTruncate does not read.
void check(double v, Tally& tally) {
    ++tally.checked;
    const double rounded = Arredondamento(-2, v).dbl();
    const double expectedRounded = modelRound(v);
    const std::string text = decimalText(v);
    const std::string expectedText = modelText(v);
    const double cut = Truncamento(-2, v).dbl();
    const double expectedCut = modelTruncate(v);
    if ((!sameBits(rounded, expectedRounded) || text != expectedText ||
         !sameBits(cut, expectedCut)) &&
        tally.reported < 20) {
        ++tally.reported;
        ADD_FAILURE() << std::setprecision(17) << "value " << v << ": rounding " << rounded
                      << " (model " << expectedRounded << "), text " << text << " (model "
                      << expectedText << "), truncation " << cut << " (model " << expectedCut
                      << ")";
    }
}

// Ties the model to literal results, so that its agreement with the tested operations is not the
// only evidence for it.
TEST(ExactModel, GivesTheDocumentedResultsItself) {
    EXPECT_EQ(modelRound(97506.995), 97507.0);
    EXPECT_EQ(modelRound(91547.415), 91547.41);
    EXPECT_EQ(modelRound(12345678.915), 12345678.91);
    EXPECT_EQ(modelRound(-2.675), -2.68);
    EXPECT_EQ(modelRound(1.0050000001), 1.0);
    EXPECT_EQ(modelText(0.000015), "1,5E-5");
    EXPECT_EQ(modelText(123456789012345.67), "123456789012346");
    EXPECT_EQ(modelTruncate(0.2899999999999999), 0.29);
    EXPECT_EQ(modelTruncate(0.289999999999999), 0.28);
}

// Up to four decimals, any number of whole digits up to nine, both signs.
TEST(ExactModel, AmountsWithUpToFourDecimals) {
    // The fixed seed repeats the same amounts on each run, so a failure can be reproduced.
    std::mt19937_64 random(20240611);
    Tally tally;
    for (int i = 0; i < 1200000; ++i) {
        const int wholeDigits = static_cast<int>(random() % 10);
        const int decimals = static_cast<int>(random() % 5);
        const std::uint64_t limit = powerOfTenExact(wholeDigits + decimals);
        const std::uint64_t count = random() % (limit + 1);
        // Both whole numbers are below 2^53 and so exact as doubles, which makes the quotient the
        // double nearest to the decimal amount.
        const double amount =
            static_cast<double>(count) / static_cast<double>(powerOfTenExact(decimals));
        check((random() & 1) ? -amount : amount, tally);
    }
    EXPECT_EQ(tally.reported, 0);
}

// x.xx5 and the like: a five at each decimal position and each magnitude, and the doubles one
// unit in the last place either side.
TEST(ExactModel, HalvesAndTheirNeighbours) {
    std::mt19937_64 random(5);
    Tally tally;
    for (int position = 1; position <= 6; ++position) {
        for (int wholeDigits = 0; wholeDigits <= 9; ++wholeDigits) {
            const std::uint64_t limit = powerOfTenExact(wholeDigits + position - 1);
            for (int i = 0; i < 12000; ++i) {
                // The prefix holds the digits before the final five: at position 3 a prefix of
                // 1234 gives 12345 / 1000, which is 12.345.
                const std::uint64_t prefix = random() % limit;
                const double half = static_cast<double>(prefix * 10 + 5) /
                                    static_cast<double>(powerOfTenExact(position));
                check(half, tally);
                check(std::nextafter(half, 0.0), tally);
                check(std::nextafter(half, 1e300), tally);
            }
        }
    }
    EXPECT_EQ(tally.reported, 0);
}

// Random doubles from 10^-9 to 10^14: every bit pattern, not only decimal amounts.
TEST(ExactModel, ArbitraryDoubles) {
    std::mt19937_64 random(77);
    // The exponent is drawn evenly rather than the value, so small magnitudes occur as often as
    // large ones. The bounds stay within what the model can scale.
    std::uniform_real_distribution<double> exponent(-9.0, 14.0);
    Tally tally;
    for (int i = 0; i < 300000; ++i) {
        const double x = std::pow(10.0, exponent(random));
        check((random() & 1) ? -x : x, tally);
    }
    EXPECT_EQ(tally.reported, 0);
}

}  // namespace
}  // namespace conferez
