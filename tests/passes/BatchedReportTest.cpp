#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "PassFixture.h"
#include "database/Query.h"
#include "passes/BatchedReport.h"
#include "passes/Reductions.h"

namespace conferez::testing {
namespace {

// A chain's printers over a run of days, written straight into the tables: reductions with days
// and CRZ numbers skipped, a reduction before the range, a second reduction on some day and one
// without a serial number; coupons in every range and outside all of them, "M", cancelled and
// other printers' movements, items with three and four decimals and null columns.
class ChainFixture : public PassFixture {
  protected:
    // Prints a random amount with up to four decimals, or NULL now and then.
    std::string amount(std::mt19937& random, int maxCents, int nullPercent) {
        // The remainder is 0 to 99, so a nullPercent of 0 never gives NULL, which the totalizers
        // rely on.
        if (static_cast<int>(random() % 100) < nullPercent)
            return "NULL";
        // Whole cents below maxCents, scaled by 100, plus a part below the cent in about one case
        // of three: 1234 cents and 56 make 123456, printed as 12.3456.
        const int tenThousandths =
            static_cast<int>(random() % static_cast<unsigned>(maxCents)) * 100 +
            (random() % 3 == 0 ? static_cast<int>(random() % 100) : 0);
        // Adding 10000 and cutting off the leading 1 keeps the zeros of the fraction: 120005
        // leaves 5, becomes 10005 and prints as 12.0005.
        return std::to_string(tenThousandths / 10000) + "." +
               std::to_string(10000 + tenThousandths % 10000).substr(1);
    }

    // Repeating a value in choices makes it likelier. The list must not be empty, and since the
    // result refers into it, callers that pass a braced list have to copy the value within the
    // same statement.
    template <typename T>
    const T& pick(std::mt19937& random, const std::vector<T>& choices) {
        return choices[random() % choices.size()];
    }

