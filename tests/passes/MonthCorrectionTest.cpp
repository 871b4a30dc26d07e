#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "PassFixture.h"
#include "journal/Journal.h"
#include "passes/BatchUndo.h"
#include "passes/MonthCorrection.h"
#include "passes/Reductions.h"

namespace conferez::testing {
namespace {

namespace fs = std::filesystem;

// The command line's printers (BE0001 and BE0009 short on the 13th, DR0002 over on the 12th and
// ND0004 on the 25th, neither with a row to write ...), a journal of the test's own.
class MonthCorrectionTest : public PassFixture {
  protected:
    MonthCorrectionTest() {
        database.runFile(CONFEREZ_CLI_FIXTURE);
        database.runFile(CONFEREZ_SECOND_SHORT_PRINTER);
        // Process id and test name together keep test processes running side by side out of each
        // other's journals. The folder is not created here, so a journal file exists only after
        // the code under test has made one.
        folder = fs::temp_directory_path() /
                 ("conferez-month-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        journalFile = folder / "journal.sqlite3";
    }
    ~MonthCorrectionTest() override { fs::remove_all(folder); }

    // Both ends of the range belong to the month. With no serials the scope is not narrowed by
    // printer: the preview test passes none and gets days of four printers.
    MonthScope january(std::vector<std::string> serials = {}) {
        return {{2017, 1, 1}, {2017, 1, 31}, std::move(serials), {}};
    }

    // Dumps every cell of the table in idItem order, so that two dumps are equal only if no row
    // was added, removed or altered in between.
    std::string itens() {
        std::string text;
        for (const auto& row : database.queryRows("SELECT * FROM itens ORDER BY idItem")) {
            for (const std::string& cell : row) text += cell + "|";
            text += "\n";
        }
        return text;
    }

    fs::path folder;
    fs::path journalFile;
};

TEST_F(MonthCorrectionTest, ThePreviewListsEachDayWithADifferenceAndWritesNothing) {
    const std::string before = itens();
    std::vector<std::string> progress;
    const MonthPreview preview =
        previewMonthCorrection(window, objects, state, january(), [&](const MonthProgress& p) {
            // The callback comes before each day's work, with done counting the days already
            // finished, so the first of four reads 0/4 and the last 3/4. Returning true lets the
            // preview go on.
            progress.push_back(std::to_string(p.done) + "/" + std::to_string(p.total) + " " +
                               p.day->serial);
            return true;
        });
    ASSERT_FALSE(preview.error);
    // All eight reductions of the month are looked at, but just the four days with a difference
    // get a plan.
    EXPECT_EQ(preview.reductions, 8u);
    ASSERT_EQ(preview.days.size(), 4u);
    EXPECT_EQ(progress,
              (std::vector<std::string>{"0/4 BE0001", "1/4 BE0009", "2/4 DR0002", "3/4 ND0004"}));
    const MonthDayPlan& be = preview.days[0];
    EXPECT_EQ(be.day.date, (CalendarDate{2017, 1, 13}));
    ASSERT_EQ(be.changes.size(), 1u);
    EXPECT_EQ(be.changes[0].idItem, "4");
    EXPECT_EQ(be.changes[0].column, "valUn");
    // Item 4 costs 89.99 in the fixture, so the plan raises its unit price by one cent.
    EXPECT_EQ(be.changes[0].newValue.text(), "90");
    EXPECT_TRUE(be.correctable());
    for (const std::size_t noRow : {2, 3}) {
        EXPECT_TRUE(preview.days[noRow].changes.empty());
        EXPECT_FALSE(preview.days[noRow].correctable());
    }
    EXPECT_EQ(itens(), before);
    EXPECT_FALSE(fs::exists(journalFile));
    EXPECT_TRUE(window.messages.empty()) << "a month asks nothing day by day";
}

// The preview starts each day from the figures the month's report read for it; another program
// changes BE0001's item after that read and before the day's dry run: the day is verified anew,
// and what the preview shows and the step writes follow from the rows as they are.
TEST_F(MonthCorrectionTest, ADayChangedSinceTheReportReadItIsVerifiedAgain) {
    bool changed = false;
    const MonthPreview preview =
        previewMonthCorrection(window, objects, state, january({"BE0001"}), [&](const auto&) {
            if (!std::exchange(changed, true))
                database.exec("UPDATE itens SET valUn = 80 WHERE idItem = 4");
            return true;
        });
    ASSERT_FALSE(preview.error);
    ASSERT_EQ(preview.days.size(), 1u);
    const MonthDayPlan& day = preview.days[0];
    EXPECT_TRUE(day.error.empty()) << day.error;
    ASSERT_EQ(day.changes.size(), 1u);
    EXPECT_EQ(day.changes[0].oldValue.text(), "80");
    EXPECT_EQ(day.changes[0].newValue.text(), "90");
    EXPECT_EQ(day.before.pairs[kNetSale].difference.text(), "10");

    const MonthCorrectionResult result = correctMonth(window, objects, state, journalFile, preview);
    ASSERT_FALSE(result.error);
    ASSERT_EQ(result.days.size(), 1u);
    EXPECT_EQ(result.days[0].outcome, MonthDayOutcome::Corrected);
    EXPECT_EQ(database.queryScalar("SELECT valUn FROM itens WHERE idItem = 4"), "90.0000");
}

// IA0007 on the 27th: two items of 1,006 and 0,999 where the printer recorded 2,00, 0,01 less
// than they give when rounded (2,01), 0,01 more than when truncated (1,99): a day to correct in
// the form's rounding. After the month's report read it, and before the day's dry run, another
// program sets the second item to 1,001: rounded the items still give 2,01, truncated they now
// give 2,00, the printer's figure. The day agrees in the other IAT mode only, as its verification
// now shows, and no correction may be previewed or written for it.
TEST_F(MonthCorrectionTest, ADayThatAgreesOnlyInTheOtherModeSinceTheReportReadItIsBarred) {
    addReduction({.idEcf = "77",
                  .numFabricacao = "IA0007",
                  .dtMovimento = "2017-01-26",
                  .CRZ = "1",
                  .COO = "10",
                  .gt = "0.00",
                  .gtInicial = "0.00"});
    addReduction({.idEcf = "77",
                  .numFabricacao = "IA0007",
                  .dtMovimento = "2017-01-27",
                  .CRZ = "2",
                  .COO = "20",
                  .gt = "2.00",
                  .gtInicial = "0.00"});
    const int coupon = addMovement({.CCF = "1", .numFabricacao = "IA0007", .numNF = "15"});
    addItem(coupon, {.valUn = "1.006"});
    const int changing = addItem(coupon, {.valUn = "0.999"});
    bool changed = false;
    const MonthPreview preview =
        previewMonthCorrection(window, objects, state, january({"IA0007"}), [&](const auto&) {
            if (!std::exchange(changed, true))
                database.exec("UPDATE itens SET valUn = 1.001 WHERE idItem = " +
                              std::to_string(changing));
            return true;
        });
    ASSERT_FALSE(preview.error);
    ASSERT_EQ(preview.days.size(), 1u);

    window.screen.serial = "IA0007";
    window.screen.date = {2017, 1, 27};
    ASSERT_EQ(correctionBar(runVerificationPass(window, objects, state)),
              CorrectionBar::OtherIatMode);
    const MonthDayPlan& day = preview.days[0];
    EXPECT_EQ(day.bar, CorrectionBar::OtherIatMode);
    EXPECT_FALSE(day.correctable());

    const std::string before = itens();
    const MonthCorrectionResult result = correctMonth(window, objects, state, journalFile, preview);
    ASSERT_EQ(result.days.size(), 1u);
    EXPECT_NE(result.days[0].outcome, MonthDayOutcome::Corrected);
    EXPECT_EQ(itens(), before);
}

// The reduction of BE0001's 13th, whose gross and net sale the items give 0,01 short, is set
// right by another program after the month's report read it and before the day's dry run: the
// day agrees now, as its verification shows, and is no day of the preview.
TEST_F(MonthCorrectionTest, ADayWhoseReductionWasSetRightSinceTheReportReadItIsNotListed) {
    bool changed = false;
    const MonthPreview preview =
        previewMonthCorrection(window, objects, state, january({"BE0001"}), [&](const auto&) {
            if (!std::exchange(changed, true))
                database.exec("UPDATE reducoes SET gt = gt - 0.01 WHERE idReducao = 2");
            return true;
        });
    ASSERT_FALSE(preview.error);
    window.screen.serial = "BE0001";
    window.screen.date = {2017, 1, 13};
    ASSERT_TRUE(runVerificationPass(window, objects, state).agrees());
    EXPECT_TRUE(preview.days.empty());
    for (const MonthDayPlan& day : preview.days)
        EXPECT_FALSE(day.changes.empty()) << "listed as a day without a row to write";
}

// BE0001's reduction of the 13th deleted by another program at one step of the month's
// correction: while the preview reads the day, between the preview and the day's run, after the
// run's check and before its locks, or once the run's stores are committed. Whatever step it
// went at, the day is one without a reduction, never one that agrees.
enum class GoneAt { ThePreview, BeforeTheRun, BeforeTheLocks, AfterTheStores };
struct ReductionGoneCase {
    const char* name;
    GoneAt step;
    bool written;  // the day's stores went in before the reduction went
};
void PrintTo(const ReductionGoneCase& c, std::ostream* os) {
    *os << c.name;
}

class ReductionGone : public MonthCorrectionTest,
                      public ::testing::WithParamInterface<ReductionGoneCase> {};

TEST_P(ReductionGone, LeavesADayNeverCountedAsAgreeing) {
    const ReductionGoneCase& c = GetParam();
    const auto deleteAt = [&](GoneAt step) {
        if (step == c.step)
            database.exec("DELETE FROM reducoes WHERE idReducao = 2");
    };
    const MonthPreview preview = previewMonthCorrection(window, objects, state, january({"BE0001"}),
                                                        [&](const MonthProgress&) {
                                                            deleteAt(GoneAt::ThePreview);
                                                            return true;
                                                        });
    ASSERT_FALSE(preview.error);
    ASSERT_EQ(preview.days.size(), 1u);
    EXPECT_EQ(preview.agreeing(), 1u) << "the 12th only";
    EXPECT_EQ(preview.days[0].bar == CorrectionBar::NoReduction, c.step == GoneAt::ThePreview);

    deleteAt(GoneAt::BeforeTheRun);
    CorrectionOptions eachDay;
    eachDay.test.beforeLocked = [&] { deleteAt(GoneAt::BeforeTheLocks); };
    bool deleted = false;
    eachDay.journal.onOutcome = [&](std::size_t, StoreOutcome, const std::string&) {
        if (!std::exchange(deleted, true))
            deleteAt(GoneAt::AfterTheStores);
    };
    const MonthCorrectionResult result =
        correctMonth(window, objects, state, journalFile, preview, {}, eachDay);
    ASSERT_FALSE(result.error);
    ASSERT_EQ(result.days.size(), 1u);
    EXPECT_EQ(result.days[0].outcome, MonthDayOutcome::NoReduction) << result.days[0].message;
    EXPECT_NE(result.days[0].message, "");
    EXPECT_FALSE(result.allAgree());
    EXPECT_TRUE(result.anyWithoutReduction());
    EXPECT_EQ(result.days[0].run.has_value(), c.written);
    EXPECT_EQ(database.queryScalar("SELECT valUn FROM itens WHERE idItem = 4"),
              c.written ? "90.0000" : "89.9900");
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ReductionGone,
    ::testing::Values(ReductionGoneCase{"WhileThePreviewReadsTheDay", GoneAt::ThePreview, false},
                      ReductionGoneCase{"BeforeTheDaysRun", GoneAt::BeforeTheRun, false},
                      ReductionGoneCase{"BeforeTheLocks", GoneAt::BeforeTheLocks, false},
                      ReductionGoneCase{"AfterTheStores", GoneAt::AfterTheStores, true}),
    [](const auto& info) { return std::string(info.param.name); });

// BE0001's reduction of the 13th kept in a DATETIME column with a time of day: the month's report
// lists the day, its verification finds the same reduction, and the day is corrected.
TEST_F(MonthCorrectionTest, ADayReducedAtATimeOfDayIsCorrected) {
    database.exec("ALTER TABLE reducoes MODIFY dtMovimento DATETIME NULL");
    database.exec("UPDATE reducoes SET dtMovimento = '2017-01-13 18:30:00' WHERE idReducao = 2");
    const MonthPreview preview =
        previewMonthCorrection(window, objects, state, january({"BE0001"}));
    ASSERT_FALSE(preview.error);
    ASSERT_EQ(preview.days.size(), 1u);
    EXPECT_TRUE(preview.days[0].before.reductionFound);
    EXPECT_TRUE(preview.days[0].correctable());

    const MonthCorrectionResult result = correctMonth(window, objects, state, journalFile, preview);
    ASSERT_FALSE(result.error);
    EXPECT_EQ(result.days[0].outcome, MonthDayOutcome::Corrected);
    EXPECT_TRUE(result.allAgree());
    EXPECT_EQ(database.queryScalar("SELECT valUn FROM itens WHERE idItem = 4"), "90.0000");
}

// Tables without transactions and a user who may not lock them: each day of the month is written
// with only each UPDATE's check of the value it read against other writers, and says so.
TEST_F(MonthCorrectionTest, ADayWrittenUnderTheRowsOwnChecksAloneSaysSo) {
    database.exec("ALTER TABLE itens ENGINE=MyISAM");
    const test::UserWithoutLocks user(database);
    window.screen.connection.user = user.name();
    window.screen.connection.password = test::UserWithoutLocks::kPassword;
    const MonthPreview preview =
        previewMonthCorrection(window, objects, state, january({"BE0001"}));
    ASSERT_FALSE(preview.error);
    ASSERT_EQ(preview.days.size(), 1u);

    const MonthCorrectionResult result = correctMonth(window, objects, state, journalFile, preview);
    ASSERT_FALSE(result.error);
    EXPECT_EQ(result.days[0].outcome, MonthDayOutcome::Corrected);
    EXPECT_EQ(result.days[0].locking, Locking::GuardOnly);
    EXPECT_TRUE(result.days[0].guardedOnly);
    EXPECT_TRUE(result.anyGuardedOnly());
}

// Every day of the step skipped (its data changed since the preview): no run went into the batch,
// and the result names none.
TEST_F(MonthCorrectionTest, AStepWhoseDaysWereAllSkippedNamesNoBatch) {
    const MonthPreview preview =
        previewMonthCorrection(window, objects, state, january({"BE0001"}));
    ASSERT_EQ(preview.days.size(), 1u);
    database.exec("UPDATE itens SET valUn = 89.98 WHERE idItem = 4");
    const MonthCorrectionResult result = correctMonth(window, objects, state, journalFile, preview);
    ASSERT_FALSE(result.error);
    EXPECT_EQ(result.days[0].outcome, MonthDayOutcome::Changed);
    EXPECT_EQ(result.batch, std::nullopt);
    EXPECT_TRUE(journal::Journal(journalFile).runs().empty());
}

// OV0008's 12th and 13th under two idEcf of the printer: the 13th's range starts after the other
// idEcf's reduction of the 11th, so coupon 60 is counted by both days. The step corrects the 12th
// into coupon 60 first; the 13th's rows changed since the preview, and its message says that the
// step itself changed them, not another program.
TEST_F(MonthCorrectionTest, ADayChangedByAnEarlierDayOfTheStepSaysSo) {
    const Reduction base{.numFabricacao = "OV0008", .gtInicial = "0.00"};
    Reduction twelfth = base, eleventh = base, thirteenth = base;
    twelfth.idEcf = "81";
    twelfth.dtMovimento = "2017-01-12";
    twelfth.CRZ = "5";
    twelfth.COO = "100";
    twelfth.gt = "11.00";
    eleventh.idEcf = "82";
    eleventh.dtMovimento = "2017-01-11";
    eleventh.CRZ = "5";
    eleventh.COO = "50";
    eleventh.gt = "0.00";
    thirteenth.idEcf = "82";
    thirteenth.CRZ = "6";
    thirteenth.COO = "120";
    thirteenth.gt = "16.00";
    for (const Reduction& r : {twelfth, eleventh, thirteenth}) addReduction(r);
    addItem(addMovement({.CCF = "1", .numFabricacao = "OV0008", .numNF = "60"}), {.valUn = "10"});
    addItem(addMovement({.CCF = "2", .numFabricacao = "OV0008", .numNF = "110"}), {.valUn = "5"});
    // The 11th agrees (no coupon in its range); the 12th and 13th are each 1,00 over their items.
    const MonthPreview preview =
        previewMonthCorrection(window, objects, state, january({"OV0008"}));
    ASSERT_FALSE(preview.error);
    ASSERT_EQ(preview.days.size(), 2u);

    const MonthCorrectionResult result = correctMonth(window, objects, state, journalFile, preview);
    ASSERT_FALSE(result.error);
    EXPECT_EQ(result.days[0].outcome, MonthDayOutcome::Corrected);
    EXPECT_EQ(result.days[1].outcome, MonthDayOutcome::Changed);
    EXPECT_EQ(result.days[1].message,
              "A correção de 12/01/2017, neste mesmo lote, gravou em cupons do intervalo de COO "
              "deste dia, que os dois dias contam; nada foi gravado. Confira o dia de novo antes "
              "de corrigi-lo.");
}

// The line to the server is cut between two days of the preview (the server ends the session):
// the next day is read on a connection opened anew, as every day was.
TEST_F(MonthCorrectionTest, APreviewGoesOnOnANewConnectionOnceItsLineIsCut) {
    const MonthPreview preview = previewMonthCorrection(
        window, objects, state, january({"BE0001", "BE0009"}), [&](const MonthProgress& p) {
            if (p.done == 1) {
                db::Query id(objects.connection, "ZId");
                id.setSQL("SELECT CONNECTION_ID()");
                id.open();
                const std::string session = id.asString(0);
                id.close();
                database.exec("KILL " + session);
            }
            return true;
        });
    ASSERT_FALSE(preview.error);
    ASSERT_EQ(preview.days.size(), 2u);
    for (const MonthDayPlan& day : preview.days) EXPECT_TRUE(day.correctable()) << day.error;
}

// Another program changes BE0001's day between the preview and the confirmation: an item, the
// day's rows, the reduction's counter or its totals.
struct ChangeCase {
    const char* name;
    const char* sql;
};

class ChangedDay : public MonthCorrectionTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangedDay, IsSkippedAndTheOthersAreWritten) {
    const MonthPreview preview =
        previewMonthCorrection(window, objects, state, january({"BE0001", "BE0009"}));
    ASSERT_EQ(preview.days.size(), 2u);
    database.exec(GetParam().sql);
    // Read after the case's SQL has run: the later comparison must show that correctMonth kept the
    // other program's value, which is 89.98 in AnItem and still 89.99 in the other cases.
    const std::string changedItem =
        database.queryScalar("SELECT valUn FROM itens WHERE idItem = 4");

