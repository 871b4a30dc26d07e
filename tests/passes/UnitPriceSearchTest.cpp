#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "passes/UnitPriceSearch.h"

namespace conferez::correction {
namespace {

Currency amount(const std::string& text) {
    const std::optional<ExactDecimal> d = parseExactDecimal(text);
    EXPECT_TRUE(d && d->scale <= 4) << text;
    std::int64_t count = d->units;
    for (int s = d->scale; s < 4; ++s) count *= 10;
    return Currency::fromCount(count);
}

struct ParseCase {
    const char* text;
    std::optional<ExactDecimal> parsed;
};

class ParseExactDecimal : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseExactDecimal, ReadsTheServersNumberTexts) {
    EXPECT_EQ(parseExactDecimal(GetParam().text), GetParam().parsed) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    UnitPriceSearch, ParseExactDecimal,
    ::testing::Values(ParseCase{"-12.3400", ExactDecimal{-123400, 4}},
                      ParseCase{"5", ExactDecimal{5, 0}}, ParseCase{".5", ExactDecimal{5, 1}},
                      ParseCase{"+2.5", ExactDecimal{25, 1}},
                      // A double's shortest text: the decimals past the ninth are dropped.
                      ParseCase{"0.30000000000000004", ExactDecimal{300000000, 9}},
                      ParseCase{"", std::nullopt}, ParseCase{"-", std::nullopt},
                      ParseCase{"1.2.3", std::nullopt}, ParseCase{"1e5", std::nullopt},
                      ParseCase{"99999999999999999999", std::nullopt}));

struct SearchCase {
    const char* name;
    const char* valUn;
    const char* qtde;
    const char* difference;
    int scale;
    std::vector<const char*> first;  // the first prices tried, in order
};

class UnitPriceCandidates : public ::testing::TestWithParam<SearchCase> {};

TEST_P(UnitPriceCandidates, TryTheNearestPriceFirstAndTheOldPriceBreaksTies) {
    const SearchCase& c = GetParam();
    const std::vector<Currency> prices = unitPriceCandidates(
        *parseExactDecimal(c.valUn), *parseExactDecimal(c.qtde), amount(c.difference), c.scale);
    ASSERT_GE(prices.size(), c.first.size());
    for (std::size_t n = 0; n < c.first.size(); ++n) EXPECT_EQ(prices[n], amount(c.first[n])) << n;
}

INSTANTIATE_TEST_SUITE_P(
    UnitPriceSearch, UnitPriceCandidates,
    ::testing::Values(
        SearchCase{"ExactAtTheScale", "10", "2", "1", 2, {"10.5", "10.49", "10.51"}},
        // 10 + 0,01 / 2 = 10,005, as near to 10,00 as to 10,01: the old price's side first.
        SearchCase{"HalfwayTakesTheOldPricesSide", "10", "2", "0.01", 2, {"10", "10.01", "9.99"}},
        SearchCase{
            "HalfwayBelowTakesTheOldPricesSide", "10", "2", "-0.01", 2, {"10", "9.99", "10.01"}},
        SearchCase{"ThreeDecimals", "10", "3", "0.01", 3, {"10.003", "10.004", "10.002"}},
        SearchCase{"WeighedQuantity", "18.8", "0.5", "0.01", 3, {"18.82", "18.819", "18.821"}},
        // Zero and below are tried too: the correction takes none of them.
        SearchCase{"DownToZero", "2", "1", "-2", 3, {"0", "0.001", "-0.001"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnitPriceSearch, HoldsEveryPriceWithinACentOverTheQuantity) {
    // Quantity 1, three decimals: every price from 10,01 - 0,011 to 10,01 + 0,012 at least.
    const std::vector<Currency> prices =
        unitPriceCandidates(*parseExactDecimal("10"), *parseExactDecimal("1"), amount("0.01"), 3);
    for (const char* price : {"9.999", "10", "10.005", "10.019", "10.02", "10.021"})
        EXPECT_NE(std::find(prices.begin(), prices.end(), amount(price)), prices.end()) << price;
}

TEST(UnitPriceSearch, NumbersBeyondItsReachGiveNoPrice) {
    EXPECT_TRUE(unitPriceCandidates({std::numeric_limits<std::int64_t>::max() / 10, 0}, {1, 0},
                                    Currency::fromCount(100), 3)
                    .empty());
    EXPECT_TRUE(unitPriceCandidates({10, 0}, {0, 0}, Currency::fromCount(100), 3).empty());
}

}  // namespace
}  // namespace conferez::correction