    void buildChain(unsigned seed, int printers, int days) {
        std::mt19937 random(seed);
        std::vector<std::string> reductions, totalizers, movements, items;
        // Keys are counted here and not left to the database, because totalizer and item rows name
        // their parent before anything is inserted.
        int idReducao = 0, idMovimentacao = 0;
        auto serialOf = [](int p) { return "CHAIN" + std::to_string(1000000000000000 + p); };
        auto day = [](int d) {
            return "'2017-01-" + std::string(d < 10 ? "0" : "") + std::to_string(d) + "'";
        };
        // numNF is SQL text, not a number, so that a caller can pass NULL for a coupon without a
        // COO.
        auto coupon = [&](const Text& serial, const std::string& numNF, int ccf) {
            // Six of the ten choices are "E", so most coupons have that state and the rest are
            // spread over the exceptions.
            const Text stMov =
                pick<Text>(random, {"E", "E", "E", "E", "E", "E", "C", "M", "X", std::nullopt});
            const Text tpNota = random() % 15 == 0 ? Text("NF") : Text("CF");
            movements.push_back("(" + std::to_string(++idMovimentacao) + ", " +
                                std::to_string(ccf) + ", " + sqlText(stMov) + ", " +
                                sqlText(tpNota) + ", " + sqlText(serial) + ", " + numNF + ")");
            const int count = 1 + static_cast<int>(random() % 3);
            for (int k = 0; k < count; ++k) {
                const std::string qtde =
                    pick<std::string>(random, {"1", "1", "2", "0.500", "1.235", "0.333", "NULL"});
                // The coupon's row above has already advanced idMovimentacao, so the items belong
                // to that coupon. The values follow the column order of the INSERT into itens
                // below.
                items.push_back("(" + std::to_string(idMovimentacao) + ", 1, " + qtde + ", " +
                                amount(random, 5000, 2) + ", " + amount(random, 300, 10) + ", " +
                                amount(random, 300, 10) + ", NULL, " +
                                sqlText(pick<Text>(random, {"N", "N", "N", "S", std::nullopt})) +
                                ")");
            }
        };
        auto reduction = [&](int idEcf, const Text& serial, const std::string& date, int crz,
                             int coo) {
            const std::string gtInicial = random() % 20 == 0 ? "NULL" : "1000.00";
            // With gtInicial at 1000.00 the two grand totals differ by 0.10 to 299.99; starting
            // the cents at 10 keeps them at two digits.
            reductions.push_back("(" + std::to_string(++idReducao) + ", " + std::to_string(idEcf) +
                                 ", " + sqlText(serial) + ", " + date + ", " + std::to_string(crz) +
                                 ", " + std::to_string(coo) + ", " +
                                 std::to_string(1000 + random() % 300) + "." +
                                 std::to_string(10 + random() % 90) + ", " + gtInicial + ")");
            // Each code is left out about once in four, so the report also meets reductions that
            // lack some of their totals.
            for (const char* code : {"Can-T", "DT", "AT", "OPNF"}) {
                if (random() % 4 != 0) {
                    totalizers.push_back("(" + std::to_string(idReducao) + ", '" + code + "', " +
                                         amount(random, 3000, 0) + ")");
                }
            }
        };

        for (int p = 0; p < printers; ++p) {
            const std::string serial = serialOf(p);
            // The counters run on through all the printer's days, as each reduction's COO has to
            // lie above those of the coupons before it.
            int crz = 10, coo = 100 + static_cast<int>(random() % 50), ccf = 0;
            reduction(p + 1, serial, "'2016-12-31'", crz, coo);  // before the range
            for (int d = 1; d <= days; ++d) {
                // The first two days get at least one coupon and, by the check below, a reduction,
                // so even a two-day range has lines for every printer.
                const int coupons = static_cast<int>(random() % 4) + (d <= 2 ? 1 : 0);
                for (int c = 0; c < coupons; ++c) coupon(serial, std::to_string(++coo), ++ccf);
                if (d > 2 && random() % 5 == 0)
                    continue;  // no reduction that day: its coupons go to the next one
                crz += random() % 6 == 0 ? 2 : 1;
                // After a last coupon with COO 120 the reduction takes 121, or 124 when three
                // numbers are skipped.
                coo += 1 + (random() % 4 == 0 ? 3 : 0);  // some COOs without a movement
                reduction(p + 1, serial, day(d), crz, coo);
                if (random() % 12 == 0)  // a second reduction of the day, of another idEcf
                    reduction(100 + p, serial, day(d), crz + 1, coo + 500);
            }
            // Coupons that no reduction of the range closes, and one without a COO.
            for (int c = 0; c < 3; ++c) coupon(serial, std::to_string(coo + 1 + c), ++ccf);
            // COOs start at 100 or more, so 90 lies below even the reduction before the range.
            coupon(serial, std::to_string(90), ++ccf);
            coupon(serial, "NULL", ++ccf);
            // Another printer's coupons in this one's COO range.
            coupon(Text("ELSEWHERE0000000001"), std::to_string(coo - 1), 1);
            coupon(std::nullopt, std::to_string(coo - 1), 1);
        }
        reduction(7, std::nullopt, day(2), 3, 400);

        database.exec(
            "INSERT INTO reducoes (idReducao, idEcf, numFabricacao, dtMovimento, CRZ, COO, gt, "
            "gtInicial) VALUES " +
            join(reductions));
        // Totalizers are drawn by chance, and an INSERT with no rows after VALUES would be a
        // syntax error.
        if (!totalizers.empty()) {
            database.exec("INSERT INTO totalizadores (idReducao, codTotalizador, valor) VALUES " +
                          join(totalizers));
        }
        database.exec(
            "INSERT INTO movimentacao (idMovimentacao, CCF, stMov, tpNota, numFabricacao, numNF) "
            "VALUES " +
            join(movements));
        database.exec(
            "INSERT INTO itens (idMovimentacao, idProduto, qtde, valUn, valAcrecimo, valDesconto, "
            "subTotal, cancelado) VALUES " +
            join(items));
    }

    static std::string join(const std::vector<std::string>& rows) {
        std::string text;
        // The separator goes before every row but the first, which is recognised by the text still
        // being empty.
        for (const std::string& row : rows) text += (text.empty() ? "" : ", ") + row;
        return text;
    }

