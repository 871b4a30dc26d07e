/*
 * Checks an amount type that holds a 64-bit count of ten-thousandths, and the variants that carry
 * numbers, text or null into it. Tables pair inputs with exact counts or texts, and a seeded sweep
 * compares doubleToCount with a long double reference. Sums pass through mixedSum and come back
 * through toCurrency, so a failed conversion and an overflowing sum are told apart by their
 * messages. Ties round to even, but a double is judged by its binary value and a text by its
 * decimal digits, so the same written number can give different counts.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "arithmetic/Currency.h"
#include "arithmetic/Variant.h"

namespace conferez {
namespace {

// One count and the text it must give: 123400 is 12.3400, written "12,34" with a decimal comma and
// no trailing zeros.
struct TextCase {
    std::int64_t count;
    const char* text;
};

class CurrencyText : public ::testing::TestWithParam<TextCase> {};

TEST_P(CurrencyText, IsCanonical) {
    EXPECT_EQ(Currency::fromCount(GetParam().count).text(), GetParam().text);
}

// The two extremes matter most: the magnitude of INT64_MIN is one more than INT64_MAX, so a text
// made by negating the count first would overflow. The small counts check that zeros after the
// comma are kept, as in 1 giving "0,0001".
INSTANTIATE_TEST_SUITE_P(Amounts, CurrencyText,
                         ::testing::Values(TextCase{0, "0"}, TextCase{123400, "12,34"},
                                           TextCase{123000, "12,3"}, TextCase{1000000, "100"},
                                           TextCase{-5000, "-0,5"}, TextCase{1, "0,0001"},
                                           TextCase{-100, "-0,01"},
                                           TextCase{12345678900, "1234567,89"},
                                           TextCase{-12345678, "-1234,5678"},
                                           TextCase{INT64_MAX, "922337203685477,5807"},
                                           TextCase{INT64_MIN, "-922337203685477,5808"},
                                           TextCase{-10000, "-1"}, TextCase{10, "0,001"}));

struct DoubleCase {
    double value;
    std::int64_t count;
};

class CurrencyFromDouble : public ::testing::TestWithParam<DoubleCase> {};

// The direct conversion and the one through a variant must agree on every row.
TEST_P(CurrencyFromDouble, RoundsToNearestTenThousandthTiesToEven) {
    EXPECT_EQ(Currency::fromDouble(GetParam().value).count(), GetParam().count);
    EXPECT_EQ(toCurrency(Variant(GetParam().value)).count(), GetParam().count);
}

// 0.03125 and 0.09375 are exact in binary, so their products 312.5 and 937.5 are true ties and go
// to the even 312 and 938. The double nearest 0.00005 lies just above it and the one nearest
// 0.00015 just below, so both give 1; a product rounded to double first would turn them into ties
// and give 0 and 2.
INSTANTIATE_TEST_SUITE_P(Doubles, CurrencyFromDouble,
                         ::testing::Values(DoubleCase{0.29, 2900}, DoubleCase{2.68, 26800},
                                           DoubleCase{0.03125, 312}, DoubleCase{0.09375, 938},
                                           DoubleCase{-0.03125, -312}, DoubleCase{-0.0, 0},
                                           DoubleCase{0.00005, 1}, DoubleCase{0.00015, 1},
                                           DoubleCase{922337203685477.5, 9223372036854775000},
                                           DoubleCase{-922337203685477.5, -9223372036854775000}));

// Every count is the extended product's, however the conversion gets there: whole cents,
// amounts of up to eight decimals, halves of a ten-thousandth and their neighbouring doubles,
// both signs, magnitudes up to the limit.
TEST(CurrencyFromDouble, IsTheExtendedProductRoundedToNearest) {
    // The reference result. With a 64-bit significand the product is exact, since 10000 is 625
    // times a power of two and adds only 10 bits to the double's 53. rintl then does the single
    // rounding, in the default mode to nearest even.
    const auto extended = [](double x, std::int64_t& count) {
        const long double rounded = std::rintl(static_cast<long double>(x) * 10000.0L);
        // Written as a negated range so that NaN, which fails both comparisons, is refused too.
        // The upper bound is 2^63 itself and is excluded; the cast below is undefined for a value
        // outside the range.
        if (!(rounded >= -9223372036854775808.0L && rounded < 9223372036854775808.0L))
            return false;
        count = static_cast<std::int64_t>(rounded);
        return true;
    };
    // A fixed seed, so that a failure comes back on the next run.
    std::mt19937_64 random(35);
    std::vector<double> values;
    for (int k = 0; k < 200000; ++k) {
        const double scale = std::pow(10.0, static_cast<int>(random() % 9));
        const auto whole = static_cast<double>(random() % 100000000000);
        // A whole number and a half of ten-thousandths: 312 drawn gives 0.03125. The doubles right
        // below and above it, added in the loop, must fall to either side of the tie.
        const double half = (static_cast<double>(random() % 10000000000) + 0.5) / 10000;
        // 53 significant bits from 2^23 to 2^53: products on both sides of 2^40 and of the limit.
        const double large =
            std::ldexp(static_cast<double>((random() >> 11) | 1), -static_cast<int>(random() % 30));
        // Shifting the random bits right by two clears the sign and the top exponent bit, so the
        // last value is a finite, non-negative double below 2, often a tiny one.
        for (double x :
             {whole / scale, half, std::nextafter(half, 0.0), std::nextafter(half, 1e300), large,
              std::bit_cast<double>(random() >> 2)}) {
            values.push_back(x);
            values.push_back(-x);
        }
    }
    for (double x : values) {
        std::int64_t count = 0, expected = 0;
        const bool fits = extended(x, expected);
        // Whether the value fits must agree before the counts are compared, as a refused value has
        // no count to check. ASSERT stops at the first mismatch instead of reporting millions of
        // values.
        ASSERT_EQ(doubleToCount(x, count), fits) << x;
        if (fits) {
            ASSERT_EQ(count, expected) << x;
        }
    }
}

TEST(CurrencyFromDouble, OutOfRangeOrNotFiniteIsInvalidOperation) {
    // Near the limit of 922337203685477.5807 doubles are 0.125 apart, so 922337203685477.6 is
    // stored as ...477.625, already out of range, while the ...477.5 of the table above still
    // fits.
    for (double x :
         {922337203685477.6, -922337203685477.7, 1e300, std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()}) {
        try {
            Currency::fromDouble(x);
            ADD_FAILURE() << x;
        } catch (const ArithmeticError& e) {
            EXPECT_STREQ(e.what(), "Invalid floating point operation");
        }
    }
}

TEST(CurrencyArithmetic, DifferenceAndComparisonAreExact) {
    const Currency ecf = Currency::fromCount(100000);
    const Currency sales = Currency::fromCount(100100);
    EXPECT_EQ((ecf - sales).count(), -100);
    EXPECT_EQ((ecf - sales).text(), "-0,01");
    EXPECT_LT(ecf, sales);
    EXPECT_GT(sales, ecf);
    EXPECT_NE(ecf, sales);
    EXPECT_FALSE((ecf - sales).isPositive());
    EXPECT_TRUE((sales - ecf).isPositive());
    EXPECT_TRUE((ecf - ecf).isZero());
}

TEST(CurrencyArithmetic, OverflowRaisesInsteadOfWrapping) {
    const Currency max = Currency::fromCount(INT64_MAX);
    const Currency min = Currency::fromCount(INT64_MIN);
    const Currency one = Currency::fromCount(1);
    EXPECT_THROW(max + one, ArithmeticError);
    EXPECT_THROW(min - one, ArithmeticError);
    // The negation of INT64_MIN has no 64-bit count, so subtracting it from zero must raise as
    // well.
    EXPECT_THROW(Currency::fromCount(0) - min, ArithmeticError);
    // Evaluated from the left, the sum steps down from the limit and back, and so never leaves the
    // range.
    EXPECT_EQ((max - one + one), max);
    // The throw itself is checked above; this repeats it to read the message.
    try {
        max + one;
    } catch (const ArithmeticError& e) {
        EXPECT_STREQ(e.what(), "Invalid floating point operation");
    }
}

// Compared exactly: a literal such as 0.29 is the double nearest its decimal value, and one
// correctly rounded division of 2900 by 10000 gives the same double. A second rounding on the way
// could miss it by a bit. An integer variant is a plain number, so 7 stays 7.0.
TEST(CurrencyToDouble, IsTheCountOverTenThousandRoundedOnce) {
    EXPECT_EQ(Currency::fromCount(2900).toDouble(), 0.29);
    EXPECT_EQ(Currency::fromCount(-123456789).toDouble(), -12345.6789);
    EXPECT_EQ(toDouble(Variant(Currency::fromCount(1))), 0.0001);
    EXPECT_EQ(toDouble(Variant(std::int64_t{7})), 7.0);
    EXPECT_EQ(toDouble(Variant(2.5)), 2.5);
}

// The number becomes a count before the addition: 0.29 gives 2900, and 100000 + 2900 = 102900. The
// integer 3 counts as 30000. The result stays a currency, so 0.03125 added to zero shows the tie
// rounded to 312.
TEST(MixedSum, AddsTheNumberAtFourDecimalsInEitherOrder) {
    const Variant total(Currency::fromCount(100000));
    EXPECT_EQ(toCurrency(mixedSum(total, Variant(0.29))).count(), 102900);
    EXPECT_EQ(toCurrency(mixedSum(Variant(0.29), total)).count(), 102900);
    EXPECT_EQ(toCurrency(mixedSum(total, Variant(0.29))).text(), "10,29");
    EXPECT_EQ(toCurrency(mixedSum(total, Variant(std::int64_t{3}))).count(), 130000);
    EXPECT_EQ(mixedSum(total, Variant(0.03125)).kind(), Variant::Kind::Currency);
    EXPECT_EQ(toCurrency(mixedSum(Variant(Currency()), Variant(0.03125))).count(), 312);
}

// The sum without variants that the item walks use: the variants' sum, errors and all.
TEST(MixedSum, OfACurrencyAndADoubleIsTheVariantsSum) {
    struct Case {
        Currency total;
        double amount;
    };
    // INT64_MIN + 1 less one count lands exactly on the lower limit and is a valid sum; from
    // INT64_MIN the same step overflows. The last three rows fail while the amount is converted,
    // before anything is added.
    const Case cases[] = {
        {Currency::fromCount(100000), 0.29},
        {Currency(), 0.03125},
        {Currency::fromCount(-5), -0.00005},
        {Currency::fromCount(7), -0.0},
        {Currency::fromCount(INT64_MIN + 1), -0.0001},
        {Currency::fromCount(INT64_MAX), 1.0},
        {Currency::fromCount(INT64_MIN), -0.0001},
        {Currency(), 1e300},
        {Currency(), std::numeric_limits<double>::infinity()},
        {Currency(), std::numeric_limits<double>::quiet_NaN()},
    };
    // Turns a sum into its text, or into its error message with a prefix, so one comparison covers
    // both results and demands the same message when both sides fail.
    const auto outcome = [](auto sum) {
        try {
            return sum().text();
        } catch (const ArithmeticError& e) {
            return std::string("error: ") + e.what();
        }
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outcome([&] { return mixedSum(c.total, c.amount); }), outcome([&] {
                      return toCurrency(mixedSum(Variant(c.total), Variant(c.amount)));
                  }))
            << c.total.text() << " + " << c.amount;
    }
}

// A pair of operands and the error their sum must raise; what only names the row in a failure
// report.
struct FailureCase {
    const char* what;
    Variant a;
    Variant b;
    const char* message;
};

TEST(MixedSum, FailuresCarryTheirMessages) {
    const Variant total(Currency::fromCount(100000));
    // Null is refused on either side. A double too large to convert reports the conversion,
    // whereas 1.0 converts well and only its sum with the largest amount is out of range, which
    // gives the arithmetic message.
    const FailureCase cases[] = {
        {"null operand", total, Variant(),
         "Could not convert variant of type (Null) into type (Currency)"},
        {"null first", Variant(), total,
         "Could not convert variant of type (Null) into type (Currency)"},
        {"huge double", total, Variant(1e300),
         "Overflow while converting variant of type (Double) into type (Currency)"},
        {"infinite double", total, Variant(std::numeric_limits<double>::infinity()),
         "Overflow while converting variant of type (Double) into type (Currency)"},
        {"sum out of range", Variant(Currency::fromCount(INT64_MAX)), Variant(1.0),
         "Invalid floating point operation"},
    };
    for (const auto& c : cases) {
        try {
            toCurrency(mixedSum(c.a, c.b));
            ADD_FAILURE() << c.what;
        } catch (const ArithmeticError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
    }
    try {
        toDouble(Variant());
        ADD_FAILURE();
    } catch (const ArithmeticError& e) {
        EXPECT_STREQ(e.what(), "Could not convert variant of type (Null) into type (Double)");
    }
}

TEST(VariantText, ReadsAsAnAmountOrFailsWithTheConversionMessage) {
    // Spaces around the number are ignored, and both comma and point are read as the decimal sign:
    // "12,345" is 12.345, not twelve thousand.
    EXPECT_EQ(toCurrency(Variant(" 12,345 ")).count(), 123450);
    EXPECT_EQ(toCurrency(Variant("-0.00005")).count(), 0);
    // As text this is exactly 1.5 ten-thousandths, a tie that goes to 2, where the double 0.00015
    // gives 1. Likewise "0.00025" is 2.5 and goes down to 2.
    EXPECT_EQ(toCurrency(Variant("0.00015")).count(), 2);
    EXPECT_EQ(toCurrency(Variant("0.000151")).count(), 2);
    EXPECT_EQ(toCurrency(Variant("0.00025")).count(), 2);
    EXPECT_EQ(toCurrency(mixedSum(Variant(Currency::fromCount(1)), Variant("1"))).count(), 10001);
    // Empty text, a second comma, a lone sign and an exponent are not amounts. A number too large
    // for the count gets this same message, not the overflow one a double gets.
    for (const char* bad : {"", "abc", "1,2,3", "-", "1e5", "99999999999999999999"}) {
        try {
            toCurrency(Variant(bad));
            ADD_FAILURE() << bad;
        } catch (const ArithmeticError& e) {
            EXPECT_STREQ(e.what(),
                         "Could not convert variant of type (String) into type (Currency)");
        }
    }
}

}  // namespace
}  // namespace conferez
