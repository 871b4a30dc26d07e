#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "CorrectionFixture.h"
#include "passes/CorrectionJournal.h"
#include "passes/Undo.h"

namespace conferez::testing {
namespace {

namespace fs = std::filesystem;
using journal::StoreState;

// A correction of a shop's live data with a second session writing alongside: the test's own
// client (`database`) is that session. Each case is judged by the rows and by the journal.
class Interference : public CorrectionFixture {
  public:
    // The cases of the table below are written outside the class.
    using CorrectionFixture::addItem;
    using CorrectionFixture::database;
    using CorrectionFixture::expectOnlyChanges;
    using CorrectionFixture::filtrar;
    using CorrectionFixture::itemCell;
    using CorrectionFixture::movement;
    using CorrectionFixture::objects;
    using CorrectionFixture::setDifferences;
    using CorrectionFixture::snapshot;
    using CorrectionFixture::state;
    using CorrectionFixture::window;

    Interference() {
        folder =
            fs::temp_directory_path() / ("conferez-interference-" + std::to_string(::getpid()) +
                                         "-" + std::to_string(++counter));
        fs::remove_all(folder);
        journalFile = folder / "journal.sqlite3";
    }
    ~Interference() override { fs::remove_all(folder); }

    JournaledCorrection corrigir(CorrectionOptions options = {}) {
        return runJournaledCorrection(window, objects, state, journalFile, options);
    }
    UndoResult desfazer(std::int64_t run) {
        return runUndo(window, objects, state, journalFile, run);
    }