    std::vector<ReportedReduction> report(const CalendarDate& from, const CalendarDate& to) {
        const std::vector<ReductionKey> keys =
            listReductions(window, objects, std::nullopt, from, to);
        std::vector<ReportedReduction> lines;
        runBatchedReport(objects, keys,
                         [&](const ReportedReduction& line) { lines.push_back(line); });
        EXPECT_EQ(lines.size(), keys.size());
        // A wrong number of lines is only recorded above and does not stop the test, so the
        // shorter length keeps both indexes in range.
        for (std::size_t k = 0; k < std::min(lines.size(), keys.size()); ++k) {
            EXPECT_EQ(lines[k].serial, keys[k].serial);
            EXPECT_EQ(lines[k].date, keys[k].date);
        }
        return lines;
    }
};

class ReportMatchesVerification : public ChainFixture,
                                  public ::testing::WithParamInterface<unsigned> {};

TEST_P(ReportMatchesVerification, OnEveryLineInBothModes) {
    buildChain(GetParam(), 4, 12);
    const std::vector<ReportedReduction> lines = report({2017, 1, 1}, {2017, 1, 12});
    // Stops here if the chain gave too few lines, since the loop below would pass without
    // comparing much.
    ASSERT_GT(lines.size(), 20u);
    // The fixture reaches what sets the modes apart, and sums that are not all zero.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const ReportedReduction& line) {
        return line.sales[0] != line.sales[1];
    }));

    for (const ReportedReduction& line : lines) {
        for (IatMode iat : kIatModes) {
            SCOPED_TRACE(line.serial + " " + dateParameter(line.date) + " IAT " + iatName(iat));
            // The verification pass takes its printer, day and mode from the window, so all three
            // are set before each run.
            window.screen.serial = line.serial;
            window.screen.date = line.date;
            window.screen.iatMode = iat;
            const VerificationResult& verified = runVerificationPass(window, objects, state);
            EXPECT_EQ(line.reductionFound, verified.reductionFound);
            EXPECT_EQ(line.cooInicial, verified.cooInicial);
            EXPECT_EQ(line.cooFinal, verified.cooFinal);
            const auto pairs = line.pairs(iat);
            for (int k = 0; k < kPairCount; ++k) {
                SCOPED_TRACE(kPairs[k].ecfColumn);
                // Amounts are compared as text, so a different number of decimals fails as well as
                // a different value.
                EXPECT_EQ(pairs[k].ecf.text(), verified.pairs[k].ecf.text());
                EXPECT_EQ(pairs[k].sales.text(), verified.pairs[k].sales.text());
                EXPECT_EQ(pairs[k].difference.text(), verified.pairs[k].difference.text());
                EXPECT_EQ(pairs[k].colour, verified.pairs[k].colour);
            }
            EXPECT_EQ(line.agrees(iat), verified.agrees());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RandomChains, ReportMatchesVerification,
                         ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

// One item of every kind the server tells apart, in a day of its own: the report's line has the
// verification pass's totals in both modes. The codes compare under the shop's collation, so
// lower case counts as the code itself; a null code or amount counts as the verification says.
struct ItemKindCase {
    const char* name;
    Text stMov;
    Item item;
};
void PrintTo(const ItemKindCase& c, std::ostream* os) {
    *os << c.name;
}

class ReportItemKinds : public ChainFixture, public ::testing::WithParamInterface<ItemKindCase> {};

TEST_P(ReportItemKinds, SumAsTheVerificationPass) {
    addReduction({});
    addItem(addMovement({.stMov = GetParam().stMov}), GetParam().item);
    // A sold item beside it, so that no case passes on zeros alone.
    addItem(addMovement({.CCF = "2", .numNF = "501"}),
            {.qtde = "3", .valUn = "1.333", .valAcrecimo = "0.1250", .valDesconto = "0.0050"});
    const std::vector<ReportedReduction> lines = report({2017, 1, 13}, {2017, 1, 13});
    ASSERT_EQ(lines.size(), 1u);
    for (IatMode iat : kIatModes) {
        SCOPED_TRACE(iatName(iat));
        window.screen.iatMode = iat;
        const VerificationResult& verified = runVerificationPass(window, objects, state);
        const auto pairs = lines[0].pairs(iat);
        for (int k = 0; k < kPairCount; ++k)
            EXPECT_EQ(pairs[k].sales.text(), verified.pairs[k].sales.text()) << kPairs[k].ecfColumn;
    }
}

Item itemOf(Text cancelado, Number qtde = "2", Number valUn = "10.005",
            Number valAcrecimo = "1.0050", Number valDesconto = "0.5050") {
    return {.qtde = qtde,
            .valUn = valUn,
            .valAcrecimo = valAcrecimo,
            .valDesconto = valDesconto,
            .cancelado = cancelado};
}

INSTANTIATE_TEST_SUITE_P(
    Items, ReportItemKinds,
    ::testing::Values(
        ItemKindCase{"Sold", "E", itemOf("N")}, ItemKindCase{"SoldInLowerCase", "e", itemOf("n")},
        ItemKindCase{"Cancelled", "E", itemOf("S")},
        ItemKindCase{"CancelledInLowerCase", "E", itemOf("s")},
        ItemKindCase{"NullCancelado", "E", itemOf(std::nullopt)},
        ItemKindCase{"OtherCancelado", "E", itemOf("X")},
        ItemKindCase{"MovementNotASale", "C", itemOf("N")},
        ItemKindCase{"MovementNotASaleCancelled", "X", itemOf("S")},
        ItemKindCase{"MovementNotASaleNullCancelado", "C", itemOf(std::nullopt)},
        ItemKindCase{"NullQtdeSold", "E", itemOf("N", "NULL")},
        ItemKindCase{"NullQtdeCancelled", "E", itemOf("S", "NULL")},
        ItemKindCase{"NullValAcrecimo", "E", itemOf("N", "2", "10.005", "NULL")},
        ItemKindCase{"NullValDesconto", "E", itemOf("N", "2", "10.005", "1.0050", "NULL")},
        ItemKindCase{"NegativeAmounts", "E", itemOf("N", "-1.5", "3.333", "-0.0050")}),
    [](const ::testing::TestParamInfo<ItemKindCase>& info) {
        return std::string(info.param.name);
    });

// A reduction's totalizers, summed in the report's one pass over them: the verification pass's
// printer totals. Codes compare under the shop's collation: "c" is a C.
struct TotalizerSet {
    const char* name;
    Number gt;
    std::vector<std::pair<Text, Number>> totalizers;
};
void PrintTo(const TotalizerSet& c, std::ostream* os) {
    *os << c.name;
}

class ReportTotalizers : public ChainFixture, public ::testing::WithParamInterface<TotalizerSet> {};

TEST_P(ReportTotalizers, AreThePrinterTotalsOfTheVerificationPass) {
    const int id = addReduction({.gt = GetParam().gt, .gtInicial = "1000.00"});
    for (const auto& [code, valor] : GetParam().totalizers) addTotalizer(id, code, valor);
    const std::vector<ReportedReduction> lines = report({2017, 1, 13}, {2017, 1, 13});
    ASSERT_EQ(lines.size(), 1u);
    const VerificationResult& verified = runVerificationPass(window, objects, state);
    for (int k = 0; k < kPairCount; ++k)
        EXPECT_EQ(lines[0].ecf[k].text(), verified.pairs[k].ecf.text()) << kPairs[k].ecfColumn;
}

INSTANTIATE_TEST_SUITE_P(
    Totalizers, ReportTotalizers,
    ::testing::Values(
        TotalizerSet{"EveryLetter",
                     "1150.00",
                     {{"C", "10.00"}, {"Can-T", "5.00"}, {"D", "2.00"}, {"A", "1.00"}}},
        TotalizerSet{
            "LowerCaseLetters", "1150.00", {{"c", "10.00"}, {"dt", "2.00"}, {"a", "1.00"}}},
        TotalizerSet{"None", "1150.00", {}},
        TotalizerSet{
            "OnlyOtherCodes", "1150.00", {{"OPNF", "9.00"}, {std::nullopt, "4.00"}, {"", "5.00"}}},
        TotalizerSet{"NullAmounts", "1150.00", {{"C", "NULL"}, {"C", "4.00"}, {"D", "NULL"}}},
        TotalizerSet{"OnlyNullAmounts", "1150.00", {{"C", "NULL"}, {"A", "NULL"}}},
        TotalizerSet{"WithoutGrandTotal", "NULL", {{"C", "10.00"}, {"D", "2.00"}}}),
    [](const ::testing::TestParamInfo<TotalizerSet>& info) {
        return std::string(info.param.name);
    });

// The start of a reduction's COO range: the verification pass's, however the previous
// reduction stands and whatever the counter's column type. The reduction itself is CRZ 100 (0
// in an unsigned column), COO 1000, idEcf 1, on the 13th.
struct PreviousSet {
    const char* name;
    std::vector<Reduction> others;
    int cooInicial;  // -1: two previous reductions share the counter; the verification says
    const char* counterType = nullptr;  // the CRZ column's, when not INT
    const char* ownCrz = "100";
};
void PrintTo(const PreviousSet& c, std::ostream* os) {
    *os << c.name;
}

class ReportRangeStart : public ChainFixture, public ::testing::WithParamInterface<PreviousSet> {};

TEST_P(ReportRangeStart, IsWhereTheVerificationPassStartsIt) {
    if (GetParam().counterType)
        database.exec(std::string("ALTER TABLE reducoes MODIFY CRZ ") + GetParam().counterType);
    database.exec("CREATE INDEX reducoes_ecf_crz ON reducoes (idEcf, CRZ)");
    for (const Reduction& r : GetParam().others) addReduction(r);
    addReduction({.CRZ = GetParam().ownCrz});
    const std::vector<ReportedReduction> lines = report({2017, 1, 13}, {2017, 1, 13});
    ASSERT_EQ(lines.size(), 1u);
    const VerificationResult& verified = runVerificationPass(window, objects, state);
    EXPECT_EQ(lines[0].cooInicial, verified.cooInicial);
    if (GetParam().cooInicial >= 0) {
        EXPECT_EQ(lines[0].cooInicial, GetParam().cooInicial);
    }
}

Reduction before(const char* idEcf, const char* crz, const char* coo) {
    return {.idEcf = idEcf, .dtMovimento = "2017-01-10", .CRZ = crz, .COO = coo};
}

constexpr const char* kTextCounter = "VARCHAR(10) NULL";

INSTANTIATE_TEST_SUITE_P(
    Previous, ReportRangeStart,
    ::testing::Values(
        PreviousSet{"FirstOfPrinter", {}, 0},
        PreviousSet{"Adjacent", {before("1", "99", "400")}, 401},
        PreviousSet{"AdjacentWithoutCoo", {before("1", "98", "300"), before("1", "99", "NULL")}, 0},
        PreviousSet{"AcrossAGap", {before("1", "50", "200"), before("1", "97", "300")}, 301},
        PreviousSet{
            "LaterOnesIgnored", {before("1", "99", "400"), before("1", "101", "1200")}, 401},
        PreviousSet{"OtherPrinterIgnored", {before("2", "99", "400")}, 0},
        PreviousSet{"FoundByPrinterNotSerial",
                    {{.idEcf = "1",
                      .numFabricacao = "OUTRO",
                      .dtMovimento = "2017-01-10",
                      .CRZ = "99",
                      .COO = "400"}},
                    401},
        PreviousSet{"TwoAtTheAdjacentCounter",
                    {before("1", "98", "300"), before("1", "99", "400"), before("1", "99", "500")},
                    -1},
        PreviousSet{
            "UnsignedCounterAtZero", {before("1", "0", "400")}, 0, "INT UNSIGNED NULL", "0"},
        // Unpadded text compares as text, where 99 is above 100 though it is the adjacent counter
        // by number; the adjacent one counts only where it is also the largest below as text.
        PreviousSet{"TextCounterAdjacentOnlyByNumber", {before("1", "99", "400")}, 0, kTextCounter},
        PreviousSet{"TextCounterBelowAsText",
                    {before("1", "10", "300"), before("1", "99", "400")},
                    301,
                    kTextCounter},
        PreviousSet{"TextCounterAdjacentAsText",
                    {before("1", "98", "300"), before("1", "989", "400")},
                    401,
                    kTextCounter,
                    "990"},
        PreviousSet{"TextCounterBetweenAsText",
                    {before("1", "989", "400"), before("1", "9895", "700")},
                    701,
                    kTextCounter,
                    "990"}),
    [](const ::testing::TestParamInfo<PreviousSet>& info) { return std::string(info.param.name); });

// A printer's counters around a range of days (10 to 12 January) and the gaps the report finds
// next to the range's reductions: "first-last after before", the days as AAAA-MM-DD, "?" for a
// neighbour without a day. A neighbour is the reduction of the same idEcf with the nearest
// counter, whatever its serial number or day.
struct CounterRow {
    int day;  // of January; 0 for a null day
    Number crz;
    Text serial = kSerial;
};
struct GapCase {
    const char* name;
    std::vector<CounterRow> rows;
    std::vector<std::string> gaps;
    bool unsignedCounter = false;
};
void PrintTo(const GapCase& c, std::ostream* os) {
    *os << c.name;
}

class ReportGaps : public ChainFixture, public ::testing::WithParamInterface<GapCase> {};

TEST_P(ReportGaps, AreTheCountersMissingNextToTheRange) {
    if (GetParam().unsignedCounter)
        database.exec("ALTER TABLE reducoes MODIFY CRZ INT UNSIGNED NULL");
    database.exec("CREATE INDEX reducoes_ecf_crz ON reducoes (idEcf, CRZ)");
    for (const CounterRow& row : GetParam().rows) {
        const std::string day = std::string(row.day < 10 ? "0" : "") + std::to_string(row.day);
        addReduction({.numFabricacao = row.serial,
                      .dtMovimento = row.day ? Text("2017-01-" + day) : std::nullopt,
                      .CRZ = row.crz});
    }
    const std::vector<ReductionKey> keys =
        listReductions(window, objects, std::nullopt, {2017, 1, 10}, {2017, 1, 12});
    std::vector<std::string> gaps;
    runBatchedReport(
        objects, keys, [](const ReportedReduction&) {},
        [&](const MissingReductions& gap) {
            gaps.push_back(std::to_string(gap.firstCrz) + "-" + std::to_string(gap.lastCrz) + " " +
                           (gap.after ? gap.after->isoText() : "?") + " " +
                           (gap.before ? gap.before->isoText() : "?"));
        });
    EXPECT_EQ(gaps, GetParam().gaps);
}

INSTANTIATE_TEST_SUITE_P(
    Counters, ReportGaps,
    ::testing::Values(
        GapCase{"Consecutive", {{9, "1"}, {10, "2"}, {11, "3"}, {12, "4"}, {13, "5"}}, {}},
        GapCase{"Inside",
                {{9, "1"}, {10, "2"}, {11, "5"}, {12, "6"}, {13, "7"}},
                {"3-4 2017-01-10 2017-01-11"}},
        GapCase{"BeforeTheRange",
                {{9, "1"}, {10, "4"}, {11, "5"}, {12, "6"}, {13, "7"}},
                {"2-3 2017-01-09 2017-01-10"}},
        GapCase{"AfterTheRange",
                {{9, "1"}, {10, "2"}, {11, "3"}, {12, "4"}, {13, "8"}},
                {"5-7 2017-01-12 2017-01-13"}},
        GapCase{"NoNeighbourOutside", {{10, "2"}, {11, "3"}, {12, "4"}}, {}},
        GapCase{"FarNeighbours",
                {{1, "1"}, {10, "5"}, {11, "6"}, {12, "7"}, {20, "12"}, {21, "13"}},
                {"2-4 2017-01-01 2017-01-10", "8-11 2017-01-12 2017-01-20"}},
        GapCase{"NeighboursWithoutADay",
                {{0, "1"}, {10, "3"}, {11, "4"}, {12, "5"}, {0, "9"}},
                {"2-2 ? 2017-01-10", "6-8 2017-01-12 ?"}},
        GapCase{"NeighbourOfAnotherSerialNumber",
                {{9, "1", "ANOTHER0001"}, {10, "3"}, {11, "4", "ANOTHER0001"}, {12, "5"}},
                {"2-2 2017-01-09 2017-01-10"}},
        GapCase{"CountersAtAndBelowZero",
                {{9, "-3"}, {10, "0"}, {11, "1"}, {12, "2"}},
                {"-2--1 2017-01-09 2017-01-10"}},
        GapCase{"UnsignedCounterAtZero",
                {{10, "0"}, {11, "1"}, {12, "3"}, {13, "4"}},
                {"2-2 2017-01-11 2017-01-12"},
                true}),
    [](const ::testing::TestParamInfo<GapCase>& info) { return std::string(info.param.name); });

// A day's reduction whatever the movement date's column holds: the report lists the day and
// finds its reduction and the previous one as the verification pass does, a time of day counting
// for its date, and the reduction of the day after (at its first second) is not the day's.
struct DayColumnCase {
    const char* name;
    const char* columnType;
    const char* previous;  // the day before's reduction, as stored
    const char* day;
    const char* next;
};
void PrintTo(const DayColumnCase& c, std::ostream* os) {
    *os << c.name;
}

class ReportDayColumn : public ChainFixture, public ::testing::WithParamInterface<DayColumnCase> {};

TEST_P(ReportDayColumn, FindsTheDaysReductionAsTheVerificationPass) {
    const DayColumnCase& c = GetParam();
    database.exec(std::string("ALTER TABLE reducoes MODIFY dtMovimento ") + c.columnType);
    addReduction({.dtMovimento = c.previous, .CRZ = "99", .COO = "400"});
    addReduction({.dtMovimento = c.day, .CRZ = "100", .COO = "600", .gt = "5010.00"});
    addReduction({.dtMovimento = c.next, .CRZ = "101", .COO = "800", .gt = "5020.00"});
    addCoupon({.numNF = "450"}, "10.00");

    const std::vector<ReportedReduction> lines = report({2017, 1, 13}, {2017, 1, 13});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].reductionFound);
    EXPECT_EQ(lines[0].reductionsOfDay, 1);
    EXPECT_EQ(lines[0].cooInicial, 401);
    EXPECT_EQ(lines[0].cooFinal, 599);
    EXPECT_TRUE(lines[0].agrees(IatMode::Rounding));

    const VerificationResult& verified = runVerificationPass(window, objects, state);
    EXPECT_TRUE(verified.reductionFound);
    EXPECT_EQ(verified.reductionsOfDay, 1);
    EXPECT_EQ(verified.idReducao, lines[0].idReducao);
    EXPECT_EQ(verified.cooInicial, 401);
    EXPECT_EQ(verified.cooFinal, 599);
    EXPECT_TRUE(verified.agrees());
}