    const MonthCorrectionResult result = correctMonth(window, objects, state, journalFile, preview);
    ASSERT_FALSE(result.error);
    ASSERT_EQ(result.days.size(), 2u);
    EXPECT_EQ(result.days[0].outcome, MonthDayOutcome::Changed);
    EXPECT_FALSE(result.days[0].run);
    EXPECT_TRUE(result.days[0].after.complete) << "the day as it is now";
    EXPECT_EQ(result.days[1].outcome, MonthDayOutcome::Corrected);
    EXPECT_FALSE(result.allAgree());
    EXPECT_EQ(database.queryScalar("SELECT valUn FROM itens WHERE idItem = 4"), changedItem);

    // The journal says which day ran, in the step's batch.
    journal::Journal journal(journalFile);
    // One day was written, so the batch has a number to dereference even though the other day was
    // skipped.
    const auto runs = journal.batchRuns(*result.batch);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].header.serial, "BE0009");
    EXPECT_EQ(runs[0].header.date, "2017-01-13");
}

// AnItem takes a cent off the very row the plan would write. The other three leave item 4 alone
// and alter what the plan was worked out from: another row in the same movement, the end of the
// coupon range, or the printer's gross.
INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedDay,
    ::testing::Values(ChangeCase{"AnItem", "UPDATE itens SET valUn = 89.98 WHERE idItem = 4"},
                      ChangeCase{
                          "ARowAdded",
                          "INSERT INTO itens (idMovimentacao, idProduto, qtde, valUn, valAcrecimo,"
                          " valDesconto, subTotal, cancelado) SELECT idMovimentacao, 1, 1,"
                          " 1.00, 0, 0, 1.00, 'N' FROM itens WHERE idItem = 4"},
                      ChangeCase{"TheReductionsCounter",
                                 "UPDATE reducoes SET COO = COO + 1 WHERE numFabricacao = 'BE0001'"
                                 " AND dtMovimento = '2017-01-13'"},
                      ChangeCase{"TheReductionsTotals",
                                 "UPDATE reducoes SET gt = gt + 1 WHERE numFabricacao = 'BE0001'"
                                 " AND dtMovimento = '2017-01-13'"}),
    [](const auto& info) { return std::string(info.param.name); });

