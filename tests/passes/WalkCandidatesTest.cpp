#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CorrectionFixture.h"
#include "passes/WalkCandidates.h"

namespace conferez::testing {
namespace {

using correction::CandidateKeeper;
using correction::compareDecimalTexts;
using correction::WalkKey;

struct CompareCase {
    const char* a;
    const char* b;
    int order;
};

class DecimalTexts : public ::testing::TestWithParam<CompareCase> {};

TEST_P(DecimalTexts, CompareAsNumbers) {
    EXPECT_EQ(compareDecimalTexts(GetParam().a, GetParam().b), GetParam().order)
        << GetParam().a << " " << GetParam().b;
    EXPECT_EQ(compareDecimalTexts(GetParam().b, GetParam().a), -GetParam().order);
}

INSTANTIATE_TEST_SUITE_P(
    WalkCandidates, DecimalTexts,
    ::testing::Values(CompareCase{"1.000", "1", 0}, CompareCase{"2", "10", -1},
                      CompareCase{"1.5", "1.25", 1}, CompareCase{"0.999", "1.000", -1},
                      CompareCase{"-2.5", "-2.25", -1}, CompareCase{"-0.000", "0", 0},
                      CompareCase{"007.10", "7.1", 0}, CompareCase{"-1", "1", -1},
                      CompareCase{"123456789012345678901.5", "123456789012345678901.49", 1}));

WalkKey keyOf(const char* qtde, std::int64_t idMovimentacao, std::optional<std::int64_t> idItem,
              std::size_t arrival) {
    WalkKey key;
    key.qtde = qtde;
    key.idMovimentacao = idMovimentacao;
    key.idItem = idItem;
    key.arrival = arrival;
    return key;
}

// Offered out of order, the keeper keeps each total's first rows in the walk's order: quantity,
// then idMovimentacao, then idItem (a null first), then arrival.
TEST(WalkCandidates, KeepEachTotalsFirstRowsInTheWalksOrder) {
    CandidateKeeper keeper(2);
    const unsigned net = 1u << kNetSale, discounts = 1u << kDiscounts;
    keeper.offer(net, keyOf("3", 1, 1, 0));
    keeper.offer(net | discounts, keyOf("1", 9, 5, 1));
    keeper.offer(net, keyOf("1", 9, std::nullopt, 2));
    keeper.offer(discounts, keyOf("2.5", 4, 1, 3));
    keeper.offer(net, keyOf("1.000", 2, 7, 4));
    const auto kept = keeper.kept();
    using Key = std::pair<std::int64_t, std::optional<std::int64_t>>;
    EXPECT_EQ(kept, (std::map<Key, unsigned>{{Key{2, 7}, net},
                                             {Key{9, std::nullopt}, net},
                                             {Key{9, 5}, discounts},
                                             {Key{4, 1}, discounts}}));
    EXPECT_TRUE(keeper.more()[kNetSale]);
    EXPECT_FALSE(keeper.more()[kDiscounts]);
    EXPECT_EQ(keeper.movements(), (std::vector<std::int64_t>{2, 4, 9}));
}

// The quantity orders the rows as its column does: a DECIMAL and a DOUBLE as numbers, a text
// column as text, which the server alone can tell (then it sends the day in the walk's order).
struct OrderCase {
    const char* name;
    const char* qtdeType;
    std::vector<std::string> quantities;  // in the order the rows are added
    std::size_t taker;                    // the row that takes the net sale
};

class WalkOrder : public CorrectionFixture, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(WalkOrder, IsTheServersWhateverTheQuantitysType) {
    database.exec(std::string("ALTER TABLE itens MODIFY qtde ") + GetParam().qtdeType + " NULL");
    std::vector<int> ids;
    for (const std::string& q : GetParam().quantities)
        ids.push_back(addItem(movement(), {.qtde = "'" + q + "'", .valUn = "10"}));
    setDifferences({.VendaLiquida = "0.5"});
    const auto made = corrigir();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].idItem, std::to_string(ids.at(GetParam().taker)));
}

INSTANTIATE_TEST_SUITE_P(
    CorrectionPass, WalkOrder,
    ::testing::Values(OrderCase{"Decimal", "DECIMAL(15,3)", {"2", "1.5", "10"}, 1},
                      OrderCase{"Double", "DOUBLE", {"1.5", "1.25", "10"}, 1},
                      OrderCase{"Text", "VARCHAR(10)", {"2", "10", "3"}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace conferez::testing