INSTANTIATE_TEST_SUITE_P(
    Columns, ReportDayColumn,
    ::testing::Values(DayColumnCase{"Date", "DATE NULL", "2017-01-12", "2017-01-13", "2017-01-14"},
                      DayColumnCase{"DatetimeAtMidnight", "DATETIME NULL", "2017-01-12 00:00:00",
                                    "2017-01-13 00:00:00", "2017-01-14 00:00:00"},
                      DayColumnCase{"DatetimeWithATimeOfDay", "DATETIME NULL",
                                    "2017-01-12 23:59:59", "2017-01-13 18:30:00",
                                    "2017-01-14 00:00:00"},
                      DayColumnCase{"TimestampWithATimeOfDay", "TIMESTAMP NULL",
                                    "2017-01-12 08:00:00", "2017-01-13 23:59:59",
                                    "2017-01-14 00:00:00"},
                      DayColumnCase{"Text", "VARCHAR(8) NULL", "20170112", "20170113", "20170114"}),
    [](const ::testing::TestParamInfo<DayColumnCase>& info) {
        return std::string(info.param.name);
    });

// Two reductions of one printer on one day, the higher idReducao stored first: whatever order
// the table's engine gives their rows in, the report and the verification pass take the one with
// the lowest idReducao, and both count the two.
class TwoReductionsOfADay : public ChainFixture,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(TwoReductionsOfADay, AreOneReductionInBothPasses) {
    const std::string engine = GetParam();
    database.exec("ALTER TABLE reducoes ENGINE=" + engine);
    database.exec(
        "INSERT INTO reducoes (idReducao, idEcf, numFabricacao, dtMovimento, CRZ, COO, gt, "
        "gtInicial) VALUES (20, 2, '" +
        std::string(kSerial) + "', '2017-01-13', 7, 300, 999.00, 0), (10, 1, '" +
        std::string(kSerial) + "', '2017-01-13', 100, 600, 150.00, 0)");
    // The fixture reaches the case: this engine gives the rows in another order than their ids.
    const std::string delivered =
        database.queryScalar("SELECT idReducao FROM reducoes WHERE dtMovimento = '20170113'");
    EXPECT_EQ(delivered, engine == "MyISAM" ? "20" : "10");
    addCoupon({.numNF = "450"}, "150.00");

