#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "CorrectionFixture.h"
#include "passes/CorrectionJournal.h"
#include "passes/Statements.h"
#include "passes/Undo.h"

namespace conferez::testing {
namespace {

namespace fs = std::filesystem;
using journal::KeyValue;
using journal::StoreState;

// A correction fixture with a journal file of its own in a folder of its own.
class CorrectionJournalTest : public CorrectionFixture {
  protected:
    // The process id and the test's name keep concurrent runs out of each other's folder. A
    // parameterized test's name holds a slash, so its folder lies one level deeper, below a
    // directory that may not exist yet. The journal file is named here but not created, which lets
    // a test check that nothing created it.
    CorrectionJournalTest() {
        folder = fs::temp_directory_path() /
                 ("conferez-correction-journal-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed may have left a journal under the same process id, and its entries
        // would upset the tests that count runs or expect the first to be number 1. Removing a
        // folder that isn't there is no error.
        fs::remove_all(folder);
        journalFile = folder / "journal.sqlite3";
    }
    ~CorrectionJournalTest() override { fs::remove_all(folder); }

    JournaledCorrection corrigirJournaled(CorrectionOptions options = {}) {
        return runJournaledCorrection(window, objects, state, journalFile, options);
    }
    UndoResult desfazer(std::int64_t run, bool dryRun = false) {
        UndoOptions options;
        options.dryRun = dryRun;
        return runUndo(window, objects, state, journalFile, run, options);
    }
    // A journal of its own for reading what the pass wrote, as another program would.
    std::vector<journal::Store> storesOf(std::int64_t run) {
        return journal::Journal(journalFile).stores(run);
    }

    // Two rows, four stores: the scenario of the dry run test.
    void fourStores() {
        // Quantity 1 puts the cancelled row before the sale row with quantity 2. The expected
        // stores are valUn 5 to 6 on the cancelled row, then valDesconto 1 to 1.5, valAcrecimo 1
        // to 0.75 and valUn 10 to 12.75 on the sale row. The undo tests rely on there being four,
        // with the sale's valUn last.
        cancelledMovement = movement();
        cancelled = addItem(cancelledMovement, {.qtde = "1", .valUn = "5", .cancelado = "S"});
        saleMovement = movement();
        sale = addItem(saleMovement,
                       {.qtde = "2", .valUn = "10", .valAcrecimo = "1", .valDesconto = "1"});
        setDifferences(
            {.cancelamentos = "1", .descontos = "0.5", .acrescimos = "-0.25", .VendaLiquida = "2"});
    }

    fs::path folder;
    fs::path journalFile;
    int cancelledMovement = 0, cancelled = 0, saleMovement = 0, sale = 0;
};

// The journal keeps a key's value as text beside its kind, so an id is compared by its decimal
// digits.
KeyValue itemKey(int idItem) {
    return {"idItem", KeyValue::Kind::Integer, std::to_string(idItem)};
}

TEST_F(CorrectionJournalTest, EachStoreIsPendingOnDiskBeforeItsUpdateAndWrittenOnceCommitted) {
    const int item = addItem(movement(), {.qtde = "1", .valUn = "10", .valDesconto = "1"});
    // The discount, then the net sale's -1 that remains once the discount is in.
    setDifferences({.descontos = "1", .VendaLiquida = "-2"});
    const std::string before = itemCell(item, "valDesconto");

    std::vector<std::string> seen;
    CorrectionOptions options;
    options.journal.beforeStore = [&](const ItemStore& s) {
        journal::Journal reader(journalFile);
        const journal::Store last = reader.pendingStores().back();
        seen.push_back("before " + last.column + " " + journal::stateName(last.state) + " row " +
                       itemCell(item, s.change.column));
    };
    options.journal.afterStore = [&](const ItemStore& s, std::exception_ptr) {
        const auto runs = journal::Journal(journalFile).runs();
        const journal::Store last = storesOf(runs.back().id).back();
        seen.push_back("after " + last.column + " " + journal::stateName(last.state) + " row " +
                       itemCell(item, s.change.column));
    };
    const JournaledCorrection done = corrigirJournaled(options);
    ASSERT_FALSE(done.correction.error) << errorOf(done.correction.error);
    // Answered inside the transaction: pending still, and another session reads the old value.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "before valDesconto pending row 1.0000",
                        "after valDesconto pending row 1.0000",
                        "before valUn pending row 10.0000",
                        "after valUn pending row 10.0000",
                    }));
    ASSERT_TRUE(done.run);
    for (const journal::Store& s : storesOf(*done.run))
        EXPECT_EQ(s.state, StoreState::Written) << s.column;

