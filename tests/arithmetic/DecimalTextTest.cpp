/*
 * Checks the conversion between floating-point numbers and decimal-comma text in both directions,
 * and the accuracy of powerOfTen. One table drives both writing forms, the string and the caller's
 * buffer; another drives reading, and a list of bad texts goes to both the reader that returns a
 * bool and the one that throws. The powers are judged with a small big-integer class: correct
 * rounding is restated as a comparison of whole numbers, so no floating-point error enters the
 * verdict.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "arithmetic/Currency.h"
#include "arithmetic/DecimalText.h"

namespace conferez {
namespace {

struct TextCase {
    double value;
    const char* text;
};

class DecimalTextOf : public ::testing::TestWithParam<TextCase> {};

TEST_P(DecimalTextOf, HasAtMostFifteenDigitsAndADecimalComma) {
    EXPECT_EQ(decimalText(GetParam().value), GetParam().text);
    // The buffer form must return the length without the terminator and still write one, so the
    // capacity has to cover the longest text plus a null.
    char buf[kDecimalTextCapacity];
    const std::size_t length = writeDecimalText(GetParam().value, buf);
    EXPECT_EQ(std::string(buf, length), GetParam().text);
    EXPECT_EQ(buf[length], '\0');
}

// Fifteen significant digits decide the text: 0.2899999999999999 has sixteen and rounds to 0,29,
// while 0.289999999999999 has fifteen and stays. The exponent form starts at 1E15 and below
// 0,0001, so 0.00009 becomes 9E-5. Negative zero loses its sign.
INSTANTIATE_TEST_SUITE_P(
    Doubles, DecimalTextOf,
    ::testing::Values(TextCase{0.0001, "0,0001"}, TextCase{0.00009, "9E-5"},
                      TextCase{0.000015, "1,5E-5"}, TextCase{1e15, "1E15"},
                      TextCase{123456789012345.67, "123456789012346"}, TextCase{-0.5, "-0,5"},
                      TextCase{1500, "1500"}, TextCase{12.345, "12,345"},
                      TextCase{2.0 / 3.0, "0,666666666666667"}, TextCase{0.0, "0"},
                      TextCase{-0.0, "0"}, TextCase{0.29, "0,29"},
                      TextCase{0.2899999999999999, "0,29"},
                      TextCase{0.289999999999999, "0,289999999999999"}, TextCase{0.1 + 0.2, "0,3"},
                      TextCase{999999999999999.9, "1E15"},  // the carry out of d1
                      TextCase{999999999999999.0, "999999999999999"}, TextCase{-1e-300, "-1E-300"},
                      TextCase{5e-324, "4,94065645841247E-324"},
                      TextCase{std::numeric_limits<double>::max(), "1,79769313486232E308"},
                      TextCase{-std::numeric_limits<double>::max(), "-1,79769313486232E308"},
                      TextCase{0.001, "0,001"}, TextCase{1e14, "100000000000000"},
                      // The two binary exponents whose first digit estimate is one too many.
                      TextCase{std::ldexp(1.0, -877), "9,9241610332961E-265"},
                      TextCase{std::ldexp(1.0, -681), "9,96719495109757E-206"}));

struct ReadCase {
    const char* text;
    long double value;
};

class DecimalTextRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(DecimalTextRead, GivesTheNumber) {
    const long double value = decimalTextValue(GetParam().text);
    EXPECT_EQ(value, GetParam().value);
    // Negative zero equals zero, so the comparison above would accept -0,00 read without its sign.
    EXPECT_EQ(std::signbit(value), std::signbit(GetParam().value));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DecimalTextRead,
    ::testing::Values(ReadCase{"0,29", 29.0L / 100.0L}, ReadCase{"-2,67", -(267.0L / 100.0L)},
                      ReadCase{"  12,5  ", 12.5L}, ReadCase{"+3", 3.0L}, ReadCase{"007", 7.0L},
                      ReadCase{"1,", 1.0L}, ReadCase{",5", 0.5L}, ReadCase{"-0,00", -0.0L},
                      ReadCase{"123456789012345", 123456789012345.0L},
                      ReadCase{"0,000000000000000000000000000001", 1.0L / 1e30L}));

// Reading is stricter here than for text in a Variant: a point is refused. The 5000 nines are well
// formed but exceed the range of long double, so overflow counts as invalid too. The message must
// quote the input unaltered, spaces included.
TEST(DecimalTextRead, AnythingElseIsNotAValidFloatingPointValue) {
    for (const std::string& bad :
         std::vector<std::string>{"", "   ", "-", "+", "abc", "1,2,3", "1.5", "1E5", "--1", "1 2",
                                  "12a", std::string(5000, '9')}) {
        long double value = 0;
        EXPECT_FALSE(readDecimalText(bad, value)) << bad;
        try {
            decimalTextValue(bad);
            ADD_FAILURE() << bad;
        } catch (const ArithmeticError& e) {
            EXPECT_EQ(e.what(), "'" + bad + "' is not a valid floating point value");
        }
    }
}

// A little unsigned big integer, enough to check powers of ten exactly.
class Big {
  public:
    // Words are stored lowest first, and zero is an empty vector. No number keeps a zero word at
    // the top, which compare relies on when it judges by length.
    explicit Big(std::uint64_t v = 0) {
        while (v != 0) {
            words_.push_back(static_cast<std::uint32_t>(v));
            v >>= 32;
        }
    }
    static Big powerOfTen(int k) {
        Big b(1);
        for (int i = 0; i < k; ++i) {
            b.multiply(10);
        }
        return b;
    }
    // The product and carry fit 64 bits, since (2^32 - 1)^2 plus a carry below 2^32 stays under
    // 2^64. Nothing is trimmed afterwards, so m must not be 0.
    void multiply(std::uint32_t m) {
        std::uint64_t carry = 0;
        for (auto& w : words_) {
            const std::uint64_t p = static_cast<std::uint64_t>(w) * m + carry;
            w = static_cast<std::uint32_t>(p);
            carry = p >> 32;
        }
        if (carry != 0) {
            words_.push_back(static_cast<std::uint32_t>(carry));
        }
    }
    // Multiplies by 2^bits in place: a shift by 35 inserts one zero word at the low end and then
    // doubles three times. Zero is left empty rather than given zero words. A negative count
    // changes nothing, so callers must pass 0 or more.
    Big& shift(int bits) {
        for (; bits >= 32; bits -= 32) {
            if (!words_.empty()) {
                words_.insert(words_.begin(), 0);
            }
        }
        for (int i = 0; i < bits; ++i) {
            multiply(2);
        }
        return *this;
    }
    // Long multiplication by words. Columns are cut back to 32 bits after each step, so a product
    // plus column plus carry reaches at most 2^64 - 1 and cannot overflow.
    Big times(const Big& o) const {
        std::vector<std::uint64_t> acc(words_.size() + o.words_.size() + 1, 0);
        for (std::size_t i = 0; i < words_.size(); ++i) {
            std::uint64_t carry = 0;
            for (std::size_t j = 0; j < o.words_.size(); ++j) {
                const std::uint64_t p =
                    static_cast<std::uint64_t>(words_[i]) * o.words_[j] + acc[i + j] + carry;
                acc[i + j] = p & 0xffffffffu;
                carry = p >> 32;
            }
            // Earlier rows end one column lower, so this column is still zero and the carry fits.
            acc[i + o.words_.size()] += carry;
        }
        Big r;
        for (auto w : acc) {
            r.words_.push_back(static_cast<std::uint32_t>(w));
        }
        r.trim();
        return r;
    }
    friend int compare(const Big& a, const Big& b) {
        if (a.words_.size() != b.words_.size()) {
            return a.words_.size() < b.words_.size() ? -1 : 1;
        }
        // With equal lengths the highest differing word decides, so the scan runs from the top
        // down.
        for (std::size_t i = a.words_.size(); i-- > 0;) {
            if (a.words_[i] != b.words_[i]) {
                return a.words_[i] < b.words_[i] ? -1 : 1;
            }
        }
        return 0;
    }
    // |a - b|
    friend Big distance(const Big& a, const Big& b) {
        // Putting the larger operand first guarantees that no borrow is left after the top word.
        const Big& hi = compare(a, b) >= 0 ? a : b;
        const Big& lo = compare(a, b) >= 0 ? b : a;
        Big r = hi;
        std::int64_t borrow = 0;
        for (std::size_t i = 0; i < r.words_.size(); ++i) {
            // The difference is signed, so a word that is too small shows as negative and borrows
            // 2^32 from the next. For 2^32 - 1 the low word gives -1, stored as 0xffffffff, and
            // the borrow clears the high word, which trim then removes.
            std::int64_t d = static_cast<std::int64_t>(r.words_[i]) - borrow -
                             (i < lo.words_.size() ? lo.words_[i] : 0);
            borrow = d < 0;
            r.words_[i] = static_cast<std::uint32_t>(d + (borrow << 32));
        }
        r.trim();
        return r;
    }

  private:
    void trim() {
        while (!words_.empty() && words_.back() == 0) {
            words_.pop_back();
        }
    }
    std::vector<std::uint32_t> words_;
};

// Whether p = mantissa x 2^q is 10^k rounded to 64 bits, to nearest with ties to even:
// |p - 10^k| below half a unit of p's last place, or equal to it with an even mantissa.
bool isCorrectlyRoundedPowerOfTen(long double p, int k) {
    // frexp returns a fraction from 0.5 up to 1, so scaling by 2^64 gives a whole mantissa with
    // its top bit set for a 64-bit significand.
    int exponent = 0;
    const long double fraction = std::frexp(p, &exponent);
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
    const int q = exponent - 64;
    Big x, y, half;
    if (k >= 0) {
        // Adding s to each exponent makes even half a unit, 2^(q-1), a whole number. For k = 0 the
        // mantissa is 2^63 and q is -63, so s is 64: x and y both become 2^64 and half becomes 1.
        const int s = q < 1 ? 1 - q : 0;
        x = Big(mantissa).shift(q + s);
        y = Big::powerOfTen(k).shift(s);
        half = Big(1).shift(q - 1 + s);
    } else {
        // Everything times 10^-k and 2^(1-q), which makes the three whole numbers.
        x = Big(mantissa).times(Big::powerOfTen(-k)).shift(1);
        y = Big(1).shift(1 - q);
        half = Big::powerOfTen(-k);
    }
    const int c = compare(distance(x, y), half);
    return c < 0 || (c == 0 && mantissa % 2 == 0);
}

TEST(PowerOfTen, IsExactOrCorrectlyRoundedToExtended) {
    for (int k = -400; k <= 400; ++k) {
        EXPECT_TRUE(isCorrectlyRoundedPowerOfTen(powerOfTen(k), k)) << "10^" << k;
    }
    // 10^27 is the last power of ten that 64 bits hold exactly, as 5^27 takes 63 bits. Up to there
    // repeated multiplication never rounds, so plain equality is a fair check.
    for (int k = 0; k <= 27; ++k) {
        long double exact = 1.0L;
        for (int i = 0; i < k; ++i) {
            exact *= 10.0L;
        }
        EXPECT_EQ(powerOfTen(k), exact) << "10^" << k;
    }
    // The check itself tells a neighbour from the right value.
    EXPECT_FALSE(isCorrectlyRoundedPowerOfTen(std::nextafter(powerOfTen(-9), 1.0L), -9));
    EXPECT_FALSE(isCorrectlyRoundedPowerOfTen(std::nextafter(powerOfTen(300), 0.0L), 300));
}

}  // namespace
}  // namespace conferez