    const std::vector<ReportedReduction> lines = report({2017, 1, 13}, {2017, 1, 13});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].idReducao, 10);
    EXPECT_EQ(lines[0].reductionsOfDay, 2);
    EXPECT_EQ(lines[0].cooFinal, 599);
    EXPECT_EQ(lines[0].ecf[kGrossSale].text(), "150");

    const VerificationResult& verified = runVerificationPass(window, objects, state);
    EXPECT_EQ(verified.idReducao, 10);
    EXPECT_EQ(verified.reductionsOfDay, 2);
    EXPECT_EQ(verified.cooFinal, 599);
    EXPECT_EQ(verified.pairs[kGrossSale].ecf.text(), "150");
    EXPECT_TRUE(verified.agrees());
    EXPECT_EQ(severalReductionsText(verified),
              "Há 2 reduções Z do número de série \"" + std::string(kSerial) +
                  "\" em 13/01/2017: foi usada a de menor idReducao (10). Confira as outras no "
                  "banco.");
}

INSTANTIATE_TEST_SUITE_P(Engines, TwoReductionsOfADay, ::testing::Values("InnoDB", "MyISAM"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// An item that no IAT mode can add to a total (its gross beyond what an amount holds) fails its
// day's line in both modes, as it stops the verification pass of that day; the printer's other
// days are summed and given all the same.
class ReportWithAnItemNoModeSums : public ChainFixture {};

TEST_F(ReportWithAnItemNoModeSums, FailsOnlyThatDay) {
    addReduction({.dtMovimento = "2017-01-12", .CRZ = "99", .COO = "400", .gt = "5005.00"});
    addReduction({.CRZ = "100", .COO = "600"});
    addCoupon({.numNF = "300"}, "5.00");
    addItem(addMovement({.CCF = "2", .numNF = "450"}),
            {.qtde = "999999999999", .valUn = "99999.0000"});

    const std::vector<ReportedReduction> lines = report({2017, 1, 12}, {2017, 1, 13});
    ASSERT_EQ(lines.size(), 2u);
    for (IatMode iat : kIatModes) {
        SCOPED_TRACE(iatName(iat));
        EXPECT_FALSE(lines[0].failedIn(iat));
        EXPECT_TRUE(lines[0].agrees(iat));
        EXPECT_TRUE(lines[1].failedIn(iat));
        EXPECT_FALSE(lines[1].agrees(iat));
    }
    EXPECT_NE(lines[1].failures[0], "");

    window.screen.date = {2017, 1, 13};
    EXPECT_THROW(runVerificationPass(window, objects, state), std::exception);
}

// The statements of one report, counted by the server for the report's own session.
class ReportStatements : public ChainFixture {
  protected:
    struct Counters {
        long long prepared = 0, executed = 0, questions = 0;
    };
    // Session counters belong to one connection, so this must query through the same
    // objects.connection that the report uses.
    Counters sessionCounters() {
        db::Query query(objects.connection, "ZQueryStatus");
        query.setSQL(
            "SELECT VARIABLE_NAME, VARIABLE_VALUE FROM information_schema.SESSION_STATUS"
            " WHERE VARIABLE_NAME IN ('COM_STMT_PREPARE', 'COM_STMT_EXECUTE', 'QUESTIONS')");
        query.open();
        Counters counters;
        // The WHERE clause admits three names, so whatever is neither of the first two is
        // QUESTIONS.
        for (; !query.eof(); query.next()) {
            const std::string name = query.asString("VARIABLE_NAME");
            const long long value = std::stoll(query.asString("VARIABLE_VALUE"));
            (name == "COM_STMT_PREPARE"   ? counters.prepared
             : name == "COM_STMT_EXECUTE" ? counters.executed
                                          : counters.questions) = value;
        }
        return counters;
    }

    // What the server counts for the lines of a report from the 1st to `lastDay`, after the
    // list of reductions; the reading of the counters adds the same to every count.
    Counters count(int lastDay, std::size_t& lineCount) {
        // Listed before the first reading, so that its own statements stay out of the difference.
        const std::vector<ReductionKey> keys =
            listReductions(window, objects, std::nullopt, {2017, 1, 1}, {2017, 1, lastDay});
        const Counters before = sessionCounters();
        lineCount = 0;
        runBatchedReport(objects, keys, [&](const ReportedReduction&) { ++lineCount; });
        const Counters after = sessionCounters();
        return {after.prepared - before.prepared, after.executed - before.executed,
                after.questions - before.questions};
    }
};

TEST_F(ReportStatements, DoNotGrowWithTheDays) {
    constexpr int kPrinters = 3;
    buildChain(7, kPrinters, 20);
    std::size_t twoDays = 0, twentyDays = 0;
    const Counters few = count(2, twoDays);
    const Counters many = count(20, twentyDays);
    // Equal counts prove something only if the longer range really has more lines.
    ASSERT_LT(twoDays, twentyDays);
    EXPECT_EQ(few.prepared, many.prepared);
    EXPECT_EQ(few.executed, many.executed);
    // QUESTIONS also counts statements sent as plain text, which the two counters of prepared
    // statements would miss.
    EXPECT_EQ(few.questions, many.questions);
    // Two statements for each printer, plus the reading of the counters.
    EXPECT_LE(many.executed, 2 * kPrinters + 1);
    // Unlike the executions, at most 2 * 3 + 1 = 7, this limit has no factor for printers: a
    // statement has to be prepared once and executed again for each of them.
    EXPECT_LE(many.prepared, 2 + 1);
}

}  // namespace
}  // namespace conferez::testing