    ASSERT_TRUE(done.run);
    journal::Journal reader(journalFile);
    const auto run = reader.run(*done.run);
    ASSERT_TRUE(run);
    const journal::RunHeader& h = run->header;
    EXPECT_EQ(h.kind, journal::RunKind::Correction);
    EXPECT_EQ(h.serial, kSerial);
    EXPECT_EQ(h.date, "2017-01-13");
    EXPECT_EQ(h.iat, "arredondamento");
    EXPECT_EQ(h.server, serverText(objects.connection));
    EXPECT_EQ(h.database, database.name());
    EXPECT_EQ(h.databaseUser, objects.connection.user());
    EXPECT_FALSE(h.osUser.empty());
    // The totals it started from: those the verification showed.
    ASSERT_EQ(h.ecfTotals.size(), 5u);
    ASSERT_EQ(h.salesTotals.size(), 5u);
    // The printer's totals are the same before and after.
    for (int k = 0; k < 5; ++k) EXPECT_EQ(h.ecfTotals[k], state.verification.pairs[k].ecf.text());
    EXPECT_EQ(h.salesTotals[2], "1");  // discounts before the correction
    EXPECT_EQ(state.verification.pairs[2].sales.text(), "2");

    const auto stores = reader.stores(*done.run);
    ASSERT_EQ(stores.size(), 2u);
    EXPECT_EQ(stores[0].table, "itens");
    EXPECT_EQ(stores[0].key, (std::vector<KeyValue>{itemKey(item)}));
    EXPECT_EQ(stores[0].column, "valDesconto");
    EXPECT_EQ(stores[0].oldValue, 10000);
    EXPECT_EQ(stores[0].newValue, 20000);
    EXPECT_EQ(stores[1].column, "valUn");
    EXPECT_EQ(stores[1].oldValue, 100000);
    EXPECT_EQ(stores[1].newValue, 90000);
    EXPECT_EQ(before, "1.0000");
}

