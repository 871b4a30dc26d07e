#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "CorrectionFixture.h"

// One "Corrigir" makes the four corrected totals agree wherever a row can take each difference,
// and says which stay different, by how much and why, where none can; the dry run decides the
// same rows, values and remainders as the run.
namespace conferez::testing {
namespace {

// A row of the day, in the walk's order (quantity, then key).
struct DayRow {
    std::string qtde;
    std::string valUn;
    std::string valAcrecimo = "0";
    std::string valDesconto = "0";
    Text cancelado = "N";
};

struct Written {
    std::size_t row;
    std::string column;
    std::string value;  // as the server gives the column back
};

struct Remainder {
    PairIndex pair;
    std::string difference;
    const char* reason;
};

struct ConvergenceCase {
    const char* name;
    const char* valUnType;  // the unit price column's type
    IatMode iat;
    std::vector<DayRow> rows;
    Differences differences;
    std::vector<Written> written;
    std::vector<Remainder> unresolved;
    const char* engine = "InnoDB";
};

class Convergence : public CorrectionFixture,
                    public ::testing::WithParamInterface<ConvergenceCase> {};

TEST_P(Convergence, OneCorrigirLeavesOnlyWhatNoRowCanTakeAndSaysWhy) {
    const ConvergenceCase& c = GetParam();
    database.exec(std::string("ALTER TABLE itens MODIFY valUn ") + c.valUnType + " NULL");
    if (std::string(c.engine) != "InnoDB") {
        for (const char* table : {"itens", "movimentacao", "reducoes", "totalizadores"})
            database.exec(std::string("ALTER TABLE ") + table + " ENGINE=" + c.engine);
    }
    std::vector<int> ids;
    int m = 0;
    for (const DayRow& r : c.rows) {
        // A movement of its own for each row, as far as the reduction's nine coupons go.
        if (ids.size() < 9)
            m = movement();
        ids.push_back(addItem(m, {.qtde = r.qtde,
                                  .valUn = r.valUn,
                                  .valAcrecimo = r.valAcrecimo,
                                  .valDesconto = r.valDesconto,
                                  .cancelado = r.cancelado}));
    }
    window.screen.iatMode = c.iat;
    setDifferences(c.differences);

    const Snapshot before = snapshot();
    CorrectionOptions dryRun;
    dryRun.dryRun = true;
    const CorrectionResult dry = runCorrection(window, objects, state, dryRun);
    ASSERT_FALSE(dry.error);
    expectOnlyChanges(before, snapshot(), {});

    const CorrectionResult run = runCorrection(window, objects, state);
    ASSERT_FALSE(run.error);
    EXPECT_EQ(run.changes, dry.changes);
    EXPECT_EQ(run.unresolved, dry.unresolved);

    std::vector<Change> changes;
    for (const Written& w : c.written)
        changes.push_back({"itens", ids.at(w.row), w.column, w.value});
    expectOnlyChanges(before, snapshot(), changes);

    // What the pass said would stay different is exactly what the closing verification shows.
    Row expected{"0", "0", "0", "0", "0"};
    std::vector<std::pair<PairIndex, std::string>> reasons, said;
    for (const Remainder& r : c.unresolved) {
        expected[r.pair] = money(r.difference).text();
        reasons.emplace_back(r.pair, r.reason);
    }
    EXPECT_EQ(differenceTexts(), expected);
    for (const UnresolvedTotal& u : run.unresolved) {
        said.emplace_back(u.pair, unresolvedReasonName(u.pair, u.reason));
        EXPECT_EQ(u.difference.text(), expected[u.pair]) << kPairs[u.pair].caption;
    }
    EXPECT_EQ(said, reasons);
}

// The gross sale, never corrected, follows the totals the printer derives it from: left as they
// are left.
Remainder kGross(const char* difference) {
    return {kGrossSale, difference, "gross-not-corrected"};
}

// `n` rows of quantity 2 and a price of two decimals, none of which a difference of an odd cent
// can move exactly, then `last`.
std::vector<DayRow> rowsOfTwoThen(std::size_t n, DayRow last) {
    std::vector<DayRow> rows(n, DayRow{"2", "10.00"});
    rows.push_back(std::move(last));
    return rows;
}

constexpr IatMode R = IatMode::Rounding;
constexpr IatMode T = IatMode::Truncation;

INSTANTIATE_TEST_SUITE_P(
    CorrectionPass, Convergence,
    ::testing::Values(
        // The till kept the price after the discount: the discount total is short and the net
        // sale agrees. The discount's store moves the net sale, which the unit price brings back.
        ConvergenceCase{"NetAgreesDiscountShort",
                        "DECIMAL(15,4)",
                        R,
                        {{"1", "10", "0", "1"}},
                        {.descontos = "1"},
                        {{0, "valDesconto", "2.0000"}, {0, "valUn", "11.0000"}},
                        {}},
        ConvergenceCase{"NetAgreesDiscountShortTruncated",
                        "DECIMAL(15,4)",
                        T,
                        {{"1", "10", "0", "1"}},
                        {.descontos = "1"},
                        {{0, "valDesconto", "2.0000"}, {0, "valUn", "11.0000"}},
                        {}},
        ConvergenceCase{"NetAgreesIncreaseShort",
                        "DECIMAL(15,4)",
                        R,
                        {{"1", "10", "1", "0"}},
                        {.acrescimos = "1"},
                        {{0, "valAcrecimo", "2.0000"}, {0, "valUn", "9.0000"}},
                        {}},
        ConvergenceCase{"NetAgreesIncreaseShortOnMyIsam",
                        "DECIMAL(15,4)",
                        T,
                        {{"1", "10", "1", "0"}},
                        {.acrescimos = "1"},
                        {{0, "valAcrecimo", "2.0000"}, {0, "valUn", "9.0000"}},
                        {},
                        "MyISAM"},
        // The difference over the quantity is a price of the column's scale.
        ConvergenceCase{"QuantityTwoScaleTwoDividesExactly",
                        "DECIMAL(15,2)",
                        R,
                        {{"2", "10.00"}},
                        {.VendaLiquida = "1"},
                        {{0, "valUn", "10.50"}},
                        {}},
        ConvergenceCase{"QuantityTwoScaleThreeDividesExactly",
                        "DECIMAL(15,3)",
                        T,
                        {{"2", "10.000"}},
                        {.VendaLiquida = "0.01"},
                        {{0, "valUn", "10.005"}},
                        {}},
        // 0,01 over 3 is no price of three decimals: 3 x 10,003 = 30,009 rounds to 30,01, but
        // truncates to 30,00, where 10,004 (30,012) gives 30,01.
        ConvergenceCase{"QuantityThreeTheSearchFindsRounded",
                        "DECIMAL(15,3)",
                        R,
                        {{"3", "10.000"}},
                        {.VendaLiquida = "0.01"},
                        {{0, "valUn", "10.003"}},
                        {}},
        ConvergenceCase{"QuantityThreeTheSearchFindsTruncated",
                        "DECIMAL(15,3)",
                        T,
                        {{"3", "10.000"}},
                        {.VendaLiquida = "0.01"},
                        {{0, "valUn", "10.004"}},
                        {}},
        ConvergenceCase{"QuantityThreeTheSearchFindsOnMyIsam",
                        "DECIMAL(15,3)",
                        T,
                        {{"3", "10.000"}},
                        {.VendaLiquida = "0.01"},
                        {{0, "valUn", "10.004"}},
                        {},
                        "MyISAM"},
        // No price of two decimals moves 2 x valUn by 0,05: the next row, of quantity 5, takes it.
        ConvergenceCase{"NoPriceOfTheScaleSoTheNextRowTakesIt",
                        "DECIMAL(15,2)",
                        R,
                        {{"2", "10.00"}, {"5", "3.00"}},
                        {.VendaLiquida = "0.05"},
                        {{1, "valUn", "3.01"}},
                        {}},
        ConvergenceCase{"NoPriceOfTheScaleSoTheNextRowTakesItTruncated",
                        "DECIMAL(15,2)",
                        T,
                        {{"2", "10.00"}, {"5", "3.00"}},
                        {.VendaLiquida = "0.05"},
                        {{1, "valUn", "3.01"}},
                        {}},
        // More rows refuse the difference than the walk keeps at first: the day is read again,
        // keeping more, and the walk goes on to the row that takes it.
        ConvergenceCase{"ManyRowsRefuseBeforeOneTakesIt",
                        "DECIMAL(15,2)",
                        R,
                        rowsOfTwoThen(40, {"5", "3.00"}),
                        {.VendaLiquida = "0.05"},
                        {{40, "valUn", "3.01"}},
                        {}},
        ConvergenceCase{"NoRowCanTakeIt",
                        "DECIMAL(15,2)",
                        R,
                        {{"2", "10.00"}},
                        {.VendaLiquida = "0.01"},
                        {},
                        {kGross("0.01"), {kNetSale, "0.01", "no-unit-price"}}},
        ConvergenceCase{"NoRowCanTakeItTruncated",
                        "DECIMAL(15,2)",
                        T,
                        {{"2", "10.00"}, {"0.5", "3.00"}},
                        {.cancelamentos = "0.01"},
                        {},
                        {kGross("0.01"), {kCancellations, "0.01", "no-cancelled-item"}}},
        // 2,675 + 0,01 = 2,685 rounds to 2,68 as 2,675 does: of the two prices next to it, 2,686
        // gives 2,69. Truncated, 2,675 gives 2,67 and 2,695 gives 2,69.
        ConvergenceCase{"TieAtTheThirdDecimalRounded",
                        "DECIMAL(15,4)",
                        R,
                        {{"1", "2.675"}},
                        {.VendaLiquida = "0.01"},
                        {{0, "valUn", "2.6860"}},
                        {}},
        ConvergenceCase{"TieAtTheThirdDecimalTruncated",
                        "DECIMAL(15,4)",
                        T,
                        {{"1", "2.675"}},
                        {.VendaLiquida = "0.02"},
                        {{0, "valUn", "2.6950"}},
                        {}},
        // A weighed row of 1,5 kg: 1,5 x 10,667 = 16,0005, 16,00 in both modes.
        ConvergenceCase{"WeighedRowRounded",
                        "DECIMAL(15,4)",
                        R,
                        {{"1.5", "10"}},
                        {.VendaLiquida = "1"},
                        {{0, "valUn", "10.6670"}},
                        {}},
        ConvergenceCase{"WeighedRowTruncated",
                        "DECIMAL(15,4)",
                        T,
                        {{"1.5", "10"}},
                        {.VendaLiquida = "1"},
                        {{0, "valUn", "10.6670"}},
                        {}},
        ConvergenceCase{"CancelledRowOfQuantityTwo",
                        "DECIMAL(15,4)",
                        R,
                        {{"1", "4", "0", "0", "N"}, {"2", "5", "0", "0", "S"}},
                        {.cancelamentos = "0.03"},
                        {{1, "valUn", "5.0150"}},
                        {}},
        ConvergenceCase{"DoubleColumn",
                        "DOUBLE",
                        R,
                        {{"2", "10"}},
                        {.VendaLiquida = "1"},
                        {{0, "valUn", "10.5"}},
                        {}},
        ConvergenceCase{"DoubleColumnSearch",
                        "DOUBLE",
                        T,
                        {{"3", "10"}},
                        {.VendaLiquida = "0.01"},
                        {{0, "valUn", "10.004"}},
                        {}},
        // An increase of three decimals: 2,335 + 0,03 = 2,365 rounds to 2,36 (2,335 to 2,34), so
        // the increase goes to 2,366; truncated, 2,335 gives 2,33 and 2,365 gives 2,36. The net
        // sale it raised by 0,03 comes back out of the unit price.
        ConvergenceCase{"IncreaseOfThreeDecimalsRounded",
                        "DECIMAL(15,4)",
                        R,
                        {{"1", "10", "2.335", "0"}},
                        {.acrescimos = "0.03"},
                        {{0, "valAcrecimo", "2.3660"}, {0, "valUn", "9.9700"}},
                        {}},
        ConvergenceCase{"IncreaseOfThreeDecimalsTruncated",
                        "DECIMAL(15,4)",
                        T,
                        {{"1", "10", "2.335", "0"}},
                        {.acrescimos = "0.03"},
                        {{0, "valAcrecimo", "2.3650"}, {0, "valUn", "9.9700"}},
                        {}},
        // What no row can take, and why.
        ConvergenceCase{"NoDiscountedItem",
                        "DECIMAL(15,4)",
                        R,
                        {{"1", "10"}},
                        {.descontos = "1"},
                        {},
                        {kGross("1"), {kDiscounts, "1", "no-discounted-item"}}},
        ConvergenceCase{"NoIncreasedItem",
                        "DECIMAL(15,4)",
                        T,
                        {{"1", "10"}},
                        {.acrescimos = "0.5"},
                        {},
                        {{kIncreases, "0.5", "no-increased-item"}}},
        ConvergenceCase{"DiscountBelowZero",
                        "DECIMAL(15,4)",
                        R,
                        {{"1", "10", "0", "1"}},
                        {.descontos = "-2"},
                        {},
                        {kGross("-2"), {kDiscounts, "-2", "below-zero"}}},
        ConvergenceCase{"NoSoldItem",
                        "DECIMAL(15,4)",
                        R,
                        {{"1", "10", "0", "0", "S"}},
                        {.VendaLiquida = "1"},
                        {},
                        {kGross("1"), {kNetSale, "1", "no-sold-item"}}},
        ConvergenceCase{"UnitPriceBelowZero",
                        "DECIMAL(15,4)",
                        R,
                        {{"1", "2"}},
                        {.VendaLiquida = "-2"},
                        {},
                        {kGross("-2"), {kNetSale, "-2", "below-zero"}}},
        // The discount's store leaves the net sale 1 off with no row that can take it.
        ConvergenceCase{"NetSaleMovedByTheDiscountAndNoPriceTakesIt",
                        "DECIMAL(15,2)",
                        R,
                        {{"2", "10.00", "0", "1"}},
                        {.descontos = "0.01"},
                        {{0, "valDesconto", "1.0100"}},
                        {kGross("0.01"), {kNetSale, "0.01", "no-unit-price"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The demo's day with its increases totalizer at 2,20: only the increases differ (by 1,00), the
// net sale agrees. One "Corrigir" raises item 18's increase to 2,20 and takes the 1,00 it adds to
// the net sale back out of a unit price, in either IAT mode: every total then agrees.
class DemoDayWithAnIncreaseShort : public DemoDayFixture {
  protected:
    DemoDayWithAnIncreaseShort() {
        database.exec(
            "UPDATE totalizadores t INNER JOIN reducoes r ON r.idReducao = t.idReducao SET "
            "t.valor = 2.20 WHERE r.CRZ = 103 AND t.codTotalizador LIKE 'A%'");
    }
};

TEST_P(DemoDayWithAnIncreaseShort, ConvergesInOneCorrigir) {
    filtrar();
    ASSERT_EQ(differenceTexts()[kIncreases], "1");
    const CorrectionResult run = runCorrection(window, objects, state);
    ASSERT_FALSE(run.error);
    EXPECT_TRUE(run.unresolved.empty());
    EXPECT_EQ(differenceTexts(), (Row{"0", "0", "0", "0", "0"}));
}

INSTANTIATE_TEST_SUITE_P(CorrectionPass, DemoDayWithAnIncreaseShort, ::testing::ValuesIn(kIatModes),
                         [](const auto& info) { return iatCaption(info.param); });

}  // namespace
}  // namespace conferez::testing