    // Runs the correction in a thread of its own, waits until the server shows it waiting for
    // `blocked` (a condition read from the server, never a sleep that hopes), lets the second
    // session `release` what it holds, and returns what the correction did.
    JournaledCorrection corrigirWhileBlocked(const std::string& blocked,
                                             const std::string& release) {
        db::Query id(objects.connection, "ZId");
        id.setSQL("SELECT CONNECTION_ID()");
        id.open();
        const std::string connection = id.asString(0);
        id.close();
        JournaledCorrection done;
        std::thread pass([&] { done = corrigir(); });
        const std::string probe = blocked;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
        bool waiting = false;
        while (!waiting && std::chrono::steady_clock::now() < deadline) {
            std::string sql = probe;
            sql.replace(sql.find("% AND"), 1, connection);
            waiting = database.queryScalar(sql) != "0";
            if (!waiting)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        database.exec(release);
        pass.join();
        EXPECT_TRUE(waiting) << "the correction never reached its locks";
        return done;
    }

    static std::string errorOf(std::exception_ptr error) {
        if (!error)
            return {};
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return e.what();
        }
    }
    std::vector<journal::Store> storesOf(std::int64_t run) {
        return journal::Journal(journalFile).stores(run);
    }
    void sqliteExec(const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(journalFile.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    std::string id(int n) const { return std::to_string(n); }

    fs::path folder;
    fs::path journalFile;
    static inline int counter = 0;
};

// The server's word that the correction runs the statement that takes its locks: the locked read
// (it waits for the row lock) or LOCK TABLES (it waits for the table). Releasing then is the
// same to the outcome whether it has reached the wait yet or not: it reads after the commit.
constexpr const char* kWaitsForRow =
    "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = % AND INFO LIKE "
    "'%FOR UPDATE'";
constexpr const char* kWaitsForTable =
    "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = % AND INFO LIKE "
    "'LOCK TABLES%'";

struct Case {
    const char* name;
    std::function<void(Interference&)> run;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class InterferenceCase : public Interference, public ::testing::WithParamInterface<Case> {};

TEST_P(InterferenceCase, RowsAndJournalSayWhatHappened) {
    GetParam().run(*this);
}

void committedChangeWhileWaiting(Interference& t, bool myisam) {
    if (myisam)
        t.database.exec("ALTER TABLE itens ENGINE=MyISAM");
    const int item = t.addItem(t.movement(), {.qtde = "1", .valUn = "10"});
    t.setDifferences({.VendaLiquida = "1"});
    const std::string change = "UPDATE itens SET valUn = 12 WHERE idItem = " + t.id(item);
    JournaledCorrection done;
    if (myisam) {
        t.database.exec("LOCK TABLES itens WRITE");
        t.database.exec(change);
        done = t.corrigirWhileBlocked(kWaitsForTable, "UNLOCK TABLES");
    } else {
        t.database.exec("BEGIN");
        t.database.exec(change);
        done = t.corrigirWhileBlocked(kWaitsForRow, "COMMIT");
    }
    // The other writer's value stands: the difference verified before it is not added to it.
    EXPECT_EQ(t.itemCell(item, "valUn"), "12.0000");
    EXPECT_TRUE(done.correction.dataChanged);
    EXPECT_EQ(Interference::errorOf(done.correction.error), kDataChanged);
    EXPECT_TRUE(done.correction.changes.empty());
    EXPECT_FALSE(done.run);  // nothing was sent, nothing journaled
    EXPECT_TRUE(done.correction.closing.complete);
    EXPECT_EQ(done.correction.closing.pairs[kNetSale].difference.text(), "-1");
}

INSTANTIATE_TEST_SUITE_P(
    , InterferenceCase,
    ::testing::Values(
        Case{"CommittedChangeToTheRowWhileTheCorrectionWaitsForItsLock",
             [](Interference& t) { committedChangeWhileWaiting(t, false); }},
        Case{"TheSameOnMyisamUnderTableLocks",
             [](Interference& t) { committedChangeWhileWaiting(t, true); }},
        Case{"UncommittedCompetingCorrectionOfAnotherRowCommittedMidRun",
             [](Interference& t) {
                 const int first = t.addItem(t.movement(), {.qtde = "1", .valUn = "10"});
                 const int other = t.addItem(t.movement(), {.qtde = "2", .valUn = "10"});
                 t.setDifferences({.VendaLiquida = "2"});
                 t.database.exec("BEGIN");
                 t.database.exec("UPDATE itens SET valUn = 11 WHERE idItem = " + t.id(other));
                 const JournaledCorrection done = t.corrigirWhileBlocked(kWaitsForRow, "COMMIT");
                 EXPECT_EQ(t.itemCell(first, "valUn"), "10.0000");
                 EXPECT_EQ(t.itemCell(other, "valUn"), "11.0000");
                 EXPECT_TRUE(done.correction.dataChanged);
                 EXPECT_FALSE(done.run);
                 // The competing correction closed the gap: nothing is left to apply twice.
                 EXPECT_TRUE(done.correction.closing.agrees());
             }},
        Case{"DataChangedBetweenFiltrarAndCorrigirInTheWindow",
             [](Interference& t) {
                 const int item = t.addItem(t.movement(), {.qtde = "1", .valUn = "10"});
                 t.setDifferences({.VendaLiquida = "1"});
                 // Another operator corrects the day while this one reads the screen.
                 t.database.exec("UPDATE itens SET valUn = 11 WHERE idItem = " + t.id(item));
                 std::string error;
                 try {
                     runJournaledCorrectionPass(t.window, t.objects, t.state, t.journalFile);
                 } catch (const std::exception& e) {
                     error = e.what();
                 }
                 EXPECT_EQ(error, kDataChanged);
                 EXPECT_EQ(t.itemCell(item, "valUn"), "11.0000");
                 EXPECT_EQ(t.window.shown.differences[kNetSale], "0");  // the closing pass ran
             }},
        Case{"MyisamWithoutAnotherWriterIsCorrectedUnderTableLocks",
             [](Interference& t) {
                 t.database.exec("ALTER TABLE itens ENGINE=MyISAM");
                 t.database.exec("ALTER TABLE movimentacao ENGINE=MyISAM");
                 const int item = t.addItem(t.movement(), {.qtde = "1", .valUn = "10"});
                 t.setDifferences({.VendaLiquida = "1"});
                 const JournaledCorrection done = t.corrigir();
                 ASSERT_FALSE(done.correction.error)
                     << Interference::errorOf(done.correction.error);
                 EXPECT_EQ(done.correction.locking, Locking::TableLocks);
                 EXPECT_EQ(t.itemCell(item, "valUn"), "11.0000");
                 ASSERT_TRUE(done.run);
                 EXPECT_EQ(t.storesOf(*done.run).at(0).state, StoreState::Written);
             }},
        Case{"MyisamForAUserWhoMayNotLockTablesIsGuardedOnly",
             [](Interference& t) {
                 t.database.exec("ALTER TABLE itens ENGINE=MyISAM");
                 const int item = t.addItem(t.movement(), {.qtde = "1", .valUn = "10"});
                 t.setDifferences({.VendaLiquida = "1"});
                 // A user with SELECT and UPDATE only, as many a shop's sales system has.
                 const std::string user = "semlock_" + t.database.name().substr(9);
                 struct DropUser {
                     test::TestDatabase& db;
                     std::string user;
                     ~DropUser() {
                         db.exec("DROP USER IF EXISTS '" + user + "'@'localhost', '" + user +
                                 "'@'127.0.0.1'");
                     }
                 } dropAtEnd{t.database, user};
                 for (const char* host : {"localhost", "127.0.0.1"}) {
                     t.database.exec("CREATE USER '" + user + "'@'" + host +
                                     "' IDENTIFIED BY 'senha'");
                     t.database.exec("GRANT SELECT, UPDATE ON `" + t.database.name() + "`.* TO '" +
                                     user + "'@'" + host + "'");
                 }
                 t.window.screen.connection.user = user;
                 t.window.screen.connection.password = "senha";
                 t.filtrar();
                 const JournaledCorrection done = t.corrigir();
                 ASSERT_FALSE(done.correction.error)
                     << Interference::errorOf(done.correction.error);
                 EXPECT_EQ(done.correction.locking, Locking::GuardOnly);
                 EXPECT_EQ(t.itemCell(item, "valUn"), "11.0000");
                 ASSERT_TRUE(done.run);
                 EXPECT_EQ(t.storesOf(*done.run).at(0).state, StoreState::Written);
             }},
        Case{"ServerDefaultAutocommitOff",
             [](Interference& t) {
                 const int item = t.addItem(t.movement(), {.qtde = "1", .valUn = "10"});
                 t.setDifferences({.VendaLiquida = "1"});
                 // Every new session of this connection starts with autocommit=0, as on a server
                 // whose default it is (a global setting would reach the tests running beside).
                 const fs::path options = t.folder / "autocommit.cnf";
                 fs::create_directories(t.folder);
                 std::ofstream(options) << "[client]\ninit-command=SET autocommit=0\n";
                 t.objects.connection.setOptionFile(options.string());
                 t.filtrar();
                 const JournaledCorrection done = t.corrigir();
                 ASSERT_FALSE(done.correction.error)
                     << Interference::errorOf(done.correction.error);
                 ASSERT_TRUE(done.run);
                 EXPECT_EQ(t.storesOf(*done.run).at(0).state, StoreState::Written);
                 // Still there after the closing verification's reconnect, for every session.
                 EXPECT_EQ(t.itemCell(item, "valUn"), "11.0000");
                 EXPECT_TRUE(done.correction.closing.agrees());
             }},
        Case{"KeySpelledInCapitalsIsCorrectedSettledAndUndone",
             [](Interference& t) {
                 t.database.exec(
                     "ALTER TABLE itens CHANGE idItem IDITEM INT NOT NULL AUTO_INCREMENT");
                 const int item = t.addItem(t.movement(), {.qtde = "1", .valUn = "10"});
                 t.setDifferences({.VendaLiquida = "1"});
                 const JournaledCorrection done = t.corrigir();
                 ASSERT_FALSE(done.correction.error)
                     << Interference::errorOf(done.correction.error);
                 ASSERT_TRUE(done.run);
                 // As a program killed before its answer would have left it.
                 t.sqliteExec("UPDATE stores SET state = 'pending'");
                 t.setDifferences({});
                 const JournaledCorrection next = t.corrigir();
                 ASSERT_FALSE(next.correction.error)
                     << Interference::errorOf(next.correction.error);
                 ASSERT_EQ(next.settled.size(), 1u);
                 EXPECT_EQ(next.settled[0].state, StoreState::Written);
                 const UndoResult undo = t.desfazer(*done.run);
                 ASSERT_FALSE(undo.error) << Interference::errorOf(undo.error);
                 ASSERT_EQ(undo.stores.size(), 1u);
                 EXPECT_EQ(undo.stores[0].outcome, UndoOutcome::Restored);
                 EXPECT_EQ(
                     t.database.queryScalar("SELECT valUn FROM itens WHERE IDITEM = " + t.id(item)),
                     "10.0000");
             }},
        Case{"DecimalOfFiveDecimalsAndDoubleRestoredExactly",
             [](Interference& t) {
                 t.database.exec(
                     "ALTER TABLE itens MODIFY valUn DECIMAL(12,5) NULL, MODIFY valDesconto "
                     "DOUBLE NULL");
                 const int item =
                     t.addItem(t.movement(),
                               {.qtde = "1", .valUn = "10.12345", .valDesconto = "0.1e0 + 0.2e0"});
                 const std::string exact =
                     "SELECT valUn = 10.12345 AND valDesconto = 0.1e0 + "
                     "0.2e0 FROM itens WHERE idItem = " +
                     t.id(item);
                 ASSERT_EQ(t.database.queryScalar(exact), "1");
                 t.setDifferences({.descontos = "1", .VendaLiquida = "1"});
                 const JournaledCorrection done = t.corrigir();
                 ASSERT_FALSE(done.correction.error)
                     << Interference::errorOf(done.correction.error);
                 EXPECT_EQ(t.itemCell(item, "valUn"), "11.12350");
                 ASSERT_TRUE(done.run);
                 const UndoResult undo = t.desfazer(*done.run);
                 ASSERT_FALSE(undo.error) << Interference::errorOf(undo.error);
                 EXPECT_EQ(t.database.queryScalar(exact), "1");
             }},
        Case{"TheSameServerBySocketAndByTcp",
             [](Interference& t) {
                 if (t.objects.connection.socket().empty())
                     GTEST_SKIP() << "the test server is reached over TCP only";
                 const int item = t.addItem(t.movement(), {.qtde = "1", .valUn = "10"});
                 t.setDifferences({.VendaLiquida = "1"});
                 const JournaledCorrection done = t.corrigir();
                 ASSERT_FALSE(done.correction.error)
                     << Interference::errorOf(done.correction.error);
                 ASSERT_TRUE(done.run);
                 // Undone over TCP: another address text. A server with @@server_uuid is the
                 // same server; one without (MariaDB) cannot prove it and is refused.
                 t.objects.connection.setSocket("");
                 t.window.screen.connection.hostName = test::serverAddress().host;
                 const bool namesItself =
                     !t.database.queryRows("SHOW VARIABLES LIKE 'server_uuid'").empty();
                 const UndoResult undo = t.desfazer(*done.run);
                 if (!namesItself) {
                     const std::string error = Interference::errorOf(undo.error);
                     EXPECT_NE(error.find("foi feita no banco " + t.database.name() +
                                          " do servidor localhost:"),
                               std::string::npos)
                         << error;
                     EXPECT_NE(error.find("Nenhum valor foi alterado."), std::string::npos);
                     EXPECT_EQ(t.itemCell(item, "valUn"), "11.0000");
                     return;
                 }
                 ASSERT_FALSE(undo.error) << Interference::errorOf(undo.error);
                 ASSERT_EQ(undo.stores.size(), 1u);
                 EXPECT_EQ(undo.stores[0].outcome, UndoOutcome::Restored);
                 EXPECT_EQ(t.itemCell(item, "valUn"), "10.0000");
                 const journal::Journal reader(t.journalFile);
                 EXPECT_NE(reader.run(*done.run)->header.server,
                           reader.run(*undo.undoRun)->header.server);
             }},
        Case{"SymlinkedJournalPathWritesNothing",
             [](Interference& t) {
                 const int item = t.addItem(t.movement(), {.qtde = "1", .valUn = "10"});
                 t.setDifferences({.VendaLiquida = "1"});
                 const fs::path elsewhere = t.folder / "elsewhere.sqlite3";
                 { journal::Journal create(elsewhere); }
                 fs::create_symlink(elsewhere, t.journalFile);
                 const JournaledCorrection done = t.corrigir();
                 EXPECT_NE(Interference::errorOf(done.correction.error).find("link simbólico"),
                           std::string::npos)
                     << Interference::errorOf(done.correction.error);
                 EXPECT_EQ(t.itemCell(item, "valUn"), "10.0000");
                 EXPECT_TRUE(journal::Journal(elsewhere).runs().empty());
             }},
        Case{"LostAnswerWhileTheRowIsLockedThenSettleAndUndo",
             [](Interference& t) {
                 const int item = t.addItem(t.movement(), {.qtde = "1", .valUn = "10"});
                 t.setDifferences({.VendaLiquida = "1"});
                 const JournaledCorrection done = t.corrigir();
                 ASSERT_FALSE(done.correction.error)
                     << Interference::errorOf(done.correction.error);
                 ASSERT_TRUE(done.run);
                 // The undo's UPDATE waits behind the second session's lock longer than the
                 // client waits for its answer; the lock is released after.
                 t.database.exec("BEGIN");
                 t.database.queryScalar("SELECT valUn FROM itens WHERE idItem = " + t.id(item) +
                                        " FOR UPDATE");
                 t.objects.connection.setReadTimeout(1);
                 const UndoResult lost = t.desfazer(*done.run);
                 t.database.exec("ROLLBACK");
                 t.objects.connection.setReadTimeout(600);
                 EXPECT_NE(Interference::errorOf(lost.error).find("Tempo esgotado"),
                           std::string::npos)
                     << Interference::errorOf(lost.error);
                 ASSERT_TRUE(lost.undoRun);
                 ASSERT_EQ(t.storesOf(*lost.undoRun).size(), 1u);
                 EXPECT_EQ(t.storesOf(*lost.undoRun)[0].state, StoreState::Pending);
                 // The server ran the UPDATE once the lock was gone: settling reads it so, and
                 // the run counts as undone.
                 const UndoResult again = t.desfazer(*done.run);
                 ASSERT_FALSE(again.error) << Interference::errorOf(again.error);
                 ASSERT_EQ(again.settled.size(), 1u);
                 EXPECT_EQ(again.settled[0].state, StoreState::Written);
                 EXPECT_TRUE(again.alreadyUndone);
                 EXPECT_EQ(t.itemCell(item, "valUn"), "10.0000");
             }},
        Case{"JournalFailsBeforeTheSecondUpdate",
             [](Interference& t) {
                 const int item =
                     t.addItem(t.movement(), {.qtde = "1", .valUn = "10", .valDesconto = "1"});
                 t.setDifferences({.descontos = "1", .VendaLiquida = "-1"});
                 const Snapshot before = t.snapshot();
                 CorrectionOptions options;
                 options.beforeStore = [&](const ItemStore&) {
                     t.sqliteExec(
                         "CREATE TRIGGER IF NOT EXISTS full BEFORE INSERT ON stores BEGIN "
                         "SELECT RAISE(ABORT, 'database or disk is full'); END");
                 };
                 const JournaledCorrection done = t.corrigir(options);
                 const std::string error = Interference::errorOf(done.correction.error);
                 // The first UPDATE was rolled back with the transaction: nothing changed, and
                 // the message and the journal say so.
                 Interference::expectOnlyChanges(before, t.snapshot(), {});
                 EXPECT_NE(error.find("diário de correções"), std::string::npos) << error;
                 EXPECT_NE(error.find("Nenhum valor foi gravado"), std::string::npos) << error;
                 EXPECT_EQ(error.find("Gravado:"), std::string::npos) << error;
                 ASSERT_TRUE(done.run);
                 const auto stores = t.storesOf(*done.run);
                 ASSERT_EQ(stores.size(), 1u);
                 EXPECT_EQ(stores[0].state, StoreState::Failed);
                 EXPECT_EQ(t.itemCell(item, "valDesconto"), "1.0000");
             }},
        Case{"JournalFailsAfterTheUpdates",
             [](Interference& t) {
                 const int item =
                     t.addItem(t.movement(), {.qtde = "1", .valUn = "10", .valDesconto = "1"});
                 t.setDifferences({.descontos = "1", .VendaLiquida = "-1"});
                 CorrectionOptions options;
                 options.onOutcome = [&](std::size_t, StoreOutcome, const std::string&) {
                     t.sqliteExec(
                         "CREATE TRIGGER IF NOT EXISTS full BEFORE UPDATE ON stores BEGIN "
                         "SELECT RAISE(ABORT, 'database or disk is full'); END");
                 };
                 const JournaledCorrection done = t.corrigir(options);
                 const std::string error = Interference::errorOf(done.correction.error);
                 // Both values are in the table: the message lists them and claims no less.
                 EXPECT_EQ(t.itemCell(item, "valDesconto"), "2.0000");
                 EXPECT_EQ(t.itemCell(item, "valUn"), "9.0000");
                 EXPECT_EQ(error.find("Nenhum valor"), std::string::npos) << error;
                 EXPECT_NE(error.find("Gravado: valDesconto do item " + t.id(item)),
                           std::string::npos)
                     << error;
                 EXPECT_NE(error.find("Gravado: valUn do item " + t.id(item)), std::string::npos)
                     << error;
                 // The journal could not say written: pending, for the next run to settle.
                 ASSERT_TRUE(done.run);
                 for (const journal::Store& s : t.storesOf(*done.run))
                     EXPECT_EQ(s.state, StoreState::Pending) << s.column;
             }}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace conferez::testing