TEST_F(CorrectionJournalTest, AStoreTheServerRejectsIsJournaledFailedWithTheServersText) {
    addItem(movement(), {.qtde = "1", .valUn = "10"});
    setDifferences({.VendaLiquida = "1"});
    // Fires before an UPDATE reaches a row and raises an error with this text, so the first store
    // is rejected.
    database.exec(
        "CREATE TRIGGER recusa BEFORE UPDATE ON itens FOR EACH ROW "
        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'itens bloqueados'");

    const JournaledCorrection done = corrigirJournaled();
    EXPECT_NE(errorOf(done.correction.error).find("itens bloqueados"), std::string::npos);
    ASSERT_TRUE(done.run);
    const auto stores = storesOf(*done.run);
    // A rejected store stays in the journal as failed, with the reason beside it, and isn't
    // removed.
    ASSERT_EQ(stores.size(), 1u);
    EXPECT_EQ(stores[0].state, StoreState::Failed);
    EXPECT_NE(stores[0].error.find("itens bloqueados"), std::string::npos);
}

TEST_F(CorrectionJournalTest, ADryRunJournalsNothing) {
    addItem(movement(), {.qtde = "1", .valUn = "10"});
    setDifferences({.VendaLiquida = "1"});
    CorrectionOptions options;
    options.dryRun = true;
    const JournaledCorrection done = corrigirJournaled(options);
    EXPECT_FALSE(done.correction.error);
    EXPECT_EQ(done.correction.changes.size(), 1u);
    EXPECT_FALSE(done.run);
    // Opening a journal creates its file, so a missing file shows that the dry run opened none.
    EXPECT_FALSE(fs::exists(journalFile));
}

// What keeps the journal from being written, prepared in the test's folder.
struct UnwritableJournal {
    // Becomes the end of the test's name, where letters, digits and underscores are allowed.
    const char* name;
    // A plain function pointer, so a lambda given here can't capture anything and gets the
    // journal's path as its argument.
    void (*prepare)(const fs::path& file);
};

// Writes over a connection of its own, past the journal class. ASSERT macros return from the
// function they stand in, so this one must return void, and a failure ends the helper but not the
// test that called it.
void sqliteExec(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

class JournalCannotBeWritten : public CorrectionJournalTest,
                               public ::testing::WithParamInterface<UnwritableJournal> {};

TEST_P(JournalCannotBeWritten, LeavesEveryTableUnchangedAndSaysWhyInPortuguese) {
    fourStores();
    GetParam().prepare(journalFile);
    // Taken after the preparation, which touches the journal's path alone, so a difference found
    // later is the correction's.
    const Snapshot before = snapshot();
    const JournaledCorrection done = corrigirJournaled();
    const std::string error = errorOf(done.correction.error);
    EXPECT_NE(error.find("diário de correções"), std::string::npos) << error;
    EXPECT_NE(error.find("Nenhum valor foi corrigido"), std::string::npos) << error;
    expectOnlyChanges(before, snapshot(), {});
}

// The journal fails at three points: its folder can't be made, its file isn't a database, or a
// store can't be inserted after the run has begun. The last comes closest to the UPDATE, and still
// no row may change.
INSTANTIATE_TEST_SUITE_P(
    , JournalCannotBeWritten,
    ::testing::Values(UnwritableJournal{"FolderIsAFile",
                                        [](const fs::path& file) {
                                            // The journal makes its own folder, so a file has to
                                            // be in the way. The slash in a parameterized test's
                                            // name adds a directory level, which must exist first;
                                            // otherwise the next line would create nothing and the
                                            // journal could be written after all.
                                            fs::create_directories(
                                                file.parent_path().parent_path());
                                            std::ofstream(file.parent_path()) << "not a folder";
                                        }},
                      UnwritableJournal{"FileIsNoDatabase",
                                        [](const fs::path& file) {
                                            fs::create_directories(file.parent_path());
                                            // SQLite knows a database by the header at its start.
                                            // This content has none, so reading the file as a
                                            // database fails.
                                            std::ofstream(file) << std::string(4096, 'x');
                                        }},
                      UnwritableJournal{
                          "StoresRefused",
                          [](const fs::path& file) {
                              // Opens and begins its run, then cannot journal the first store.
                              journal::Journal create(file);
                              // Needs the stores table that opening the journal has just created.
                              // RAISE(ABORT) fails an insert into it with the given text, while
                              // the run's own entry still goes in.
                              sqliteExec(file,
                                         "CREATE TRIGGER full BEFORE INSERT ON stores BEGIN "
                                         "SELECT RAISE(ABORT, 'database or disk is full'); END");
                          }}),
    [](const auto& info) { return std::string(info.param.name); });

// A store journaled pending by a run that never heard the server's answer.
struct PendingCase {
    const char* name;
    const char* rowHolds;  // valUn when the next run opens the journal
    StoreState settled;
};

class PendingStore : public CorrectionJournalTest,
                     public ::testing::WithParamInterface<PendingCase> {};

TEST_P(PendingStore, IsSettledByTheNextRunFromWhatTheRowHolds) {
    const int item = addItem(movement(), {.qtde = "1", .valUn = "10"});
    setDifferences({});  // nothing to correct: the run only opens the journal
    std::int64_t store = 0;
    {
        // The inner scope closes this journal before the pass opens the same file. Server and
        // database are those of the fixture's connection, so the planted run belongs to the
        // database that the next run checks.
        journal::Journal j(journalFile);
        journal::RunHeader h;
        h.server = serverText(objects.connection);
        h.database = database.name();
        h.serial = kSerial;
        h.date = "2017-01-13";
        const std::int64_t run = j.beginRun(h);
        // Journals 10 to 11 and stops there, like a run that died between the pending entry and
        // the server's answer.
        store = j.addPending(run, "itens", {itemKey(item)}, "valUn", 100000, 110000);
    }
    // Decides the case: 11 is the new value, so the store got through; 10 is the old one, so it
    // didn't; 12 is neither, so the row was changed by someone else.
    database.exec(std::string("UPDATE itens SET valUn = ") + GetParam().rowHolds +
                  " WHERE idItem = " + std::to_string(item));

    runJournaledCorrectionPass(window, objects, state, journalFile);
    // Run 1 is the planted one, the first in a new file. Its store is settled in place: the id
    // stays and no second entry appears.
    const auto stores = journal::Journal(journalFile).stores(1);
    ASSERT_EQ(stores.size(), 1u);
    EXPECT_EQ(stores[0].id, store);
    EXPECT_EQ(stores[0].state, GetParam().settled);
    bool reported = false;
    for (const std::string& m : window.messages)
        reported = reported || m.find("alterada por outro usuário") != std::string::npos;
    EXPECT_EQ(reported, GetParam().settled == StoreState::ChangedByOthers);
}

INSTANTIATE_TEST_SUITE_P(
    , PendingStore,
    ::testing::Values(PendingCase{"NewValueIsWritten", "11", StoreState::Written},
                      PendingCase{"OldValueIsNotWritten", "10", StoreState::NotWritten},
                      PendingCase{"NeitherIsChangedByOthers", "12", StoreState::ChangedByOthers}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CorrectionJournalTest, UndoRestoresTheFourTablesExactlyNewestFirst) {
    fourStores();
    const Snapshot before = snapshot();
    const Row differences = differenceTexts();
    const JournaledCorrection done = corrigirJournaled();
    ASSERT_FALSE(done.correction.error) << errorOf(done.correction.error);
    ASSERT_TRUE(done.run);
    ASSERT_NE(snapshot(), before);

    const UndoResult undo = desfazer(*done.run);
    ASSERT_FALSE(undo.error) << errorOf(undo.error);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(differenceTexts(), differences);
    EXPECT_TRUE(undo.closing.complete);

    ASSERT_EQ(undo.stores.size(), 4u);
    const auto corrected = storesOf(*done.run);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(undo.stores[k].outcome, UndoOutcome::Restored);
        EXPECT_EQ(undo.stores[k].store.id, corrected[3 - k].id);
    }
    ASSERT_TRUE(undo.undoRun);
    const auto run = journal::Journal(journalFile).run(*undo.undoRun);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->header.kind, journal::RunKind::Undo);
    EXPECT_EQ(run->header.undoes, done.run);
    const auto undoStores = storesOf(*undo.undoRun);
    ASSERT_EQ(undoStores.size(), 4u);
    for (const journal::Store& s : undoStores) EXPECT_EQ(s.state, StoreState::Written);
    // The identity the undo's WHERE names: the key and the value the correction wrote.
    EXPECT_EQ(
        undoStores[0].key,
        (std::vector<KeyValue>{itemKey(sale), {"valUn", KeyValue::Kind::Currency, "113750"}}));
    // 10 + (2 + 0,75) / 2: the net sale's difference once the discount (+0,50) and the increase
    // (-0,25) are in, over the row's quantity.
    EXPECT_EQ(undoStores[0].oldValue, 113750);
    EXPECT_EQ(undoStores[0].newValue, 100000);
}

TEST_F(CorrectionJournalTest, UndoLeavesARowChangedSinceAloneAndReportsTheConflict) {
    fourStores();
    const Snapshot before = snapshot();
    const JournaledCorrection done = corrigirJournaled();
    ASSERT_TRUE(done.run);
    // The correction left 1.5 here. An undo that looks for 1.5 finds no such row, so the 7 stays;
    // putting back the old 1 would wipe out the newer edit.
    database.exec("UPDATE itens SET valDesconto = 7 WHERE idItem = " + std::to_string(sale));

    const UndoResult undo = desfazer(*done.run);
    ASSERT_FALSE(undo.error) << errorOf(undo.error);
    // Keyed by column and item id, since valUn was corrected on both rows and the column alone
    // would merge them.
    std::map<std::string, UndoOutcome> outcomes;
    for (const UndoneStore& u : undo.stores)
        outcomes[u.store.column + " " + u.store.key.at(0).value] = u.outcome;
    EXPECT_EQ(outcomes.at("valDesconto " + std::to_string(sale)), UndoOutcome::Conflict);
    EXPECT_EQ(outcomes.at("valUn " + std::to_string(sale)), UndoOutcome::Restored);
    EXPECT_EQ(outcomes.at("valAcrecimo " + std::to_string(sale)), UndoOutcome::Restored);
    EXPECT_EQ(outcomes.at("valUn " + std::to_string(cancelled)), UndoOutcome::Restored);
    // Measured against the rows from before the correction: three values are back, and the 7 is
    // the one difference left.
    expectOnlyChanges(before, snapshot(), {{"itens", sale, "valDesconto", "7.0000"}});

    int changedByOthers = 0;
    for (const journal::Store& s : storesOf(*undo.undoRun))
        changedByOthers += s.state == StoreState::ChangedByOthers;
    EXPECT_EQ(changedByOthers, 1);
}

TEST_F(CorrectionJournalTest, ASecondUndoChangesNothingAndSaysSo) {
    fourStores();
    const JournaledCorrection done = corrigirJournaled();
    ASSERT_TRUE(done.run);
    const UndoResult first = desfazer(*done.run);
    ASSERT_FALSE(first.error) << errorOf(first.error);
    const Snapshot undone = snapshot();
    // Counted after the first undo, so that a run added by the second would show.
    const std::size_t runs = journal::Journal(journalFile).runs().size();

    const UndoResult second = desfazer(*done.run);
    EXPECT_FALSE(second.error) << errorOf(second.error);
    EXPECT_TRUE(second.alreadyUndone);
    EXPECT_TRUE(second.stores.empty());
    EXPECT_FALSE(second.undoRun);
    EXPECT_EQ(snapshot(), undone);
    EXPECT_EQ(journal::Journal(journalFile).runs().size(), runs);
    EXPECT_TRUE(second.closing.complete);
}

TEST_F(CorrectionJournalTest, AnUndoDryRunWritesNothingAndJournalsNothing) {
    fourStores();
    const JournaledCorrection done = corrigirJournaled();
    ASSERT_TRUE(done.run);
    // Turns one of the four stores into a conflict, so the dry run has to tell three that it would
    // restore from one that it wouldn't.
    database.exec("UPDATE itens SET valDesconto = 7 WHERE idItem = " + std::to_string(sale));
    const Snapshot corrected = snapshot();
    const std::size_t runs = journal::Journal(journalFile).runs().size();

    const UndoResult dry = desfazer(*done.run, /*dryRun=*/true);
    ASSERT_FALSE(dry.error) << errorOf(dry.error);
    ASSERT_EQ(dry.stores.size(), 4u);
    int would = 0, conflicts = 0;
    for (const UndoneStore& u : dry.stores) {
        would += u.outcome == UndoOutcome::WouldRestore;
        conflicts += u.outcome == UndoOutcome::Conflict;
    }
    EXPECT_EQ(would, 3);
    EXPECT_EQ(conflicts, 1);
    EXPECT_EQ(snapshot(), corrected);
    EXPECT_EQ(journal::Journal(journalFile).runs().size(), runs);
}

TEST_F(CorrectionJournalTest, UndoOfARunNotInTheJournalSaysSo) {
    // No correction has run, so the number can't be in the journal. The failure comes back in the
    // result and isn't thrown.
    const UndoResult undo = desfazer(42);
    EXPECT_NE(errorOf(undo.error).find("não está no diário"), std::string::npos);
}

// A run whose day the journal's text does not name (a journal changed by hand) has no day to
// verify: its undo is refused before anything is read or written, and no day of its own is made
// up for it.
TEST_F(CorrectionJournalTest, UndoOfARunWhoseDayIsNoDayIsRefusedAndWritesNothing) {
    fourStores();
    const JournaledCorrection done = corrigirJournaled();
    ASSERT_TRUE(done.run);
    const Snapshot corrected = snapshot();
    const std::size_t runs = journal::Journal(journalFile).runs().size();
    for (const std::string text : {"2017-13-45", "13/01/2017", ""}) {
        SCOPED_TRACE(text);
        sqliteExec(journalFile, ("UPDATE runs SET movement_date = '" + text +
                                 "' WHERE id = " + std::to_string(*done.run))
                                    .c_str());
        UndoOptions options;
        bool presented = false;
        options.presentRun = [&](const journal::Run&) { presented = true; };
        const UndoResult undo = runUndo(window, objects, state, journalFile, *done.run, options);
        EXPECT_EQ(errorOf(undo.error), "A execução " + std::to_string(*done.run) +
                                           " tem no diário a data '" + text +
                                           "', que não é um dia: o dia não pode ser verificado, e "
                                           "a execução não é desfeita. Nenhum valor foi alterado.");
        EXPECT_FALSE(presented);
        EXPECT_TRUE(undo.stores.empty());
        EXPECT_FALSE(undo.undoRun);
        EXPECT_EQ(snapshot(), corrected);
        EXPECT_EQ(journal::Journal(journalFile).runs().size(), runs);
    }
}

// The amount columns as each type a shop gives them holds their values: corrected, previewed and
// undone alike, every value put back as the column held it (a FLOAT's single-precision number,
// which no decimal equals, and a DECIMAL's digits).
struct ColumnType {
    const char* name;
    const char* type;
};

// With the table's primary key, or without any (the rows named by every column).
class ColumnTypes : public CorrectionJournalTest,
                    public ::testing::WithParamInterface<std::tuple<ColumnType, bool>> {
  protected:
    // Every amount the correction writes, exactly as the server holds it.
    std::vector<std::vector<std::string>> amounts() {
        return database.queryRows(
            "SELECT idItem, valUn + 0, valDesconto + 0, valAcrecimo + 0 FROM itens ORDER BY "
            "idItem");
    }
};

TEST_P(ColumnTypes, AreCorrectedPreviewedAndUndoneAlike) {
    const auto& [column, withoutKey] = GetParam();
    const std::string type = column.type;
    if (withoutKey)
        database.runFile(test::supportDir() + "/schema_itens_without_key.sql");
    database.exec("ALTER TABLE itens MODIFY valUn " + type + " NULL, MODIFY valDesconto " + type +
                  " NULL, MODIFY valAcrecimo " + type + " NULL");
    addItem(movement(), {.qtde = "1", .valUn = "5.3", .cancelado = "S"});
    addItem(movement(),
            {.qtde = "1", .valUn = "12345.67", .valAcrecimo = "0.7", .valDesconto = "1.1"});
    if (withoutKey)
        database.exec("UPDATE itens SET idItem = idMovimentacao");
    setDifferences(
        {.cancelamentos = "0.1", .descontos = "0.2", .acrescimos = "0.1", .VendaLiquida = "0.3"});
    const Snapshot before = snapshot();
    const auto amountsBefore = amounts();

    const std::vector<ItemCorrection> preview = corrigir(/*dryRun=*/true);
    ASSERT_EQ(preview.size(), 4u);
    EXPECT_EQ(snapshot(), before);
    const JournaledCorrection done = corrigirJournaled();
    ASSERT_FALSE(done.correction.error) << errorOf(done.correction.error);
    EXPECT_EQ(done.correction.changes, preview);
    ASSERT_TRUE(done.run);
    for (const journal::Store& s : storesOf(*done.run)) EXPECT_EQ(s.state, StoreState::Written);
    const auto corrected = amounts();
    ASSERT_NE(corrected, amountsBefore);

    const UndoResult dry = desfazer(*done.run, /*dryRun=*/true);
    ASSERT_FALSE(dry.error) << errorOf(dry.error);
    ASSERT_EQ(dry.stores.size(), 4u);
    for (const UndoneStore& u : dry.stores) EXPECT_EQ(u.outcome, UndoOutcome::WouldRestore);
    EXPECT_EQ(amounts(), corrected);

    const UndoResult undo = desfazer(*done.run);
    ASSERT_FALSE(undo.error) << errorOf(undo.error);
    ASSERT_EQ(undo.stores.size(), 4u);
    for (const UndoneStore& u : undo.stores) EXPECT_EQ(u.outcome, UndoOutcome::Restored);
    ASSERT_TRUE(undo.undoRun);
    for (const journal::Store& s : storesOf(*undo.undoRun)) EXPECT_EQ(s.state, StoreState::Written);
    EXPECT_EQ(amounts(), amountsBefore);
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(desfazer(*done.run).alreadyUndone);
}

INSTANTIATE_TEST_SUITE_P(
    , ColumnTypes,
    ::testing::Combine(::testing::Values(ColumnType{"Decimal2", "DECIMAL(15,2)"},
                                         ColumnType{"Decimal4", "DECIMAL(15,4)"},
                                         ColumnType{"Decimal6", "DECIMAL(18,6)"},
                                         ColumnType{"Double", "DOUBLE"},
                                         ColumnType{"Float", "FLOAT"}),
                       ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "WithoutKey" : "");
    });

