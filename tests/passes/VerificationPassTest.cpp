#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "PassFixture.h"
#include "database/DatabaseError.h"

namespace conferez::testing {
namespace {

// A pass writes a zero as "0", while a RecordingWindow starts its differences at "0,00", so a
// match with these texts shows that the pass really wrote them.
const Row kZeros{"0", "0", "0", "0", "0"};
const std::array<Rgb, 5> kAllGreen{kGreen, kGreen, kGreen, kGreen, kGreen};

// A printer's day: the previous reduction closed at COO 400, this one at COO 600; two coupons
// whose items add up to the printer's gross, cancellations and increases, while the printer
// recorded half a real less of discounts than the items carry.
class VerificationPassTest : public PassFixture {
  protected:
    void addDay() {
        addReduction({.dtMovimento = "2017-01-12",
                      .CRZ = "99",
                      .COO = "400",
                      .gt = "10000.00",
                      .gtInicial = "9000.00"});
        // Gross is 10150 - 10000 = 150. With 10 of cancellations and 2.50 of discounts the
        // printer's net sale is 137.50; the increase of 1.00 is not added to it.
        const int id =
            addReduction({.CRZ = "100", .COO = "600", .gt = "10150.00", .gtInicial = "10000.00"});
        addTotalizer(id, "Can-T", "10.00");
        addTotalizer(id, "DT", "2.50");
        addTotalizer(id, "AT", "1.00");
        // This code begins with none of C, D or A, so its 99.00 must not turn up in any total.
        addTotalizer(id, "OPNF", "99.00");

        // The items' gross is (2 x 25 + 1) + 89 + 10 = 150. The cancelled 10.00 counts in both
        // gross and cancellations, so the net sale is 150 - 10 - 3 = 137.
        const int first = addMovement({.CCF = "1", .numNF = "401"});
        addItem(first,
                {.qtde = "2", .valUn = "25.00", .valAcrecimo = "1.00", .valDesconto = "3.00"});
        const int second = addMovement({.CCF = "2", .numNF = "402"});
        addItem(second, {.valUn = "89.00"});
        addItem(second, {.valUn = "10.00", .cancelado = "S"});
    }
};

TEST_F(VerificationPassTest, ReconcilesADay) {
    addDay();
    filtrar();

    EXPECT_EQ(ecfTexts(), (Row{"150", "10", "2,5", "1", "137,5"}));
    EXPECT_EQ(salesTexts(), (Row{"150", "10", "3", "1", "137"}));
    EXPECT_EQ(differenceTexts(), (Row{"0", "0", "-0,5", "0", "0,5"}));
    EXPECT_EQ(salesColours(), (std::array<Rgb, 5>{kGreen, kGreen, kYellow, kGreen, kRed}));
    EXPECT_TRUE(window.messages.empty());

    EXPECT_EQ(state.cooInicial(), 401);
    EXPECT_EQ(state.cooFinal(), 599);
    EXPECT_EQ(salesTotals(), (Row{"150", "10", "3", "1", "137"}));
    EXPECT_TRUE(state.verification.complete);
    EXPECT_EQ(state.verification.serial, kSerial);

    // What the correction pass takes up: the reduction on its first row, the connection open.
    EXPECT_TRUE(objects.connection.isOpen());
    EXPECT_EQ(objects.reductionQuery.asCurrency("descontos"), Currency::fromCount(25000));

    // Printer totals, then sales totals, colours, differences, and the focus last.
    std::vector<std::string> expected;
    for (int k = 0; k < 5; ++k) {
        expected.push_back(figureEvent(Figure::PrinterTotal, k, ecfTexts()[k]));
    }
    for (int k = 0; k < 5; ++k)
        expected.push_back(figureEvent(Figure::SalesTotal, k, salesTexts()[k]));
    for (int k = 0; k < 5; ++k) expected.push_back(colourEvent(k));
    for (int k = 0; k < 5; ++k) {
        expected.push_back(figureEvent(Figure::Difference, k, differenceTexts()[k]));
    }
    expected.push_back("focus");
    EXPECT_EQ(window.events, expected);
}

TEST_F(VerificationPassTest, NoReductionShowsZerosAndHoldsZeroTotals) {
    addDay();
    filtrar();
    ASSERT_EQ(state.TotalBruto().text(), "150");

    window.screen.date = {2017, 1, 14};
    window.events.clear();
    filtrar();

    std::vector<std::string> expected;
    for (Figure figure : {Figure::PrinterTotal, Figure::SalesTotal, Figure::Difference}) {
        for (int k = 0; k < 5; ++k) expected.push_back(figureEvent(figure, k, "0"));
    }
    for (int k = 0; k < 5; ++k) expected.push_back(colourEvent(k));
    expected.push_back("focus");
    EXPECT_EQ(window.events, expected);
    EXPECT_EQ(salesColours(), kAllGreen);

    EXPECT_EQ(state.cooInicial(), 0);
    EXPECT_EQ(state.cooFinal(), 0);
    // The totals shown are the totals held: a correction after this pass must not work from
    // the day before.
    EXPECT_EQ(salesTotals(), kZeros);
    EXPECT_TRUE(state.verification.complete);
    EXPECT_FALSE(state.verification.reductionFound);

    EXPECT_TRUE(objects.reductionQuery.isOpen());
    EXPECT_EQ(objects.reductionQuery.recordCount(), 0);
    EXPECT_EQ(objects.reductionQuery.asCurrency("vendaBruta"), Currency());
    EXPECT_FALSE(objects.itemQuery.isOpen());
    EXPECT_FALSE(objects.couponQuery.isOpen());
}

TEST_F(VerificationPassTest, TwoReductionsForTheSameDayUseTheFirstRow) {
    const int first = addReduction({.CRZ = "100", .COO = "600", .gt = "150.00", .gtInicial = "0"});
    addTotalizer(first, "C", "10.00");
    const int second =
        addReduction({.idEcf = "2", .CRZ = "7", .COO = "300", .gt = "999.00", .gtInicial = "0"});
    addTotalizer(second, "C", "20.00");
    const std::string delivered =
        database.queryScalar("SELECT idReducao FROM reducoes WHERE dtMovimento = '20170113'");
    ASSERT_EQ(delivered, std::to_string(first));

    addCoupon({.numNF = "450"}, "150.00");   // in the first reduction's range only
    addCoupon({.numNF = "650"}, "1000.00");  // in neither
    filtrar();

    EXPECT_EQ(state.cooInicial(), 0);
    EXPECT_EQ(state.cooFinal(), 599);
    EXPECT_EQ(ecfTexts(), (Row{"150", "10", "0", "0", "140"}));
    EXPECT_EQ(salesTexts(), (Row{"150", "0", "0", "0", "150"}));
    EXPECT_EQ(differenceTexts(), (Row{"0", "10", "0", "0", "-10"}));
    EXPECT_EQ(salesColours(), (std::array<Rgb, 5>{kGreen, kRed, kGreen, kGreen, kYellow}));
}

TEST_F(VerificationPassTest, ReductionWithoutItemsColoursByTheSignOfThePrinterTotal) {
    // Equal gt and gtInicial make the gross 0, so the net sale is 0 - 5 = -5. The negative
    // increase stays out of the net sale but gives a second negative difference to colour.
    const int id = addReduction({.gt = "100.00", .gtInicial = "100.00"});
    addTotalizer(id, "C", "5.00");
    addTotalizer(id, "A", "-1.00");
    addCoupon({.numNF = "1000"}, "7.00");  // the reduction's own COO lies outside its range
    filtrar();

    EXPECT_EQ(salesTexts(), kZeros);
    EXPECT_EQ(ecfTexts(), (Row{"0", "5", "0", "-1", "-5"}));
    EXPECT_EQ(differenceTexts(), (Row{"0", "5", "0", "-1", "-5"}));
    EXPECT_EQ(salesColours(), (std::array<Rgb, 5>{kGreen, kRed, kGreen, kYellow, kYellow}));
    EXPECT_TRUE(state.verification.complete);
}

// The COO range starts after the printer's previous reduction: the one of the same idEcf with
// the largest CRZ below this one's. The reduction itself is CRZ 100, COO 1000, idEcf 1.
struct PreviousCase {
    const char* name;
    std::vector<Reduction> others;
    int cooInicial;
};
void PrintTo(const PreviousCase& c, std::ostream* os) {
    *os << c.name;
}

// PassFixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class PreviousReductionTest : public PassFixture,
                              public ::testing::WithParamInterface<PreviousCase> {};

TEST_P(PreviousReductionTest, GivesTheStartOfTheRange) {
    for (const Reduction& r : GetParam().others) addReduction(r);
    addReduction({});
    filtrar();
    EXPECT_EQ(state.cooInicial(), GetParam().cooInicial);
    EXPECT_EQ(state.cooFinal(), 999);
}

// The numbers are passed as SQL text, which lets a case give "NULL" for the COO.
Reduction earlier(const char* idEcf, const char* crz, const char* coo) {
    return {.idEcf = idEcf, .dtMovimento = "2017-01-10", .CRZ = crz, .COO = coo};
}

// The start is the previous COO plus one. In LargestSmallerCrz, CRZ 99 wins over 50 and 101, so
// 400 gives 401. In PreviousWithoutCoo the reduction of CRZ 99 has no COO and the start falls to
// 0; the pass does not go back to CRZ 98, which would give 301.
INSTANTIATE_TEST_SUITE_P(
    Ranges, PreviousReductionTest,
    ::testing::Values(
        PreviousCase{"FirstOfPrinter", {}, 0},
        PreviousCase{"Previous", {earlier("1", "99", "400")}, 401},
        PreviousCase{
            "LargestSmallerCrz",
            {earlier("1", "50", "200"), earlier("1", "99", "400"), earlier("1", "101", "1200")},
            401},
        PreviousCase{"OtherPrinterIgnored", {earlier("2", "99", "400")}, 0},
        PreviousCase{"FoundByPrinterNotSerial",
                     {{.idEcf = "1", .numFabricacao = "OUTRO", .CRZ = "99", .COO = "400"}},
                     401},
        PreviousCase{
            "PreviousWithoutCoo", {earlier("1", "98", "300"), earlier("1", "99", "NULL")}, 0}),
    [](const ::testing::TestParamInfo<PreviousCase>& info) {
        return std::string(info.param.name);
    });

// The printer's totals: gross is gt - gtInicial; each other total sums the totalizers whose code
// begins with its letter; the net sale counts a missing C or D sum as 0.
struct TotalizerCase {
    const char* name;
    Number gt;
    std::vector<std::pair<Text, Number>> totalizers;
    Row ecf;
};
void PrintTo(const TotalizerCase& c, std::ostream* os) {
    *os << c.name;
}

class ReductionTotalsTest : public PassFixture,
                            public ::testing::WithParamInterface<TotalizerCase> {};

TEST_P(ReductionTotalsTest, ShowsThePrinterTotals) {
    // A fixed gtInicial of 1000.00 makes the usual gt of 1150.00 a gross of 150. A gt of NULL
    // gives a gross of 0.
    const int id = addReduction({.gt = GetParam().gt, .gtInicial = "1000.00"});
    for (const auto& [code, valor] : GetParam().totalizers) addTotalizer(id, code, valor);
    filtrar();
    EXPECT_EQ(ecfTexts(), GetParam().ecf);
    // With no items, every difference is the printer's total itself.
    EXPECT_EQ(differenceTexts(), GetParam().ecf);
}

// In EveryLetter, C and Can-T add up to 15, so the net sale is 150 - 15 - 2 = 133. A NULL amount
// is passed over while the others of its letter still count. A missing C or D sum does not spoil
// the net sale, but a missing gross does: WithoutGrandTotal expects 0, not 0 - 10 - 2 = -12.
INSTANTIATE_TEST_SUITE_P(
    Totalizers, ReductionTotalsTest,
    ::testing::Values(
        TotalizerCase{"EveryLetter",
                      "1150.00",
                      {{"C", "10.00"}, {"Can-T", "5.00"}, {"D", "2.00"}, {"A", "1.00"}},
                      {"150", "15", "2", "1", "133"}},
        TotalizerCase{
            "WithoutC", "1150.00", {{"D", "2.00"}, {"A", "1.00"}}, {"150", "0", "2", "1", "148"}},
        TotalizerCase{"WithoutD", "1150.00", {{"C", "10.00"}}, {"150", "10", "0", "0", "140"}},
        TotalizerCase{"WithoutCOrD", "1150.00", {{"A", "1.00"}}, {"150", "0", "0", "1", "150"}},
        TotalizerCase{"OtherCodesIgnored",
                      "1150.00",
                      {{"OPNF", "9.00"}, {"S", "3.00"}, {std::nullopt, "4.00"}, {"", "5.00"}},
                      {"150", "0", "0", "0", "150"}},
        TotalizerCase{"NullAmountsLeftOutOfTheSum",
                      "1150.00",
                      {{"C", "NULL"}, {"C", "4.00"}, {"D", "NULL"}},
                      {"150", "4", "0", "0", "146"}},
        TotalizerCase{"WithoutGrandTotal",
                      "NULL",
                      {{"C", "10.00"}, {"D", "2.00"}},
                      {"0", "10", "2", "0", "0"}}),
    [](const ::testing::TestParamInfo<TotalizerCase>& info) {
        return std::string(info.param.name);
    });

// One item in a coupon of the range: gross qtde * valUn + valAcrecimo = 2 * 10 + 1 = 21.
struct ItemCase {
    const char* name;
    Text stMov;
    Item item;
    Row totals;  // gross, cancellations, discounts, increases, net sale
};
void PrintTo(const ItemCase& c, std::ostream* os) {
    *os << c.name;
}

class ItemTotalsTest : public PassFixture, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(ItemTotalsTest, CountsTheItemWhereItsStatusSays) {
    addReduction({});
    const int id = addMovement({.stMov = GetParam().stMov});
    addItem(id, GetParam().item);
    filtrar();
    // The totals held and the totals shown are checked apart, since a later correction works from
    // the first and the operator reads the second.
    EXPECT_EQ(salesTotals(), GetParam().totals);
    EXPECT_EQ(salesTexts(), GetParam().totals);
}

// The defaults describe an ordinary sale: gross 21, and a net sale of 21 - 0.50 = 20.50. Each case
// then replaces a single value or the status.
Item item(Text cancelado, Number qtde = "2", Number valUn = "10.00", Number valAcrecimo = "1.00",
          Number valDesconto = "0.50") {
    return {.qtde = qtde,
            .valUn = valUn,
            .valAcrecimo = valAcrecimo,
            .valDesconto = valDesconto,
            .cancelado = cancelado};
}

// A cancelled item, or any item of a movement that is neither E nor M, puts its whole gross into
// cancellations. A cancelado that is neither N nor S counts in the gross alone. A NULL quantity,
// price or increase makes that item's gross 0, though its other known amounts still count when it
// is sold; a NULL discount leaves the gross at 21 but makes the net sale 0. In FractionalQuantity,
// 0.5 x 3.99 = 1.995 becomes 2.
INSTANTIATE_TEST_SUITE_P(
    Items, ItemTotalsTest,
    ::testing::Values(
        ItemCase{"Sold", "E", item("N"), {"21", "0", "0,5", "1", "20,5"}},
        ItemCase{"Cancelled", "E", item("S"), {"21", "21", "0", "0", "0"}},
        ItemCase{"NullCancelado", "E", item(std::nullopt), {"21", "0", "0", "0", "0"}},
        ItemCase{"OtherCancelado", "E", item("X"), {"21", "0", "0", "0", "0"}},
        ItemCase{"MovementNeitherEnorM", "C", item("N"), {"21", "21", "0", "0", "0"}},
        ItemCase{"MovementNeitherEnorMCancelled", "X", item("S"), {"21", "21", "0", "0", "0"}},
        ItemCase{"NullQtde", "E", item("N", "NULL"), {"0", "0", "0,5", "1", "0"}},
        ItemCase{"NullValUn", "E", item("N", "2", "NULL"), {"0", "0", "0,5", "1", "0"}},
        ItemCase{"NullValUnCancelled", "E", item("S", "2", "NULL"), {"0", "0", "0", "0", "0"}},
        ItemCase{
            "NullValAcrecimo", "E", item("N", "2", "10.00", "NULL"), {"0", "0", "0,5", "0", "0"}},
        ItemCase{"NullValDesconto",
                 "E",
                 item("N", "2", "10.00", "1.00", "NULL"),
                 {"21", "0", "0", "1", "0"}},
        ItemCase{"FractionalQuantity",
                 "E",
                 item("N", "0.5", "3.99", "0", "0"),
                 {"2", "0", "0", "0", "2"}}),
    [](const ::testing::TestParamInfo<ItemCase>& info) { return std::string(info.param.name); });

TEST_F(VerificationPassTest, OnlyFiscalCouponsOfThePrinterInTheRangeCount) {
    addReduction({.dtMovimento = "2017-01-12", .CRZ = "99", .COO = "400"});
    // The range runs from one past the previous COO to one before this one, so 401 and 600 are the
    // outermost numbers that count and 400 and 601 lie just outside.
    addReduction({.CRZ = "100", .COO = "601"});  // range 401..600
    // Each amount a power of two, so that the total shows exactly which coupons counted.
    addCoupon({.CCF = "1", .numNF = "401"}, "1.00");
    addCoupon({.CCF = "2", .numNF = "600"}, "2.00");
    addCoupon({.CCF = "3", .stMov = "M", .numNF = "450"}, "4.00");
    addCoupon({.CCF = "4", .tpNota = "NF", .numNF = "450"}, "8.00");
    addCoupon({.CCF = "5", .numNF = "400"}, "16.00");
    addCoupon({.CCF = "6", .numNF = "601"}, "32.00");
    addCoupon({.CCF = "7", .numNF = "NULL"}, "64.00");
    addCoupon({.CCF = "8", .numFabricacao = "OUTRO", .numNF = "450"}, "128.00");
    addCoupon({.CCF = "9", .stMov = std::nullopt, .numNF = "450"}, "256.00");
    addCoupon({.CCF = "10", .tpNota = std::nullopt, .numNF = "450"}, "512.00");
    filtrar();
    // 3 is 1 + 2, the two coupons at the ends of the range. A total of 7, for instance, would mean
    // that the "M" movement worth 4 had been let in.
    EXPECT_EQ(salesTotals(), (Row{"3", "0", "0", "0", "3"}));
}

// Each amount is brought to two decimals on its own before it is added, by rounding or by
// truncation as the IAT group says; 0.005 twice adds nothing either way.
struct IatCase {
    const char* name;
    IatMode iatMode;
    Row totals;
};
void PrintTo(const IatCase& c, std::ostream* os) {
    *os << c.name;
}

class IatModeTest : public PassFixture, public ::testing::WithParamInterface<IatCase> {};

TEST_P(IatModeTest, ReducesEveryAmountOnItsOwn) {
    addReduction({});
    const int id = addMovement({});
    // When rounding, a tie goes to the even cent here: 2.675 gives 2.68, 0.015 gives 0.02 and
    // 0.005 gives 0. The gross is then 2.68 + 0.02 + 1.00 + 0.30 = 4. Truncation gives 2.67 + 0.01
    // + 0.99 + 0.30 = 3.97.
    addItem(id, {.valUn = "2.675"});
    addItem(id, {.valUn = "0.005"});
    addItem(id, {.valUn = "0.005"});
    addItem(id, {.valUn = "0.015"});
    // This item's net, 0.9999 - 0.015 = 0.9849, is brought to 0.98 from the raw amounts. Rounding
    // the raw net of all the rows once at the end would give 3.99 instead of the 3.98 expected.
    addItem(id, {.qtde = "3", .valUn = "0.3333", .valDesconto = "0.015"});
    addItem(id, {.valUn = "0.29", .valAcrecimo = "0.0149"});
    window.screen.iatMode = GetParam().iatMode;
    filtrar();
    EXPECT_EQ(salesTotals(), GetParam().totals);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, IatModeTest,
    ::testing::Values(
        IatCase{"Rounding", IatMode::Rounding, {"4", "0", "0,02", "0,01", "3,98"}},
        IatCase{"Truncation", IatMode::Truncation, {"3,97", "0", "0,01", "0,01", "3,96"}}),
    [](const ::testing::TestParamInfo<IatCase>& info) { return std::string(info.param.name); });

// Both IAT modes come from the same rows: the mode not selected is the hint of each difference
// label, and the result says when only that mode agrees. Three items of 0,3333 on a printer that
// recorded 1,00: rounding agrees, truncation is 0,01 short.
struct OtherModeCase {
    const char* name;
    IatMode iatMode;
    const char* grossHint;
    const char* cancellationsHint;
    const char* otherGross;
    bool agreesInOtherModeOnly;
};
void PrintTo(const OtherModeCase& c, std::ostream* os) {
    *os << c.name;
}

class OtherModeTest : public PassFixture, public ::testing::WithParamInterface<OtherModeCase> {};

TEST_P(OtherModeTest, IsSummedFromTheSameRowsAndShownAsTheHint) {
    const OtherModeCase& c = GetParam();
    addReduction({.gt = "5001.00"});
    // One row of quantity 3, not three rows: 0.9999 rounds to 1 and truncates to 0.99. Three
    // separate rows of 0.3333 would come to 0.99 in both modes.
    addItem(addMovement({}), {.qtde = "3", .valUn = "0.3333"});
    window.screen.iatMode = c.iatMode;
    filtrar();
    const VerificationResult& result = state.verification;
    // The other mode's figures are worth reading only when this is set; after a pass that found no
    // reduction it is false.
    ASSERT_TRUE(result.otherModeAvailable);
    EXPECT_EQ(result.otherMode[kGrossSale].sales.text(), c.otherGross);
    EXPECT_EQ(window.hints[kGrossSale], c.grossHint);
    EXPECT_EQ(window.hints[kCancellations], c.cancellationsHint);
    EXPECT_EQ(result.agreesInOtherModeOnly(), c.agreesInOtherModeOnly);
}

// The hint and otherGross belong to the mode not selected. With rounding chosen, the hint tells of
// truncation's 1 - 0,99 = 0,01. With truncation chosen, the hint shows 0, which is what makes
// agreesInOtherModeOnly() true.
INSTANTIATE_TEST_SUITE_P(
    Modes, OtherModeTest,
    ::testing::Values(OtherModeCase{"RoundingSelected", IatMode::Rounding, "Truncamento: 0,01",
                                    "Truncamento: 0", "0,99", false},
                      OtherModeCase{"TruncationSelected", IatMode::Truncation, "Arredondamento: 0",
                                    "Arredondamento: 0", "1", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VerificationPassTest, NoReductionLeavesNoHint) {
    // Planted by hand as a leftover of an earlier pass. A pass without a reduction has to
    // overwrite it with an empty hint, or the label would go on describing another day.
    window.hints[kGrossSale] = "Truncamento: 0,01";
    filtrar();
    EXPECT_EQ(window.hints[kGrossSale], "");
    EXPECT_FALSE(state.verification.otherModeAvailable);
}

TEST_F(VerificationPassTest, ReportsMissingCouponsOfBothScans) {
    addReduction({});
    addCoupon({.CCF = "10", .numNF = "10"}, "1.00");
    addMovement({.CCF = "11", .numNF = "11"});  // a coupon without items
    // The second item makes the item scan read CCF 12 twice in a row, which must not count as a
    // gap.
    addItem(addCoupon({.CCF = "12", .numNF = "12"}, "1.00"), {.valUn = "1.00"});
    // 13 is missing altogether; 15 is an "M" movement, which neither scan reads
    addCoupon({.CCF = "14", .numNF = "14"}, "1.00");
    addCoupon({.CCF = "15", .stMov = "M", .numNF = "15"}, "1.00");
    addCoupon({.CCF = "16", .numNF = "16"}, "1.00");
    window.screen.missingCoupons = true;
    filtrar();

    // The item scan reads 10, 12, 12, 14, 16 and so misses 11, 13 and 15. The coupon scan reads
    // 10, 11, 12, 14, 16: it finds 11, which merely has no items, and misses 13 and 15.
    EXPECT_EQ(window.messages,
              (std::vector<std::string>{"Os itens ou o Cupom CCF :11 Está faltando.",
                                        "Os itens ou o Cupom CCF :13 Está faltando.",
                                        "Os itens ou o Cupom CCF :15 Está faltando.",
                                        "CCF :13 Está faltando.", "CCF :15 Está faltando."}));
    // The item scan speaks before any value is shown, the coupon scan after all of them.
    const auto at = [&](const std::string& event) {
        return std::find(window.events.begin(), window.events.end(), event) - window.events.begin();
    };
    // The gross shown is 0 because gt equals gtInicial. The five items that count, at 1.00 each,
    // make the last net difference 0 - 5 = -5.
    EXPECT_LT(at("message Os itens ou o Cupom CCF :15 Está faltando."),
              at(figureEvent(Figure::PrinterTotal, kGrossSale, "0")));
    EXPECT_GT(at("message CCF :13 Está faltando."),
              at(figureEvent(Figure::Difference, kNetSale, "-5")));
    EXPECT_EQ(window.events.back(), "focus");
    EXPECT_EQ(salesTotals(), (Row{"5", "0", "0", "0", "5"}));

    window.screen.missingCoupons = false;
    window.messages.clear();
    filtrar();
    EXPECT_TRUE(window.messages.empty());
}

TEST_F(VerificationPassTest, ErrorInTheItemWalkKeepsTheSumsSoFarAndTheDisplay) {
    addReduction({});
    addCoupon({.CCF = "1"}, "10.00");
    addCoupon({.CCF = "2"}, "99999999999.0000");
    database.exec("UPDATE itens SET qtde = 999999999999 WHERE valUn > 1000");
    addCoupon({.CCF = "3"}, "5.00");

    try {
        filtrar();
        FAIL() << "the pass went through an amount beyond any item";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "TCalculo.Arredondamento: \rInvalid floating point operation");
    }
    EXPECT_EQ(salesTotals(), (Row{"10", "0", "0", "0", "10"}));
    EXPECT_EQ(state.cooFinal(), 999);
    EXPECT_FALSE(state.verification.complete);
    EXPECT_TRUE(window.events.empty());

    // The connection stays usable for whatever the operator does next.
    objects.couponQuery.setSQL("SELECT COUNT(*) AS n FROM itens");
    objects.couponQuery.open();
    EXPECT_EQ(objects.couponQuery.asInteger("n"), 3);
}

// A wrong connection setting stops the pass at the connection, before anything is shown.
struct SettingCase {
    const char* name;
    // A pointer to member lets each case spoil one text of the connection settings and leave the
    // others as they were.
    std::string db::ConnectionSettings::*setting;
    std::string value;
};
void PrintTo(const SettingCase& c, std::ostream* os) {
    *os << c.name;
}

class WrongSettingTest : public VerificationPassTest,
                         public ::testing::WithParamInterface<SettingCase> {};

TEST_P(WrongSettingTest, StopsAtTheConnectionWithTheDisplayUnchanged) {
    addDay();
    filtrar();
    const Shown shownBefore = window.shown;
    const Row totalsBefore = salesTotals();
    window.events.clear();

    window.screen.connection.*GetParam().setting = GetParam().value;
    try {
        filtrar();
        FAIL() << "the pass connected with a wrong setting";
    } catch (const db::DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("SQL Error: ", 0), 0u) << e.what();
    }
    EXPECT_TRUE(window.events.empty());
    EXPECT_EQ(window.shown, shownBefore);
    EXPECT_EQ(state.cooInicial(), 0);
    EXPECT_EQ(state.cooFinal(), 0);
    EXPECT_EQ(salesTotals(), totalsBefore);
    EXPECT_FALSE(state.verification.complete);
    EXPECT_FALSE(objects.connection.isOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Settings, WrongSettingTest,
    ::testing::Values(
        SettingCase{"Password", &db::ConnectionSettings::password, "not-the-password"},
        SettingCase{"DataBase", &db::ConnectionSettings::database, "conferez_no_such_db"},
        SettingCase{"User", &db::ConnectionSettings::user, "conferez_no_such_user"}),
    [](const ::testing::TestParamInfo<SettingCase>& info) { return std::string(info.param.name); });

TEST_F(VerificationPassTest, ConnectionEditsTakeEffectAtTheNextPass) {
    addDay();
    // A local of the test body, so it is destroyed while the fixture's objects still exist. Its
    // reduction has the same serial and date as the first database's, so the gross of 77 can come
    // only from here.
    test::TestDatabase other(test::Schema::Standard);
    other.exec(
        "INSERT INTO reducoes (idEcf, numFabricacao, dtMovimento, CRZ, COO, gt, gtInicial) "
        "VALUES (1, '" +
        std::string(kSerial) + "', '2017-01-13', 1, 10, 77.00, 0)");

    filtrar();
    EXPECT_EQ(window.shown.printerTotals[kGrossSale], "150");

    window.screen.connection.database = other.name();
    filtrar();
    EXPECT_EQ(window.shown.printerTotals[kGrossSale], "77");
    EXPECT_EQ(objects.connection.database(), other.name());
    objects.connection.close();  // before the other database is dropped
}

// The serial number is compared exactly as typed: each case stores the typed serial's reduction
// and coupon next to a decoy printer whose serial differs only where the typed one is unusual.
struct SerialCase {
    const char* name;
    std::string typed;
    std::string decoy;
};
void PrintTo(const SerialCase& c, std::ostream* os) {
    *os << c.name;
}

class SerialNumberTest : public PassFixture, public ::testing::WithParamInterface<SerialCase> {};

TEST_P(SerialNumberTest, IsComparedLiterally) {
    const SerialCase& c = GetParam();
    addReduction({.idEcf = "1", .numFabricacao = c.typed, .gt = "12.00", .gtInicial = "0"});
    addReduction({.idEcf = "2", .numFabricacao = c.decoy, .gt = "99.00", .gtInicial = "0"});
    addCoupon({.CCF = "1", .numFabricacao = c.typed}, "12.00");
    // The decoy's amounts, 99 and 87, would change the totals if its rows were taken in. Its CCF
    // of 3 serves the scans: read together with the typed printer's 1, it would leave a gap and
    // bring a message about 2.
    addCoupon({.CCF = "3", .numFabricacao = c.decoy}, "87.00");
    window.screen.serial = c.typed;
    // Turns the scans on, so that their use of the serial is tested along with that of the totals.
    window.screen.missingCoupons = true;
    filtrar();

    EXPECT_EQ(ecfTexts()[0], "12");
    EXPECT_EQ(salesTexts()[0], "12");
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(state.verification.serial, c.typed);
}

INSTANTIATE_TEST_SUITE_P(
    Serials, SerialNumberTest,
    ::testing::Values(SerialCase{"SingleQuote", "BE'0911", "BE0911"},
                      SerialCase{"DoubleQuote", "BE\"0911", "BE0911"},
                      SerialCase{"Backslash", "BE\\0911", "BE0911"},
                      SerialCase{"Semicolon", "BE;0911", "BE0911"},
                      SerialCase{"Colon", "BE:0911", "BE0911"},
                      SerialCase{"QuoteThatWouldWidenTheCondition", "' OR '1'='1", "BE0911"},
                      SerialCase{"LeadingBlanks", "  BE0911", "BE0911"},
                      SerialCase{"InnerBlank", "BE 0911", "BE0911"}),
    [](const ::testing::TestParamInfo<SerialCase>& info) { return std::string(info.param.name); });

// Not a timed test: a figure for the record, and the exact total of a long walk.
TEST_F(VerificationPassTest, WalksAHundredThousandItems) {
    // With no earlier reduction the range is 0 to 99999, and the single coupon, number 1, carries
    // all the items.
    addReduction({.COO = "100000", .gt = "1000.00", .gtInicial = "0"});
    database.exec(
        "INSERT INTO movimentacao (CCF, stMov, tpNota, numFabricacao, numNF) VALUES (1, 'E', 'CF', "
        "'" +
        std::string(kSerial) + "', 1)");
    database.exec(
        "INSERT INTO itens (idMovimentacao, qtde, valUn, valAcrecimo, valDesconto, "
        "cancelado) VALUES (1, 1, 0.015, 0.0049, 0.001, 'N')");
    // Each round copies the whole table into itself. The row count must be a round figure for the
    // totals below, so the surplus is removed afterwards: 131072 - 31072 = 100000.
    for (int doubling = 0; doubling < 17; ++doubling) {  // 2^17 = 131072 rows
        database.exec(
            "INSERT INTO itens (idMovimentacao, qtde, valUn, valAcrecimo, valDesconto, "
            "cancelado) SELECT idMovimentacao, qtde, valUn, valAcrecimo, valDesconto, "
            "cancelado FROM itens");
    }
    database.exec("DELETE FROM itens ORDER BY idItem DESC LIMIT 31072");
    ASSERT_EQ(database.queryScalar("SELECT COUNT(*) FROM itens"), "100000");

    const auto start = std::chrono::steady_clock::now();
    filtrar();
    const auto elapsed =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
    std::printf("verification pass over 100000 item rows: %.0f ms\n", elapsed.count());
    // Puts the figure into the test report as well; nothing is compared with it, so a slow machine
    // cannot fail the test.
    RecordProperty("pass_ms", static_cast<int>(elapsed.count()));

    // gross 0.0199 rounds to 0.02, net 0.0189 to 0.02, increases 0.0049 to 0, discounts 0.001 to 0
    EXPECT_EQ(salesTotals(), (Row{"2000", "0", "0", "0", "2000"}));
    EXPECT_EQ(differenceTexts()[0], "-1000");
}

}  // namespace
}  // namespace conferez::testing
