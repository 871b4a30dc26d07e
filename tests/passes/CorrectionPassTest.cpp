#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "CorrectionFixture.h"
#include "database/DatabaseError.h"
#include "passes/Statements.h"

namespace conferez::testing {
namespace {

class CorrectionPassTest : public CorrectionFixture {};

TEST_F(CorrectionPassTest, OnlyTheGrossDifferingGivesDadosOkAndWritesNothing) {
    const int m = movement();
    addItem(m, {.qtde = "1", .valUn = "10"});
    // Counted in the gross only: an item of a sale whose cancelado is neither "S" nor "N".
    addItem(m, {.qtde = "1", .valUn = "3", .cancelado = std::nullopt});
    // Leaves cancellations, discounts, increases and net sale without a difference. The second
    // item's 3 is in the gross of the sales and not in the printer's, which leaves -3 there.
    setDifferences({});
    ASSERT_EQ(differenceTexts()[0], "-3");

    const Snapshot before = snapshot();
    // Drops the events of the setup, so that the first one left is the first that the pass causes.
    window.events.clear();
    EXPECT_TRUE(corrigir().empty());

    EXPECT_EQ(window.messages, std::vector<std::string>{"Dados Ok"});
    expectOnlyChanges(before, snapshot(), {});
    // The message comes first, then the closing verification pass shows the gross as before.
    ASSERT_EQ(window.events.front(), "message Dados Ok");
    EXPECT_GT(window.events.size(), 1u);
    EXPECT_EQ(differenceTexts(), (Row{"-3", "0", "0", "0", "0"}));
}

TEST_F(CorrectionPassTest, RightAfterStartUpVerifiesThenReportsTheMissingField) {
    addItem(movement(), {.qtde = "1", .valUn = "10"});
    setDifferences({.VendaLiquida = "1"});
    // A stale value on the screen. It turns into 1 below only because the pass verifies, even
    // though it then ends in an error.
    window.shown.differences[kNetSale] = "0,00";

    // A form just created: nothing has run on its own database objects.
    DatabaseObjects fresh;
    test::configure(fresh.connection, database);
    PassState freshState;
    const Snapshot before = snapshot();
    try {
        runCorrectionPass(window, fresh, freshState);
        // FAIL returns from the test and throws nothing, so the catch below sees just what the
        // pass throws.
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "ZQuery2: Field 'cancelamentos' not found");
    }
    expectOnlyChanges(before, snapshot(), {});
    // The error comes with a verification that ran to its end, so state and screen hold full
    // totals although nothing was corrected.
    EXPECT_TRUE(freshState.verification.complete);
    EXPECT_EQ(window.shown.differences[kNetSale], "1");
}

// Zeros that agree are no verification: not "Dados Ok", but which serial number and date found
// no reduction; nothing is read or written.
TEST_F(CorrectionPassTest, AfterAPassThatFoundNoReductionSaysSoAndWritesNothing) {
    addItem(movement(), {.qtde = "1", .valUn = "10"});
    setDifferences({.cancelamentos = "2", .VendaLiquida = "1"});
    // No reduction is found for the 20th, so there is nothing to compare, although the differences
    // of 2 and 1 still exist for the earlier day.
    window.screen.date = {2017, 1, 20};
    filtrar();

    const Snapshot before = snapshot();
    // A dry run has to give the same refusal as a real run. The messages are cleared so that each
    // turn is judged by its own.
    for (bool dryRun : {true, false}) {
        window.messages.clear();
        EXPECT_TRUE(corrigir(dryRun).empty());
        EXPECT_EQ(window.messages,
                  std::vector<std::string>{noReductionText(kSerial, {2017, 1, 20})});
    }
    expectOnlyChanges(before, snapshot(), {});
}

// 3 x 0,333 agrees with the printer's 1,00 when rounded and is 0,01 short when truncated: checked
// in truncation, the difference is the wrong mode's and is written nowhere.
TEST_F(CorrectionPassTest, AfterAPassThatAgreesOnlyInTheOtherIatModeWritesNothing) {
    addItem(movement(), {.qtde = "3", .valUn = "0.333"});
    // The differences are set to zero while rounding is on, so the printer's total matches the
    // rounded sum. With truncation switched on first, the truncated sum would be matched instead
    // and nothing would differ.
    window.screen.iatMode = IatMode::Rounding;
    setDifferences({});
    window.screen.iatMode = IatMode::Truncation;
    filtrar();
    // Checks the precondition; without it the refusals below could have another cause.
    ASSERT_TRUE(state.verification.agreesInOtherModeOnly());

    const Snapshot before = snapshot();
    for (bool dryRun : {true, false}) {
        window.messages.clear();
        EXPECT_TRUE(corrigir(dryRun).empty());
        EXPECT_EQ(window.messages,
                  std::vector<std::string>{
                      "Todos os totais conferem em arredondamento e não em truncamento: confira "
                      "a configuração de IAT da impressora."});
    }
    expectOnlyChanges(before, snapshot(), {});
    EXPECT_EQ(differenceTexts()[kNetSale], "0,01");
}

TEST_F(CorrectionPassTest, QuantitiesBelowOneAreNeverChanged) {
    const int m = movement();
    // 0.999 is the closest to 1 from below that three decimals can hold. A null quantity isn't at
    // least 1 either, so it is passed over like the rest.
    for (const char* qtde : {"0.5", "0", "NULL", "0.999"}) {
        addItem(m, {.qtde = qtde, .valUn = "10"});
    }
    setDifferences({.VendaLiquida = "1"});

    const Snapshot before = snapshot();
    EXPECT_TRUE(corrigir().empty());
    expectOnlyChanges(before, snapshot(), {});
    // No row took it: no message, and the difference is still on show.
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(window.shown.differences[kNetSale], "1");
}

TEST_F(CorrectionPassTest, TheLowestQuantityFromOneUpTakesTheCorrection) {
    const int m = movement();
    // The row that takes the correction is inserted third, after quantities of 2 and 0.5. Neither
    // the order of insertion nor the lowest quantity of all would pick it.
    addItem(m, {.qtde = "2", .valUn = "10"});
    addItem(m, {.qtde = "0.5", .valUn = "10"});
    const int one = addItem(m, {.qtde = "1", .valUn = "10"});
    addItem(m, {.qtde = "NULL", .valUn = "10"});
    setDifferences({.VendaLiquida = "1"});

    const Snapshot before = snapshot();
    corrigir();
    expectOnlyChanges(before, snapshot(), {{"itens", one, "valUn", "11.0000"}});
    // At a quantity of 1, raising the unit price by 1 moves the net sale by exactly 1, so nothing
    // remains.
    EXPECT_EQ(window.shown.differences[kNetSale], "0");
}

struct NegativeCase {
    const char* difference;
    const char* secondRowValUn;  // nullptr: no row can take it
};

class NegativeDifference : public CorrectionFixture,
                           public ::testing::WithParamInterface<NegativeCase> {};

// The first row has the lower quantity and is tried first, but its price of 2 can't go down by 2
// or more and stay above zero. The second starts at 10 and takes what leaves it positive.
TEST_P(NegativeDifference, PassesOverARowItWouldTakeToZeroOrBelow) {
    const int m = movement();
    addItem(m, {.qtde = "1", .valUn = "2"});
    const int second = addItem(m, {.qtde = "2", .valUn = "10"});
    setDifferences({.VendaLiquida = GetParam().difference});

    const Snapshot before = snapshot();
    // The pass's own account of its changes, which has to agree with what the snapshots show.
    const auto made = corrigir();
    if (GetParam().secondRowValUn) {
        expectOnlyChanges(before, snapshot(),
                          {{"itens", second, "valUn", GetParam().secondRowValUn}});
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].idItem, std::to_string(second));
    } else {
        expectOnlyChanges(before, snapshot(), {});
        EXPECT_TRUE(made.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(CorrectionPass, NegativeDifference,
                         // The second row's price moves its amount (quantity 2) by the difference.
                         ::testing::Values(NegativeCase{"-2", "9.0000"},  // first row to exactly 0
                                           NegativeCase{"-5", "7.5000"},
                                           NegativeCase{"-2.37", "8.8150"},
                                           NegativeCase{"-10", "5.0000"},
                                           NegativeCase{"-20", nullptr}));

TEST_F(CorrectionPassTest, UnitPriceOfAQuantityThreeRowMovesItsAmountByTheDifference) {
    const int item = addItem(movement(), {.qtde = "3", .valUn = "10"});
    database.exec("UPDATE itens SET subTotal = 30 WHERE idItem = " + std::to_string(item));
    setDifferences({.VendaLiquida = "1"});

    const Snapshot before = snapshot();
    corrigir();
    // 3 x 10,333 = 30,999, which the printer rounds to 31,00: the price of three decimals nearest
    // to 10 + 1/3. subTotal keeps its stored value: the snapshot would show any other change.
    expectOnlyChanges(before, snapshot(), {{"itens", item, "valUn", "10.3330"}});
    EXPECT_EQ(differenceTexts(), (Row{"0", "0", "0", "0", "0"}));
}

TEST_F(CorrectionPassTest, OneRowTakesDiscountsIncreasesAndNetSaleAsThreeStores) {
    const int m = movement();
    const int item =
        addItem(m, {.qtde = "1", .valUn = "10", .valAcrecimo = "1", .valDesconto = "1"});
    setDifferences({.descontos = "0.5", .acrescimos = "0.25", .VendaLiquida = "0.5"});

    const Snapshot before = snapshot();
    // The changes come back in the order they were sent. Discounts and increases come before the
    // unit price because they move the net sale too; a unit price corrected first would be off
    // again after them.
    const auto made = corrigir();
    const std::string id = std::to_string(item), mov = std::to_string(m);
    // The net sale comes last: 0,5, and the 0,25 that the discount (-0,5) and the increase
    // (+0,25) take off it.
    EXPECT_EQ(made, (std::vector<ItemCorrection>{
                        {id, mov, "valDesconto", money("1"), money("1.5")},
                        {id, mov, "valAcrecimo", money("1"), money("1.25")},
                        {id, mov, "valUn", money("10"), money("10.75")},
                    }));
    expectOnlyChanges(before, snapshot(),
                      {{"itens", item, "valDesconto", "1.5000"},
                       {"itens", item, "valAcrecimo", "1.2500"},
                       {"itens", item, "valUn", "10.7500"}});
    // Positions 2, 3 and 4 are discounts, increases and net sale, all of them settled in this one
    // pass.
    EXPECT_EQ(differenceTexts()[2], "0");
    EXPECT_EQ(differenceTexts()[3], "0");
    EXPECT_EQ(differenceTexts()[4], "0");
}

TEST_F(CorrectionPassTest, DiscountShortAndNetSaleByAsMuchConvergeInOneCorrigir) {
    const int item = addItem(movement(), {.qtde = "1", .valUn = "10", .valDesconto = "1"});
    setDifferences({.descontos = "1", .VendaLiquida = "-1"});

    // The discounts correction lowers the net sale by the 1 that it differed by: nothing is
    // left for the net sale correction.
    const Snapshot before = snapshot();
    corrigir();
    expectOnlyChanges(before, snapshot(), {{"itens", item, "valDesconto", "2.0000"}});
    EXPECT_EQ(differenceTexts(), (Row{"0", "0", "0", "0", "0"}));

    corrigir();
    // The sole message in the list, which also shows that the first run, having made a change,
    // gave none.
    EXPECT_EQ(window.messages, std::vector<std::string>{"Dados Ok"});
}

// Rows given in the order of their quantity, each in a movement of its own.
struct Line {
    std::string qtde;
    std::string valUn;
    Text cancelado;
    Text stMov;
    // A discount of 0 takes no correction, so a line has to set this to be a candidate for the
    // discounts.
    std::string valDesconto = "0";
};

struct Expected {
    // Index into the case's lines, turned into a database id once the rows exist.
    std::size_t line;
    std::string column;
    std::string value;
};

struct StatusCase {
    const char* name;
    std::vector<Line> lines;
    Differences differences;
    // The complete list of changes: an empty one means that no row may take anything.
    std::vector<Expected> changes;
};

class QualifyingRows : public CorrectionFixture,
                       public ::testing::WithParamInterface<StatusCase> {};

TEST_P(QualifyingRows, TakeTheCorrectionsTheirCodesAllow) {
    // Kept in line order, because the expected changes name a row by its line and the ids aren't
    // known before the rows are in.
    std::vector<int> ids;
    for (const Line& l : GetParam().lines) {
        ids.push_back(addItem(movement(l.stMov), {.qtde = l.qtde,
                                                  .valUn = l.valUn,
                                                  .valDesconto = l.valDesconto,
                                                  .cancelado = l.cancelado}));
    }
    setDifferences(GetParam().differences);

    const Snapshot before = snapshot();
    corrigir();
    std::vector<Change> changes;
    // The at call throws on a line the case doesn't have, so a slip in the table can't pass as a
    // change.
    for (const Expected& e : GetParam().changes) {
        changes.push_back({"itens", ids.at(e.line), e.column, e.value});
    }
    expectOnlyChanges(before, snapshot(), changes);
}

INSTANTIATE_TEST_SUITE_P(
    CorrectionPass, QualifyingRows,
    ::testing::Values(
        StatusCase{"CancelledItemOfASale",
                   {{"1", "5", "S", "E"}, {"2", "10", "N", "E"}},
                   {.cancelamentos = "1", .VendaLiquida = "1"},
                   {{0, "valUn", "6.0000"}, {1, "valUn", "10.5000"}}},
        StatusCase{"CancelledItemOfAMovementNeitherEnorM",
                   {{"1", "5", "S", "X"}, {"2", "10", "N", "E"}},
                   {.cancelamentos = "1", .VendaLiquida = "1"},
                   {{0, "valUn", "6.0000"}, {1, "valUn", "10.5000"}}},
        StatusCase{"ItemOfAMovementNeitherEnorMTakesOnlyCancellations",
                   {{"1", "5", "N", "X", "1"}, {"2", "10", "N", "E", "1"}},
                   {.cancelamentos = "1", .descontos = "1", .VendaLiquida = "1"},
                   // The net sale takes 2 (its 1, and the 1 that the discount takes off) over the
                   // row's quantity.
                   {{0, "valUn", "6.0000"}, {1, "valDesconto", "2.0000"}, {1, "valUn", "11.0000"}}},
        // A row of a sale whose cancelado is null counts in no total but the gross: it takes
        // nothing, whatever movement the rows before it belong to.
        StatusCase{"NullCanceladoOfASaleTakesNoCancellations",
                   {{"1", "5", std::nullopt, "E"}, {"2", "10", "N", "X"}},
                   {.cancelamentos = "1"},
                   {{1, "valUn", "10.5000"}}},
        StatusCase{"OtherCanceladoOfAnotherMovementTakesCancellations",
                   {{"1", "10", "N", "E"}, {"2", "5", "X", "X"}, {"3", "4", "N", "X"}},
                   {.cancelamentos = "1"},
                   {{1, "valUn", "5.5000"}}},
        StatusCase{"NullCanceladoOfASaleAfterAnotherMovementTakesNothing",
                   {{"1", "1", "N", "X"}, {"2", "5", std::nullopt, "E"}},
                   {.cancelamentos = "-2"},
                   {}},
        StatusCase{"NullCanceladoAfterASkippedRowTakesNothing",
                   {{"0.5", "10", "N", "E"}, {"1", "5", std::nullopt, "E"}},
                   {.cancelamentos = "1"},
                   {}},
        // The server compares the codes as the verification's item query does: on a collation
        // that ignores case, as a shop's usually does, a lower-case code counts as upper-case.
        StatusCase{"LowerCaseNCountsAsN",
                   {{"1", "5", "n", "E", "1"}, {"2", "10", "N", "E", "1"}},
                   {.cancelamentos = "1", .descontos = "1", .VendaLiquida = "1"},
                   {{0, "valDesconto", "2.0000"}, {0, "valUn", "7.0000"}}},
        StatusCase{"LowerCaseSCountsAsS",
                   {{"1", "10", "N", "E"}, {"2", "5", "s", "E"}, {"3", "4", "N", "X"}},
                   {.cancelamentos = "1"},
                   {{1, "valUn", "5.5000"}}},
        StatusCase{"LowerCaseECountsAsE",
                   {{"1", "5", "N", "e"}, {"2", "10", "N", "E"}},
                   {.cancelamentos = "1", .VendaLiquida = "1"},
                   {{0, "valUn", "6.0000"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A discount or an increase is corrected only on a row that already has one: with null or 0 the
// row is passed over, though its quantity would put it first.
class AmountThatNeverQualifies : public CorrectionFixture,
                                 public ::testing::WithParamInterface<const char*> {};

TEST_P(AmountThatNeverQualifies, LeavesDiscountsAndIncreasesToTheNextRow) {
    const int m = movement();
    addItem(m, {.qtde = "1", .valUn = "10", .valAcrecimo = GetParam(), .valDesconto = GetParam()});
    const int next =
        addItem(m, {.qtde = "2", .valUn = "10", .valAcrecimo = "1", .valDesconto = "1"});
    // The two differences cancel out in the net sale, as the discount takes 1 off and the increase
    // puts 1 on. No unit price is written, so the first row, whose price could take one, stays as
    // it was.
    setDifferences({.descontos = "1", .acrescimos = "1"});

    const Snapshot before = snapshot();
    corrigir();
    expectOnlyChanges(
        before, snapshot(),
        {{"itens", next, "valDesconto", "2.0000"}, {"itens", next, "valAcrecimo", "2.0000"}});
}

INSTANTIATE_TEST_SUITE_P(CorrectionPass, AmountThatNeverQualifies, ::testing::Values("NULL", "0"));

TEST_F(CorrectionPassTest, ANullUnitPriceRowIsPassedOverWithoutAnError) {
    const int cancelled = addItem(movement(), {.qtde = "1", .valUn = "5", .cancelado = "S"});
    // By its codes and quantity this row could take the net sale, but it has no price to add to.
    // The cancelled row can't take it either, so that difference stays at 1.
    addItem(movement(), {.qtde = "2", .valUn = "NULL"});
    setDifferences({.cancelamentos = "1", .VendaLiquida = "1"});

    const Snapshot before = snapshot();
    const auto made = corrigir();
    // The row that is passed over doesn't stop the pass: the correction that another row can take
    // is still made.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].column, "valUn");
    expectOnlyChanges(before, snapshot(), {{"itens", cancelled, "valUn", "6.0000"}});
    EXPECT_EQ(window.shown.differences[kCancellations], "0");
    EXPECT_EQ(window.shown.differences[kNetSale], "1");  // no row could take it
}

TEST_F(CorrectionPassTest, DryRunWritesNothingAndReportsWhatARealRunWrites) {
    const int cancelledMovement = movement();
    const int cancelled = addItem(cancelledMovement, {.qtde = "1", .valUn = "5", .cancelado = "S"});
    const int m = movement();
    const int sale =
        addItem(m, {.qtde = "2", .valUn = "10", .valAcrecimo = "1", .valDesconto = "1"});
    setDifferences(
        {.cancelamentos = "1", .descontos = "0.5", .acrescimos = "-0.25", .VendaLiquida = "2"});

    const Snapshot before = snapshot();
    const auto dry = corrigir(/*dryRun=*/true);
    expectOnlyChanges(before, snapshot(), {});
    EXPECT_EQ(window.shown.differences[kCancellations], "1");

    const auto real = corrigir();
    EXPECT_EQ(dry, real);
    const std::string sid = std::to_string(sale), mid = std::to_string(m);
    EXPECT_EQ(real, (std::vector<ItemCorrection>{
                        {std::to_string(cancelled), std::to_string(cancelledMovement), "valUn",
                         money("5"), money("6")},
                        {sid, mid, "valDesconto", money("1"), money("1.5")},
                        {sid, mid, "valAcrecimo", money("1"), money("0.75")},
                        {sid, mid, "valUn", money("10"), money("11.375")},
                    }));
    expectOnlyChanges(before, snapshot(),
                      {{"itens", cancelled, "valUn", "6.0000"},
                       {"itens", sale, "valDesconto", "1.5000"},
                       {"itens", sale, "valAcrecimo", "0.7500"},
                       {"itens", sale, "valUn", "11.3750"}});
}

// The last verification pass stopped in its item walk: its sales totals are partial sums.
class UnfinishedVerification : public CorrectionPassTest {
  protected:
    // An amount no printer total can hold, on the first coupon of the walk.
    std::string stopTheVerificationPass() {
        addItem(movement(), {.qtde = "1", .valUn = "10"});
        setDifferences({.VendaLiquida = "1"});
        // Goes in after the differences are set, so that the filtering below is what meets it. Its
        // quantity times its price comes to about 10 to the power of 23.
        hugeItem = addItem(addMovement({.CCF = "0", .numNF = "101"}),
                           {.qtde = "999999999999.999", .valUn = "99999999999.9999"});
        try {
            filtrar();
        } catch (const std::exception& e) {
            // This flag is what tells partial sums from full ones; the totals themselves don't
            // show it.
            EXPECT_FALSE(state.verification.complete);
            return e.what();
        }
        // ADD_FAILURE records the failure and goes on. FAIL can't be used here, as it returns
        // without a value and this function has to return a string.
        ADD_FAILURE() << "the verification pass did not stop";
        return {};
    }
    // Id of the item that stops the walk, 0 until stopTheVerificationPass has added it. A test
    // needs it to mend that row.
    int hugeItem = 0;
};

TEST_F(UnfinishedVerification, WritesNothingVerifiesAgainThenSaysSo) {
    stopTheVerificationPass();
    // Mended in the sales system meanwhile, so the closing pass gets through.
    database.exec("UPDATE itens SET qtde = 1, valUn = 1 WHERE idItem = " +
                  std::to_string(hugeItem));

    // Taken after the mending, so that this update doesn't count as a change made by the pass.
    const Snapshot before = snapshot();
    std::vector<ItemCorrection> made;
    // Returns the error's text and fills made through the pointer. The refusal comes out although
    // the closing verification gets through, since the pass began from partial sums.
    EXPECT_EQ(corrigirFailing(&made), kUnfinishedVerification);
    EXPECT_TRUE(made.empty());
    expectOnlyChanges(before, snapshot(), {});
    EXPECT_TRUE(state.verification.complete);
    EXPECT_EQ(window.shown.differences[kNetSale], "0");  // the mended item made up the difference
}

TEST_F(UnfinishedVerification, WhenTheClosingPassFailsToOnlyItsErrorComesOut) {
    const std::string verificationError = stopTheVerificationPass();
    ASSERT_FALSE(verificationError.empty());

    const Snapshot before = snapshot();
    // The item isn't mended here, so the closing pass stops at it again. Its error takes the place
    // of kUnfinishedVerification, and the text equals the one that the filtering gave.
    EXPECT_EQ(corrigirFailing(), verificationError);
    expectOnlyChanges(before, snapshot(), {});
}

// What the screen shows is changed after "Filtrar", then "Corrigir" is clicked.
struct ScreenChange {
    const char* name;
    // Also gets the second database's name, which isn't known until the fixture has created that
    // database. The Database case is the one that uses it.
    std::function<void(RecordingWindow&, const std::string& otherDatabase)> change;
    bool closingPassConnects;  // the changed settings still reach a server
};

class ChangedScreen : public CorrectionFixture, public ::testing::WithParamInterface<ScreenChange> {
  protected:
    test::TestDatabase other{test::Schema::Standard};
};

TEST_P(ChangedScreen, WritesNothingAndTellsTheOperatorToFilterFirst) {
    // A second printer the same day, with a difference of its own.
    addReduction({.idEcf = "2",
                  .numFabricacao = "OUTRA",
                  .dtMovimento = "2017-01-12",
                  .CRZ = "5",
                  .COO = "100"});
    addReduction({.idEcf = "2",
                  .numFabricacao = "OUTRA",
                  .CRZ = "6",
                  .COO = "110",
                  .gt = "1100",
                  .gtInicial = "1000"});
    addItem(movement("E", "OUTRA"), {.qtde = "1", .valUn = "50"});
    addItem(movement(), {.qtde = "1", .valUn = "10"});
    setDifferences({.VendaLiquida = "1"});

    GetParam().change(window, other.name());
    const Snapshot before = snapshot();
    bool stored = false;
    CorrectionOptions options;
    options.journal.beforeStore = [&](const ItemStore&) { stored = true; };
    std::string error;
    try {
        runCorrectionPass(window, objects, state, options);
    } catch (const std::exception& e) {
        error = e.what();
    }
    EXPECT_FALSE(stored);
    expectOnlyChanges(before, snapshot(), {});
    if (GetParam().closingPassConnects) {
        EXPECT_EQ(error, kScreenChanged);
        // The closing pass verified what the screen now shows.
        EXPECT_TRUE(state.verification.complete);
        EXPECT_EQ(state.verification.serial, window.screen.serial);
        // Filtering first makes the changed screen the verified one again.
        filtrar();
        error.clear();
        try {
            runCorrectionPass(window, objects, state, options);
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_NE(error, kScreenChanged);
    } else {
        // The closing pass cannot connect with the changed settings: its error is the one shown.
        EXPECT_NE(error, kScreenChanged);
        EXPECT_FALSE(error.empty());
    }
}

// After the first four changes a server can still be reached, so the closing pass gets through and
// the refusal itself comes out. User, Password and Host break the connection, and then its error
// is the one the operator sees.
INSTANTIATE_TEST_SUITE_P(CorrectionPass, ChangedScreen,
                         ::testing::Values(ScreenChange{"Serial",
                                                        [](RecordingWindow& w, const std::string&) {
                                                            w.screen.serial = "OUTRA";
                                                        },
                                                        true},
                                           ScreenChange{"Date",
                                                        [](RecordingWindow& w, const std::string&) {
                                                            w.screen.date = {2017, 1, 12};
                                                        },
                                                        true},
                                           ScreenChange{"IatMode",
                                                        [](RecordingWindow& w, const std::string&) {
                                                            w.screen.iatMode = IatMode::Truncation;
                                                        },
                                                        true},
                                           ScreenChange{
                                               "Database",
                                               [](RecordingWindow& w, const std::string& other) {
                                                   w.screen.connection.database = other;
                                               },
                                               true},
                                           ScreenChange{"User",
                                                        [](RecordingWindow& w, const std::string&) {
                                                            w.screen.connection.user = "ninguem";
                                                        },
                                                        false},
                                           ScreenChange{"Password",
                                                        [](RecordingWindow& w, const std::string&) {
                                                            // Appending makes the password differ from the right
                                                            // one whatever that is, even if it is empty.
                                                            w.screen.connection.password += "x";
                                                        },
                                                        false},
                                           ScreenChange{"Host",
                                                        [](RecordingWindow& w, const std::string&) {
                                                            // Names under .invalid are reserved and don't
                                                            // resolve, so the attempt fails without reaching a
                                                            // machine.
                                                            w.screen.connection.hostName =
                                                                "host.invalid";
                                                        },
                                                        false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each store is announced before it is sent, answered inside the correction's transaction
// (another session still reads the old value), and reported written once committed.
TEST_F(CorrectionPassTest, EveryStoreIsAnnouncedAnsweredThenReportedOnceCommitted) {
    const int item = addItem(movement(), {.qtde = "1", .valUn = "10", .valDesconto = "1"});
    setDifferences({.descontos = "1", .VendaLiquida = "-2"});  // -1 once the discount is in
    std::vector<std::string> events;
    CorrectionOptions options;
    options.journal.beforeStore = [&](const ItemStore& s) {
        EXPECT_EQ(s.row.at(1).first, "idItem");
        events.push_back("before " + s.change.column + " " + itemCell(item, s.change.column) +
                         " idItem " + std::to_string(s.row.at(1).second.integer()));
    };
    options.journal.afterStore = [&](const ItemStore& s, std::exception_ptr failure) {
        events.push_back("after " + s.change.column + " " + itemCell(item, s.change.column) +
                         (failure ? " failed" : " matched"));
    };
    options.journal.onOutcome = [&](std::size_t sent, StoreOutcome outcome, const std::string&) {
        const std::string column = sent == 0 ? "valDesconto" : "valUn";
        events.push_back(std::string(storeOutcomeName(outcome)) + " " + column + " " +
                         itemCell(item, column));
    };
    runCorrectionPass(window, objects, state, options);
    const std::string id = std::to_string(item);
    EXPECT_EQ(events, (std::vector<std::string>{
                          "before valDesconto 1.0000 idItem " + id,
                          "after valDesconto 1.0000 matched",
                          "before valUn 10.0000 idItem " + id,
                          "after valUn 10.0000 matched",
                          "written valDesconto 2.0000",
                          "written valUn 9.0000",
                      }));
}

// Rows that count in a total with a null term, or not at all, come first (quantity 1); the row
// after them (quantity 2, so that the order by quantity alone puts it last) is the one that moves
// the total by the difference (and the gross with it where the unit price takes it). Each row in
// a movement of its own.
struct TrapRow {
    Text stMov;
    Item item;
};

struct QualificationCase {
    const char* name;
    std::vector<TrapRow> traps;  // none of them may take the correction
    TrapRow target;
    PairIndex pair;
    const char* difference;
};

class OnlyWhereItMovesTheTotal : public CorrectionFixture,
                                 public ::testing::WithParamInterface<QualificationCase> {};

TEST_P(OnlyWhereItMovesTheTotal, TheClosingVerificationShowsThePairMovedByTheDifference) {
    const QualificationCase& c = GetParam();
    std::vector<int> traps;
    for (const TrapRow& t : c.traps) traps.push_back(addItem(movement(t.stMov), t.item));
    Item targetItem = c.target.item;
    targetItem.qtde = "2";
    const int target = addItem(movement(c.target.stMov), targetItem);
    Differences d;
    std::string* field[] = {nullptr, &d.cancelamentos, &d.descontos, &d.acrescimos,
                            &d.VendaLiquida};
    *field[c.pair] = c.difference;
    setDifferences(d);

    // Every trap comes before the row that must take the correction.
    db::Query order(objects.connection, "ZOrder");
    order.setSQL(sql::correctionItemQuery());
    order.setParam("numFabricacao", Variant(std::string(kSerial)));
    order.setParam("cooInicial", Variant(state.cooInicial()));
    order.setParam("cooFinal", Variant(state.cooFinal()));
    order.open();
    std::vector<int> seen;
    for (; !order.eof(); order.next()) seen.push_back(order.asInteger("idItem"));
    order.close();
    ASSERT_EQ(seen.size(), traps.size() + 1);
    ASSERT_EQ(seen.back(), target);

    const Row salesBefore = salesTotals();
    const Snapshot before = snapshot();
    const auto made = corrigir();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].idItem, std::to_string(target));
    Row expected = salesBefore;
    const bool unitPrice = std::string(kPairs[c.pair].itemColumn) == "valUn";
    const Currency moved = money(c.difference);
    expected[c.pair] = (money(salesBefore[c.pair]) + moved).text();
    if (unitPrice)
        expected[kGrossSale] = (money(salesBefore[kGrossSale]) + moved).text();
    EXPECT_EQ(salesTotals(), expected);
    for (int t : traps) {
        for (const char* column : {"valUn", "valAcrecimo", "valDesconto"}) {
            EXPECT_EQ(snapshot().at("itens").at(std::to_string(t)).at(column),
                      before.at("itens").at(std::to_string(t)).at(column));
        }
    }
}

// An item with a price of 10 and the default codes. As a target its quantity is replaced by 2.
const Item kSale{.qtde = "1", .valUn = "10"};

// In NullIncreaseTakesNoNetSale a higher unit price on the trap wouldn't move the net sale,
// because its increase is null, so the target goes from 10 to 12 and the total by 4. In the two
// cases with -2 the first trap would fall from 1 to -1, the second counts in no cancellations, and
// the target goes from 5 to 3, which moves the cancellations by -4.
INSTANTIATE_TEST_SUITE_P(
    CorrectionPass, OnlyWhereItMovesTheTotal,
    ::testing::Values(
        QualificationCase{"NullIncreaseTakesNoNetSale",
                          {{"E", {.qtde = "1", .valUn = "10", .valAcrecimo = "NULL"}}},
                          {"E", kSale},
                          kNetSale,
                          "2"},
        QualificationCase{"NullIncreaseTakesNoCancellations",
                          {{"X", {.qtde = "1", .valUn = "10", .valAcrecimo = "NULL"}}},
                          {"X", kSale},
                          kCancellations,
                          "2"},
        QualificationCase{"NullDiscountTakesNoNetSale",
                          {{"E", {.qtde = "1", .valUn = "10", .valDesconto = "NULL"}}},
                          {"E", kSale},
                          kNetSale,
                          "2"},
        QualificationCase{"NullUnitPriceTakesNoNetSale",
                          {{"E", {.qtde = "1", .valUn = "NULL"}}},
                          {"E", kSale},
                          kNetSale,
                          "2"},
        QualificationCase{"NullUnitPriceTakesNoCancellations",
                          {{"E", {.qtde = "1", .valUn = "NULL", .cancelado = "S"}}},
                          {"E", {.qtde = "1", .valUn = "5", .cancelado = "S"}},
                          kCancellations,
                          "2"},
        // The first row, of another movement, would go below zero; a sale's row with a null or
        // another cancelado after it counts in no cancellations.
        QualificationCase{"NullCanceladoAfterAnotherMovement",
                          {{"X", {.qtde = "1", .valUn = "1"}},
                           {"E", {.qtde = "1", .valUn = "5", .cancelado = std::nullopt}}},
                          {"E", {.qtde = "1", .valUn = "5", .cancelado = "S"}},
                          kCancellations,
                          "-2"},
        QualificationCase{"OtherCanceladoAfterAnotherMovement",
                          {{"X", {.qtde = "1", .valUn = "1"}},
                           {"E", {.qtde = "1", .valUn = "5", .cancelado = "X"}}},
                          {"E", {.qtde = "1", .valUn = "5", .cancelado = "S"}},
                          kCancellations,
                          "-2"},
        QualificationCase{"LowerCaseESaleTakesNoCancellations",
                          {{"e", kSale}},
                          {"E", {.qtde = "1", .valUn = "5", .cancelado = "S"}},
                          kCancellations,
                          "2"},
        QualificationCase{"LowerCaseNItemTakesNoCancellations",
                          {{"E", {.qtde = "1", .valUn = "10", .cancelado = "n"}}},
                          {"E", {.qtde = "1", .valUn = "5", .cancelado = "S"}},
                          kCancellations,
                          "2"},
        QualificationCase{"LowerCaseSItemTakesCancellations",
                          {{"E", kSale}},
                          {"E", {.qtde = "1", .valUn = "5", .cancelado = "s"}},
                          kCancellations,
                          "2"},
        QualificationCase{"LowerCaseNItemTakesTheNetSale",
                          {{"X", kSale}},
                          {"e", {.qtde = "1", .valUn = "10", .cancelado = "n"}},
                          kNetSale,
                          "2"}),
    [](const auto& info) { return std::string(info.param.name); });

// The old optimizer (MySQL 5.0 to 5.5) runs an IN subquery as a dependent subquery over every row
// of `itens`; the join lets it start from the movements. With the keys a shop's tables have, each
// of the correction's reads of the day touches the rows of the coupon range only, not the item
// history.
struct ReadCase {
    const char* name;
    std::string sql;
    int rows;  // of the 3 items of the range: all of them, or one movement's
};

class OldOptimizer : public CorrectionFixture, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(OldOptimizer, TheCorrectionsReadsExamineOnlyTheCouponRange) {
    database.exec("CREATE INDEX idx_itens_movimentacao ON itens (idMovimentacao)");
    database.exec("CREATE INDEX idx_movimentacao_ecf ON movimentacao (numFabricacao, numNF)");
    std::vector<int> movements;
    for (int k = 0; k < 3; ++k) {
        movements.push_back(movement());
        addItem(movements.back(), kSale);
    }
    setDifferences({.VendaLiquida = "1"});
    // History: 2000 items of earlier coupons of the same printer.
    database.exec(
        "INSERT INTO movimentacao (CCF, stMov, tpNota, numFabricacao, numNF) "
        "SELECT seq, 'E', 'CF', '" +
        std::string(kSerial) + "', seq FROM seq_1_to_100");
    database.exec(
        "INSERT INTO itens (idMovimentacao, idProduto, qtde, valUn, valAcrecimo, valDesconto, "
        "cancelado) SELECT m.idMovimentacao, 1, 1, 10, 0, 0, 'N' FROM movimentacao m "
        "CROSS JOIN seq_1_to_20 WHERE m.numNF <= 100");
    database.exec("ANALYZE TABLE itens, movimentacao");

    db::Query read(objects.connection, "ZRead");
    read.setSQL("SET SESSION optimizer_switch = 'semijoin=off,materialization=off'");
    try {
        read.open();  // runs it, then says that it returns no rows
    } catch (const db::DatabaseError&) {
    }
    const auto handlerReads = [&] {
        db::Query status(objects.connection, "ZStatus");
        status.setSQL(
            "SELECT SUM(VARIABLE_VALUE) AS n FROM information_schema.SESSION_STATUS "
            "WHERE VARIABLE_NAME LIKE 'HANDLER_READ%'");
        status.open();
        return status.asInteger("n");
    };
    const int start = handlerReads();
    const int ownCost = handlerReads() - start;
    const int beforeRead = handlerReads();
    read.setSQL(GetParam().sql);
    read.setParam("numFabricacao", Variant(std::string(kSerial)));
    read.setParam("cooInicial", Variant(state.cooInicial()));
    read.setParam("cooFinal", Variant(state.cooFinal()));
    if (GetParam().rows == 1)
        read.setParam("m0", Variant(movements[1]));
    read.open();
    ASSERT_EQ(read.recordCount(), GetParam().rows);
    read.close();
    const int examined = handlerReads() - beforeRead - ownCost;
    EXPECT_LT(examined, 50) << "rows examined for a range of 3 items among 2003";
}

INSTANTIATE_TEST_SUITE_P(CorrectionPass, OldOptimizer,
                         ::testing::Values(ReadCase{"TheItemQuery", sql::correctionItemQuery(), 3},
                                           ReadCase{"TheDaysFirstRead", sql::correctionDayQuery(),
                                                    3},
                                           ReadCase{"TheRowsKept", sql::candidateRowsQuery(1), 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace conferez::testing