// Rows rewritten with every amount kept: the day adds up as before, but its correction would now
// go to another row than the preview showed; under row locks and under table locks alike.
class RewrittenRowsTest : public MonthCorrectionTest,
                          public ::testing::WithParamInterface<const char*> {};

TEST_P(RewrittenRowsTest, ADayWhoseCorrectionWouldWriteAnotherRowIsSkipped) {
    database.exec(std::string("ALTER TABLE itens ENGINE=") + GetParam());
    database.exec(std::string("ALTER TABLE movimentacao ENGINE=") + GetParam());
    const MonthPreview preview =
        previewMonthCorrection(window, objects, state, january({"BE0001"}));
    ASSERT_EQ(preview.days.size(), 1u);
    ASSERT_EQ(preview.days[0].changes.size(), 1u);
    ASSERT_EQ(preview.days[0].changes[0].idItem, "4");
    // Item 3 (2 x 50,00 less 5,00) becomes 1 x 100,00 less 5,00: the same amounts, and now the
    // first row of the day's walk.
    database.exec("UPDATE itens SET qtde = 1, valUn = 100.00 WHERE idItem = 3");
    // Taken after the rewrite, so that the comparison below sees nothing but what correctMonth
    // itself writes.
    const std::string before = itens();

    const MonthCorrectionResult result = correctMonth(window, objects, state, journalFile, preview);
    ASSERT_FALSE(result.error);
    ASSERT_EQ(result.days.size(), 1u);
    EXPECT_EQ(result.days[0].outcome, MonthDayOutcome::Changed);
    EXPECT_FALSE(result.days[0].run);
    EXPECT_EQ(itens(), before);
}

