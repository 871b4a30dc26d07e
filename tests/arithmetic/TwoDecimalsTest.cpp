#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <ostream>
#include <string>

#include "arithmetic/Currency.h"
#include "arithmetic/RoundingCore.h"
#include "arithmetic/TwoDecimals.h"
#include "arithmetic/Variant.h"

namespace conferez {
namespace {

struct AmountCase {
    double value;
    double expected;
};

std::ostream& operator<<(std::ostream& os, const AmountCase& c) {
    return os << std::setprecision(17) << c.value << " -> " << c.expected;
}

double rounded(double value) {
    const Variant v = Arredondamento(-2, value);
    EXPECT_EQ(v.kind(), Variant::Kind::Double);
    return v.dbl();
}

double truncated(double value) {
    const Variant v = Truncamento(-2, value);
    EXPECT_EQ(v.kind(), Variant::Kind::Double);
    return v.dbl();
}

// Bit for bit, with the sign of zero.
void expectSameDouble(double actual, double expected) {
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(std::signbit(actual), std::signbit(expected));
}

class ArredondamentoTest : public ::testing::TestWithParam<AmountCase> {};

TEST_P(ArredondamentoTest, RoundsAsThePrinter) {
    expectSameDouble(rounded(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    TwoDecimals, ArredondamentoTest,
    ::testing::Values(
        AmountCase{0.125, 0.12},          // exact half, even 2 stays
        AmountCase{0.135, 0.14},          // half after an odd 3
        AmountCase{2.665, 2.66},          // just above the half, seen as a half; 6 even
        AmountCase{2.675, 2.68},          // just below the half, seen as a half; 7 odd
        AmountCase{1.005, 1.00},          // just below, seen as a half; 0 even
        AmountCase{0.285, 0.28},          // the same, 8 even
        AmountCase{12.3451, 12.35},       // dropped 51
        AmountCase{12.34505, 12.35},      // a five and 0.05 of its unit: above the tolerance
        AmountCase{1.0050001, 1.01},      // a five and 0.0001 of its unit
        AmountCase{1.0050000001, 1.00},   // a five and 0.0000001: within the tolerance
        AmountCase{0.995, 1.00},          // carry into the units
        AmountCase{9.995, 10.00},         // carry into the tens
        AmountCase{0.005, 0.00},          // half, 0 even
        AmountCase{0.015, 0.02},          // half, 1 odd
        AmountCase{97506.995, 97507.00},  // 4.7e-12 below the half: absorbed by nine decimals
        AmountCase{91547.415, 91547.41},  // 6.4e-12 below the half: not absorbed
        AmountCase{12345678.915, 12345678.91}, AmountCase{-2.675, -2.68}, AmountCase{-0.125, -0.12},
        AmountCase{0.0, 0.0}, AmountCase{-0.0, 0.0},  // negative zero is not negative
        AmountCase{123.0, 123.0}, AmountCase{0.00001, 0.0}, AmountCase{99.994999, 99.99},
        AmountCase{1e15 + 0.5, 1e15 + 0.5},  // no decimals beyond the two left to round
        AmountCase{922337203685477580.0, 922337203685477580.0}));

TEST(RoundingCore, DigitCountMagnitudeIsTheNumberOfDecimals) {
    EXPECT_EQ(roundToDecimals(2.675, 2, 0.00001), 2.68);
    EXPECT_EQ(roundToDecimals(2.675, -2, 0.00001), 2.68);
    EXPECT_EQ(roundToDecimals(2.5, 0, 0.00001), 2.0);
    EXPECT_EQ(roundToDecimals(3.5, 0, 0.00001), 4.0);
    EXPECT_EQ(roundToDecimals(1.2345, -3, 0.00001), 1.234);
    EXPECT_EQ(roundToDecimals(1.2355, -3, 0.00001), 1.236);
    EXPECT_EQ(roundToDecimals(7.0, -1, 0.00001), 7.0);
    // The tolerance decides what follows an exact five after an even digit.
    EXPECT_EQ(roundToDecimals(12.34505, -2, 0.1), 12.34);
    EXPECT_EQ(roundToDecimals(12.34505, -2, 0.01), 12.35);
}

// The same steps with every intermediate in plain doubles: what a careless port would compute.
double roundInDoublesOnly(double value) {
    const double t = std::fabs(value) / 10.0;
    const auto w = static_cast<std::int64_t>(t);
    const double s = ((t - static_cast<double>(w)) * 10.0) * 100.0;
    const double unit = 1.0 / 1e9;
    const double r = static_cast<double>(static_cast<std::int64_t>(s / unit + 0.5)) * unit;
    auto k = static_cast<std::int64_t>(r);
    const auto c = static_cast<std::int64_t>((r - static_cast<double>(k)) * 100.0);
    if (c > 50 || (c == 50 && k % 2 != 0)) {
        ++k;
    } else if (c == 50) {
        const double shifted = r * 10.0;
        if (shifted - std::trunc(shifted) > 0.00001) {
            ++k;
        }
    }
    const double result = static_cast<double>(w * 10) + static_cast<double>(k) / 100.0;
    return value < 0 ? -result : result;
}

TEST(ArredondamentoTest, ExtendedPrecisionIsReallyUsed) {
    EXPECT_EQ(roundInDoublesOnly(97506.995), 97506.99);
    EXPECT_EQ(rounded(97506.995), 97507.0);
    // The double-only copy agrees where precision does not matter, so it is a fair comparison.
    EXPECT_EQ(roundInDoublesOnly(2.675), 2.68);
    EXPECT_EQ(roundInDoublesOnly(0.125), 0.12);
}

class TruncamentoTest : public ::testing::TestWithParam<AmountCase> {};

TEST_P(TruncamentoTest, CutsTheDecimalText) {
    expectSameDouble(truncated(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    TwoDecimals, TruncamentoTest,
    ::testing::Values(
        AmountCase{0.29, 0.29},                // truncating the binary value would give 0.28
        AmountCase{0.2899999999999999, 0.29},  // the 16th digit rounds the text up
        AmountCase{0.289999999999999, 0.28}, AmountCase{0.1 + 0.2, 0.3}, AmountCase{2.675, 2.67},
        AmountCase{-2.675, -2.67}, AmountCase{1.9999999, 1.99}, AmountCase{0.5, 0.5},
        AmountCase{123.0, 123.0}, AmountCase{0.0, 0.0}, AmountCase{-0.0, 0.0},  // its text is "0"
        AmountCase{12345678.915, 12345678.91}, AmountCase{0.0001, 0.0}, AmountCase{-0.001, -0.0},
        // Exponent-form texts: tiny amounts give the zero of their sign...
        AmountCase{0.00009, 0.0}, AmountCase{-0.000015, -0.0}, AmountCase{5e-324, 0.0},
        AmountCase{-1e-300, -0.0},
        // ...huge ones their 15-digit value.
        AmountCase{1e15, 1e15}, AmountCase{999999999999999.9, 1e15},
        AmountCase{123456789012345678.0, 123456789012346000.0}, AmountCase{-1.5e300, -1.5e300},
        AmountCase{1.7976931348623e308, 1.7976931348623e308},
        // 15 digits round the largest doubles up beyond the double range: the
        // value itself, never infinity.
        AmountCase{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()},
        AmountCase{-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()}));

TEST(TruncamentoTest, KeepsAsManyDecimalsAsTheDigitCountSays) {
    EXPECT_EQ(Truncamento(3, 2.6759).dbl(), 2.675);
    EXPECT_EQ(Truncamento(0, -2.675).dbl(), -2.0);
    EXPECT_TRUE(std::signbit(Truncamento(0, -0.5).dbl()));
    EXPECT_EQ(Truncamento(-6, 0.0000123456).dbl(), 0.000012);
    EXPECT_EQ(Truncamento(-5, 1.5e-5).dbl(), 0.00001);
    EXPECT_EQ(Truncamento(-4, 0.00009).dbl(), 0.0);
}

TEST(TwoDecimals, ResultsAddToTheCentsThePrinterPrints) {
    const Variant total(Currency::fromCount(100000));
    EXPECT_EQ(toCurrency(mixedSum(total, Arredondamento(-2, 2.675))).count(), 126800);
    EXPECT_EQ(toCurrency(mixedSum(total, Truncamento(-2, 0.29))).count(), 102900);
}

struct FailureCase {
    const char* what;
    bool rounding;
    double value;
    const char* message;
};

TEST(TwoDecimals, InnerErrorsAreWrappedWithThePrefixAndACarriageReturn) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const FailureCase cases[] = {
        {"rounding NaN", true, kNaN, "TCalculo.Arredondamento: \rInvalid floating point operation"},
        {"rounding infinity", true, kInf,
         "TCalculo.Arredondamento: \rInvalid floating point operation"},
        {"rounding -infinity", true, -kInf,
         "TCalculo.Arredondamento: \rInvalid floating point operation"},
        {"rounding 10 x 2^63", true, 10 * 9223372036854775808.0,
         "TCalculo.Arredondamento: \rInvalid floating point operation"},
        {"rounding 2^63", true, 9223372036854775808.0,
         "TCalculo.Arredondamento: \rInvalid floating point operation"},
        {"rounding -5 x 2^63", true, -5 * 9223372036854775808.0,
         "TCalculo.Arredondamento: \rInvalid floating point operation"},
        {"rounding 1e300", true, 1e300,
         "TCalculo.Arredondamento: \rInvalid floating point operation"},
        {"truncating NaN", false, kNaN, "TCalculo.Truncamento: \rInvalid floating point operation"},
        {"truncating infinity", false, kInf,
         "TCalculo.Truncamento: \rInvalid floating point operation"},
    };
    for (const auto& c : cases) {
        try {
            if (c.rounding) {
                Arredondamento(-2, c.value);
            } else {
                Truncamento(-2, c.value);
            }
            ADD_FAILURE() << c.what << " did not fail";
        } catch (const ArithmeticError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
    }
}

TEST(ArredondamentoTest, TheLargestAcceptedMagnitudeStillRounds) {
    const double largest = std::nextafter(9223372036854775808.0, 0.0);
    EXPECT_EQ(rounded(largest), largest);
    EXPECT_EQ(rounded(-largest), -largest);
}

TEST(RoundingCore, ADigitCountTooLargeForTheValueIsAnErrorNotANumber) {
    // With 18 decimals the kept count of 9.5 leaves the 64-bit range.
    try {
        roundToDecimals(9.5, -18, 0.00001);
        ADD_FAILURE();
    } catch (const ArithmeticError& e) {
        EXPECT_STREQ(e.what(), "Invalid floating point operation");
    }
}

}  // namespace
}  // namespace conferez