// A shop's trigger that keeps each item's subTotal: what it writes with a store is the store's
// own. A second store into the row the first just wrote goes through, and the run is undone, its
// dry run agreeing, with or without a primary key (without one the row is named by every column,
// subTotal included); a store left pending is settled by what its column holds either way.
struct TriggerCase {
    const char* name;
    bool withoutKey;
    bool twoStores;       // the discounts and the net sale, both into the one row
    bool myIsam = false;  // under LOCK TABLES
};

class ShopTrigger : public CorrectionJournalTest,
                    public ::testing::WithParamInterface<TriggerCase> {
  protected:
    // A store of the run journaled again, pending (its answer lost), and settled.
    StoreState settledCopyOf(const journal::Store& s) {
        journal::Journal journal(journalFile);
        const std::int64_t store =
            journal.addPending(journal.beginRun(journal.run(s.run)->header), s.table, s.key,
                               s.column, s.oldValue, s.newValue, s.oldText, s.newText);
        for (const journal::Store& settled : settlePending(journal, objects)) {
            if (settled.id == store)
                return settled.state;
        }
        return StoreState::Pending;
    }
};

TEST_P(ShopTrigger, WhatItDerivesFromAStoreIsTheStoresOwn) {
    const TriggerCase& c = GetParam();
    if (c.withoutKey)
        database.runFile(test::supportDir() + "/schema_itens_without_key.sql");
    addItem(movement(), {.qtde = "1", .valUn = "10", .valDesconto = c.twoStores ? "1" : "0"});
    if (c.withoutKey)
        database.exec("UPDATE itens SET idItem = 7");
    if (c.myIsam)
        database.exec("ALTER TABLE itens ENGINE=MyISAM");
    database.exec(
        "CREATE TRIGGER itens_subtotal BEFORE UPDATE ON itens FOR EACH ROW SET NEW.subTotal ="
        " NEW.qtde * NEW.valUn + NEW.valAcrecimo - NEW.valDesconto");
    database.exec("UPDATE itens SET subTotal = NULL");
    const std::string subTotal = "SELECT subTotal FROM itens";
    ASSERT_EQ(database.queryScalar(subTotal), c.twoStores ? "9.0000" : "10.0000");
    if (c.twoStores)
        setDifferences({.descontos = "0.5", .VendaLiquida = "1"});
    else
        setDifferences({.VendaLiquida = "1"});
    const Snapshot before = snapshot();

    const JournaledCorrection done = corrigirJournaled();
    ASSERT_FALSE(done.correction.error) << errorOf(done.correction.error);
    ASSERT_TRUE(done.run);
    EXPECT_EQ(done.correction.locking, c.myIsam ? Locking::TableLocks : Locking::Transaction);
    EXPECT_EQ(done.correction.changes.size(), c.twoStores ? 2u : 1u);
    const std::vector<journal::Store> stores = storesOf(*done.run);
    for (const journal::Store& s : stores) EXPECT_EQ(s.state, StoreState::Written);
    EXPECT_TRUE(done.correction.closing.agrees());
    // The trigger's: 11,50 - 1,50 (the net sale's difference once the discount is in), or 11.
    EXPECT_EQ(database.queryScalar(subTotal), c.twoStores ? "10.0000" : "11.0000");
    EXPECT_EQ(settledCopyOf(stores.back()), StoreState::Written);

    const UndoResult dry = desfazer(*done.run, /*dryRun=*/true);
    ASSERT_FALSE(dry.error) << errorOf(dry.error);
    ASSERT_EQ(dry.stores.size(), stores.size());
    for (const UndoneStore& u : dry.stores) EXPECT_EQ(u.outcome, UndoOutcome::WouldRestore);
    const UndoResult undo = desfazer(*done.run);
    ASSERT_FALSE(undo.error) << errorOf(undo.error);
    ASSERT_EQ(undo.stores.size(), stores.size());
    for (const UndoneStore& u : undo.stores) EXPECT_EQ(u.outcome, UndoOutcome::Restored);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(settledCopyOf(stores.front()), StoreState::NotWritten);
}

