/*
 * Feeds lists of coupon counters to a MissingCouponScan, in order, and checks both the messages it
 * sends to a RecordingWindow and the copies it puts in kept. Each GapCase is one run with a new
 * scan, so no counter carries over between cases. The expected messages are rebuilt from the
 * reported numbers, which keeps the wording in one place.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "RecordingWindow.h"
#include "passes/MissingCoupons.h"

namespace conferez::testing {
namespace {

struct GapCase {
    const char* name;
    bool flag;
    std::vector<std::int32_t> counters;
    std::vector<int> reported;  // the numbers the messages name, in order
};
void PrintTo(const GapCase& c, std::ostream* os) {
    *os << c.name;
}

class MissingCouponScanTest : public ::testing::TestWithParam<GapCase> {};

TEST_P(MissingCouponScanTest, NamesTheFirstMissingNumberOfEveryGap) {
    const GapCase& c = GetParam();
    RecordingWindow window;
    std::vector<std::string> kept;
    MissingCouponScan scan(window, c.flag, kItemScanPrefix, kept);
    for (std::int32_t counter : c.counters) scan.check(counter);

    std::vector<std::string> expected;
    for (int n : c.reported) {
        expected.push_back("Os itens ou o Cupom CCF :" + std::to_string(n) + " Está faltando.");
    }
    EXPECT_EQ(window.messages, expected);
    EXPECT_EQ(kept, expected);
}

// A gap is named by its first missing number: 6 to 8 gives 7, and 8 to 12 gives 9 with 10 and 11
// left unnamed. -2147483647 - 1 spells the smallest 32-bit value, whose digits do not fit an int
// as a positive literal.
INSTANTIATE_TEST_SUITE_P(
    Gaps, MissingCouponScanTest,
    ::testing::Values(
        GapCase{"FlagClear", false, {5, 5, 6, 8, 8, 12}, {}},
        GapCase{"ItemsOfCouponsWithGaps", true, {5, 5, 6, 8, 8, 12}, {7, 9}},
        GapCase{"OneMessagePerGapEvenWhenWide", true, {10, 14}, {11}},
        GapCase{"FirstRowNeverReports", true, {10, 11, 12}, {}}, GapCase{"NoRows", true, {}, {}},
        GapCase{"ZeroCounterStartsNoGap", true, {0, 5, 6}, {}},
        GapCase{"RowAfterZeroOrBelowNeverReports", true, {3, -1, 5, 0, 9}, {}},
        GapCase{"GapAfterNegativeStart", true, {-4, 2, 4}, {3}},
        GapCase{"DescendingCounterIsNoGap", true, {9, 3, 4}, {}},
        GapCase{"ExtremeCountersDoNotOverflow", true, {2147483647, -2147483647 - 1, 1, 3}, {2}},
        GapCase{"GapBelowLargestCounter", true, {2147483645, 2147483647}, {2147483646}}),
    [](const ::testing::TestParamInfo<GapCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace conferez::testing