INSTANTIATE_TEST_SUITE_P(Engines, RewrittenRowsTest, ::testing::Values("InnoDB", "MyISAM"));

TEST_F(MonthCorrectionTest, AStopBetweenDaysLeavesEachFinishedDayWhole) {
    const MonthPreview preview =
        previewMonthCorrection(window, objects, state, january({"BE0001", "BE0009"}));
    // The callback answers true at done 0, so BE0001 is corrected, and false at done 1, before
    // BE0009 starts. The result still lists both days, the second as NotRun.
    const MonthCorrectionResult result =
        correctMonth(window, objects, state, journalFile, preview,
                     [](const MonthProgress& p) { return p.done < 1; });
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.days[0].outcome, MonthDayOutcome::Corrected);
    EXPECT_EQ(result.days[1].outcome, MonthDayOutcome::NotRun);
    journal::Journal journal(journalFile);
    EXPECT_EQ(journal.batchRuns(*result.batch).size(), 1u);

    // The latest batch of this server is the one undone, newest run first.
    EXPECT_EQ(latestUndoableBatch(journal, objects), result.batch);
    const BatchUndoResult undo =
        runBatchUndo(window, objects, state, journalFile, *result.batch, false);
    ASSERT_FALSE(undo.error);
    ASSERT_EQ(undo.undos.size(), 1u);
    EXPECT_EQ(undo.undos[0].stores.at(0).outcome, UndoOutcome::Restored);
    EXPECT_EQ(database.queryScalar("SELECT valUn FROM itens WHERE idItem = 4"), "89.9900");
    // Once undone, the batch is no longer offered, so the same correction cannot be undone twice.
    // The journal is opened again to read what the undo wrote to the file.
    EXPECT_EQ(latestUndoableBatch(journal::Journal(journalFile), objects), std::nullopt);
}