INSTANTIATE_TEST_SUITE_P(, ShopTrigger,
                         ::testing::Values(TriggerCase{"OneStoreWithKey", false, false},
                                           TriggerCase{"TwoStoresInOneRowWithKey", false, true},
                                           TriggerCase{"OneStoreWithoutKey", true, false},
                                           TriggerCase{"TwoStoresInOneRowWithoutKey", true, true},
                                           TriggerCase{"TwoStoresInOneRowWithoutKeyOnMyIsam", true,
                                                       true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A shop's `itens` without a primary key: the store names every column read, and so does the
// journal; the undo names them too, with the corrected value in place of the old one.
TEST_F(CorrectionJournalTest, WithoutAPrimaryKeyTheWholeRowIsJournaledAndUndone) {
    database.exec("DROP TABLE itens");
    database.exec(
        "CREATE TABLE itens (idItem INT NULL, idMovimentacao INT NULL, idProduto INT NULL,"
        " qtde DECIMAL(15,3) NULL, valUn DECIMAL(15,4) NULL, valAcrecimo DECIMAL(15,4) NULL,"
        " valDesconto DECIMAL(15,4) NULL, subTotal DECIMAL(15,4) NULL, cancelado CHAR(1) NULL)"
        " ENGINE=InnoDB");
    addItem(movement(), {.qtde = "1", .valUn = "10"});
    database.exec("UPDATE itens SET idItem = 7");
    setDifferences({.VendaLiquida = "1.5"});
    const Snapshot before = snapshot();

    const JournaledCorrection done = corrigirJournaled();
    ASSERT_FALSE(done.correction.error) << errorOf(done.correction.error);
    ASSERT_TRUE(done.run);
    const auto stores = storesOf(*done.run);
    ASSERT_EQ(stores.size(), 1u);
    EXPECT_EQ(stores[0].key.size(), sql::kItemColumns.size());
    EXPECT_EQ(stores[0].state, StoreState::Written);
    EXPECT_EQ(itemCell(7, "valUn"), "11.5000");

    const UndoResult undo = desfazer(*done.run);
    ASSERT_FALSE(undo.error) << errorOf(undo.error);
    ASSERT_EQ(undo.stores.size(), 1u);
    EXPECT_EQ(undo.stores[0].outcome, UndoOutcome::Restored);
    EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace conferez::testing
