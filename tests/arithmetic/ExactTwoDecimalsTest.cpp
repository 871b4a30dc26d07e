// The exact integer path of the two-decimal operations: the finite fact its argument rests on,
// what it takes and what it leaves to the 80-bit path, and its agreement with the 80-bit path bit
// for bit over strided amounts and over products of quantities and unit prices. The full sweep
// is bench/ExhaustiveTwoDecimals.cpp (scripts/bench-arithmetic.sh).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <random>

#include "TwoDecimalsAgreement.h"
#include "arithmetic/ExactTwoDecimals.h"
#include "arithmetic/RoundingCore.h"
#include "arithmetic/TwoDecimals.h"

namespace conferez {
namespace {

// The step of the argument that is checked rather than bounded: for every kept count below 1000
// and every nine-decimal count within 100 of its half, the remainder that the rounding core
// rebuilds from that count (the count times the double nearest to 10^-9, in extended, stored as
// a double) has the dropped digits 49 below the half, and 50 followed by no more than the
// tolerance from the half up.
TEST(ExactTwoDecimals, RemainderRoundingNearAHalf) {
    const double unit = static_cast<double>(1.0L / 1000000000.0L);
    int wrong = 0;
    for (std::int64_t kept = 0; kept < 1000; ++kept) {
        for (std::int64_t j = -100; j <= 100; ++j) {
            const std::int64_t count = kept * 1000000000 + 500000000 + j;
            const double r = static_cast<double>(static_cast<long double>(count) * unit);
            const auto k = static_cast<std::int64_t>(r);
            const auto dropped = static_cast<std::int64_t>((static_cast<long double>(r) - k) * 100);
            const long double shifted = static_cast<long double>(r) * 10;
            const double afterFive = static_cast<double>(shifted - std::truncl(shifted));
            const bool holds =
                k == kept &&
                (j < 0 ? dropped == 49 : dropped == 50 && afterFive <= kRoundingTolerance);
            if (!holds && ++wrong <= 10) {
                ADD_FAILURE() << "kept " << kept << ", " << j
                              << " from the half: " << std::setprecision(17) << r;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

struct Case {
    double value;
    bool rounding;  // else truncation
    bool taken;     // by the integer path
    double result;  // when taken
};

class ExactTwoDecimalsCase : public testing::TestWithParam<Case> {};

TEST_P(ExactTwoDecimalsCase, TakesOrLeavesTheValue) {
    const Case c = GetParam();
    double result = 12345;
    const bool taken = c.rounding ? roundTwoDecimalsExactly(c.value, result)
                                  : truncateTwoDecimalsExactly(c.value, result);
    ASSERT_EQ(taken, c.taken);
    if (taken) {
        EXPECT_TRUE(agreement::sameBits(result, c.result)) << std::setprecision(17) << result;
        const double extended =
            c.rounding ? roundThroughExtended(c.value, -2) : truncateThroughText(c.value, -2);
        EXPECT_TRUE(agreement::sameBits(result, extended)) << std::setprecision(17) << extended;
    }
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Rounding, ExactTwoDecimalsCase,
    testing::Values(Case{0.125, true, true, 0.12}, Case{0.135, true, true, 0.14},
                    Case{2.665, true, true, 2.66}, Case{2.675, true, true, 2.68},
                    Case{-2.675, true, true, -2.68}, Case{1.005, true, true, 1.0},
                    Case{9.995, true, true, 10.0}, Case{12.3451, true, true, 12.35},
                    Case{12.34505, true, true, 12.35},
                    // Below the half by more than the nine decimals absorb: down.
                    Case{91547.415, true, true, 91547.41},
                    Case{12345678.915, true, true, 12345678.91},
                    // Too close to the edge of that absorption to decide cheaply.
                    Case{97506.995, true, false, 0}, Case{-0.0, true, true, 0.0},
                    Case{-0.001, true, true, -0.0},
                    // Seven decimals, from 2^24 on, tiny, not finite: the 80-bit path.
                    Case{1.0050001, true, false, 0}, Case{16777216.0, true, false, 0},
                    Case{16777215.99, true, true, 16777215.99}, Case{1e-7, true, false, 0},
                    Case{kNaN, true, false, 0}, Case{-kInfinity, true, false, 0}));

INSTANTIATE_TEST_SUITE_P(
    Truncation, ExactTwoDecimalsCase,
    testing::Values(Case{0.29, false, true, 0.29}, Case{0.1 + 0.2, false, true, 0.3},
                    Case{0.2899999999999999, false, true, 0.29}, Case{2.675, false, true, 2.67},
                    Case{-2.675, false, true, -2.67}, Case{12345678.915, false, true, 12345678.91},
                    Case{0.5, false, true, 0.5}, Case{-0.0, false, true, 0.0},
                    Case{-0.00005, false, true, -0.0},
                    // The text shows more than six decimals: the 80-bit path.
                    Case{0.289999999999999, false, false, 0}, Case{1.9999999, false, false, 0},
                    Case{16777216.0, false, false, 0}, Case{kNaN, false, false, 0}));

struct Stride {
    int decimals;
    std::uint64_t first;
    std::uint64_t limit;
    std::uint64_t step;
    std::uint64_t takenPerMille;  // at least this share goes the integer way
};

class ExactTwoDecimalsStride : public testing::TestWithParam<Stride> {};

// A sample of the exhaustive sweep that runs in seconds: every amount count / 10^decimals at
// the given stride, both signs, both modes. The integer path declines only halves that lie too
// close to the edge of what the nine-decimal rounding absorbs (a few in a hundred near 10^6).
TEST_P(ExactTwoDecimalsStride, AgreesWithTheExtendedPath) {
    const Stride s = GetParam();
    agreement::Tally tally;
    agreement::checkAmounts(s.decimals, s.first, s.limit, s.step, tally);
    for (int i = 0; i < tally.kept; ++i) {
        const auto& d = tally.first[i];
        ADD_FAILURE() << std::setprecision(17) << (d.rounding ? "rounding " : "truncation ")
                      << d.value << ": " << d.exact << ", the 80-bit path " << d.extended;
    }
    EXPECT_EQ(tally.disagreements, 0u);
    EXPECT_GE(tally.exactPath * 1000, tally.checked * s.takenPerMille);
}

INSTANTIATE_TEST_SUITE_P(
    Amounts, ExactTwoDecimalsStride,
    testing::Values(Stride{3, 0, 1000000000, 1009, 995},       // up to 3 decimals below 10^6
                    Stride{3, 5, 1000000000, 10 * 1013, 950},  // halves among them
                    Stride{4, 0, 100000000, 101, 999},         // up to 4 decimals below 10^4
                    Stride{4, 50, 100000000, 100 * 103, 999},  // halves among them
                    Stride{2, 0, 1677721600, 1511, 999},       // cents up to 2^24
                    Stride{6, 0, 16777216000000, 16777213, 999}));

// Amounts as sales systems store them: a quantity with up to three decimals times a unit price
// with two or three, and sums of a few such amounts, each computed in doubles.
TEST(ExactTwoDecimals, ProductsAndSumsAgreeWithTheExtendedPath) {
    std::mt19937_64 random(2512);
    agreement::Tally tally;
    for (int i = 0; i < 300000; ++i) {
        const double quantity = static_cast<double>(random() % 100000) / 1000.0;
        const double price =
            static_cast<double>(random() % 10000000) / (random() % 2 ? 100.0 : 1000.0);
        const double amount = quantity * price;
        agreement::check(amount, tally);
        agreement::check(-amount, tally);
        agreement::check(amount + static_cast<double>(random() % 100000) / 100.0, tally);
    }
    EXPECT_EQ(tally.disagreements, 0u);
    for (int i = 0; i < tally.kept; ++i) {
        ADD_FAILURE() << std::setprecision(17) << tally.first[i].value;
    }
    // Most products keep their decimals within what the integer path takes.
    EXPECT_GE(tally.exactPath * 10, tally.checked * 9);
}

}  // namespace
}  // namespace conferez