// One run of a batch whose day the journal does not name leaves the whole batch as it is.
TEST_F(MonthCorrectionTest, ABatchWithARunOfNoDayIsRefusedBeforeAnythingIsUndone) {
    const MonthPreview preview =
        previewMonthCorrection(window, objects, state, january({"BE0001", "BE0009"}));
    const MonthCorrectionResult result = correctMonth(window, objects, state, journalFile, preview);
    ASSERT_TRUE(result.batch);
    const std::string corrected = itens();
    journal::Journal journal(journalFile);
    std::vector<journal::Run> runs = journal.batchRuns(*result.batch);
    ASSERT_EQ(runs.size(), 2u);
    journal::RunHeader noDay = runs.front().header;
    noDay.date = "2017-02-30";
    const std::int64_t oddRun = journal.beginRun(noDay);

    const BatchUndoResult undo =
        runBatchUndo(window, objects, state, journalFile, *result.batch, false);
    ASSERT_TRUE(undo.error);
    const std::string error = errorOf(undo.error);
    EXPECT_EQ(error.find("A execução " + std::to_string(oddRun) +
                         " tem no diário a data '2017-02-30', que não é um dia"),
              0u)
        << error;
    EXPECT_TRUE(undo.undos.empty());
    EXPECT_FALSE(undo.undoBatch);
    EXPECT_EQ(itens(), corrected);
    EXPECT_EQ(journal::Journal(journalFile).runs().size(), 3u);
}

// The two added rows test the edges of the list. A reduction without a serial is the newest of its
// kind here, yet names no printer and is left out. BE0001's extra reduction of 2016 is older than
// its January one, so it neither lists the printer twice nor moves it down.
TEST_F(MonthCorrectionTest, ThePrintersAreListedMostRecentlyReducedFirst) {
    addReduction({.numFabricacao = std::nullopt, .dtMovimento = "2017-05-01"});
    addReduction({.numFabricacao = "BE0001", .dtMovimento = "2016-12-31"});
    connectFromWindow(window, objects.connection);
    EXPECT_EQ(knownPrinters(objects),
              (std::vector<std::string>{"GP0006", "EX0005", "Q\"1,2\\", "ND0004", "XX0003",
                                        "BE0001", "BE0009", "DR0002"}));
}

}  // namespace
}  // namespace conferez::testing
