#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <thread>
#include <unordered_map>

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
    using CorrectionFixture::addMovement;
    using CorrectionFixture::database;
    using CorrectionFixture::errorOf;
    using CorrectionFixture::expectOnlyChanges;
    using CorrectionFixture::filtrar;
    using CorrectionFixture::itemCell;
    using CorrectionFixture::movement;
    using CorrectionFixture::objects;
    using CorrectionFixture::reductionId;
    using CorrectionFixture::setDifferences;
    using CorrectionFixture::snapshot;
    using CorrectionFixture::state;
    using CorrectionFixture::window;

    // The process id separates test processes running side by side and the counter separates
    // fixtures within one process, so no two cases share a journal. Anything left by an earlier
    // process with the same id is removed first. The folder itself is not created here: a case
    // that writes its own file into it creates it.
    Interference() {
        folder =
            fs::temp_directory_path() / ("conferez-interference-" + std::to_string(::getpid()) +
                                         "-" + std::to_string(++counter));
        fs::remove_all(folder);
        journalFile = folder / "journal.sqlite3";
    }
    ~Interference() override { fs::remove_all(folder); }

    JournaledCorrection corrigir(CorrectionOptions options = {}) {
        options.test.withoutTheWatch = withoutTheWatch;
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
        // The session's id is read before the thread starts, because afterwards this connection
        // belongs to the correction and a client connection cannot serve two threads at once. From
        // then on this thread speaks to the server through `database` alone.
        db::Query id(objects.connection, "ZId");
        id.setSQL("SELECT CONNECTION_ID()");
        id.open();
        const std::string connection = id.asString(0);
        id.close();
        JournaledCorrection done;
        // The thread writes its result into `done` by reference. The join further down is what
        // makes reading it afterwards well defined.
        std::thread pass([&] { done = corrigir(); });
        const std::string probe = blocked;
        // The limit turns a correction that never reaches its lock into a failed expectation
        // instead of a test that hangs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
        bool waiting = false;
        while (!waiting && std::chrono::steady_clock::now() < deadline) {
            std::string sql = probe;
            // The probe has further percent signs in its LIKE pattern, so the place for the id is
            // found by the text "% AND" and just one character is replaced: "ID = % AND INFO"
            // becomes "ID = 57 AND INFO" for connection 57.
            sql.replace(sql.find("% AND"), 1, connection);
            waiting = database.queryScalar(sql) != "0";
            if (!waiting)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The release is sent even when the deadline has passed: this session holds the lock, and
        // the join would otherwise wait for a correction that waits for it.
        database.exec(release);
        pass.join();
        // The expectation comes after the join so that a failure is reported with the thread
        // already finished.
        EXPECT_TRUE(waiting) << "the correction never reached its locks";
        return done;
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
    bool withoutTheWatch = false;  // the correction taken as by a server that cannot watch
    // Incremented before use, so the first fixture of a process gets 1. It is shared by both
    // suites because they derive from the same class.
    static inline int counter = 0;
};

// The server's word that the correction runs the statement that takes its locks: the locked read
// (it waits for the row lock) or LOCK TABLES (it waits for the table). Releasing then is the
// same to the outcome whether it has reached the wait yet or not: it reads after the commit.
constexpr const char* kWaitsForRow =
    "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = % AND INFO LIKE "
    "'%FOR UPDATE'";
// This pattern is open at its end, as the table list follows the words. The one for rows is open
// at its start, as FOR UPDATE closes the locked read.
constexpr const char* kWaitsForTable =
    "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = % AND INFO LIKE "
    "'LOCK TABLES%'";

// The shop's indexes, by which the server finds a day's rows without reading every other day's,
// and other printers' coupons, as a shop's tables hold them, so that it does.
const std::vector<std::string> kShopTables{
    "CREATE INDEX reducoes_ecf_dia ON reducoes (numFabricacao, dtMovimento)",
    "CREATE INDEX reducoes_ecf_crz ON reducoes (idEcf, CRZ)",
    "CREATE INDEX totalizadores_reducao ON totalizadores (idReducao)",
    "CREATE INDEX movimentacao_ecf_coo ON movimentacao (numFabricacao, numNF)",
    "CREATE INDEX itens_movimentacao ON itens (idMovimentacao)",
    "INSERT INTO movimentacao (CCF, stMov, tpNota, numFabricacao, numNF)"
    " SELECT seq, 'E', 'CF', 'OUTRA', seq FROM seq_1_to_2000",
    "INSERT INTO itens (idMovimentacao, idProduto, qtde, valUn, valAcrecimo, valDesconto,"
    " subTotal, cancelado) SELECT idMovimentacao, 1, 1, 1, 0, 0, 1, 'N' FROM movimentacao"
    " WHERE numFabricacao = 'OUTRA'",
    "ANALYZE TABLE movimentacao, itens"};

// Whether the test's server watches snapshots (MariaDB from 10.6.18, 10.11.8 and 11.x).
bool serverWatchesSnapshots(Interference& t) {
    if (t.withoutTheWatch)
        return false;
    try {
        (void)t.database.queryScalar("SELECT @@innodb_snapshot_isolation");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The name becomes the last part of the test's name, so it has to be unique in its suite and made
// of letters, digits and underscores. The function receives the fixture because the entries are
// built before any fixture exists.
struct Case {
    const char* name;
    std::function<void(Interference&)> run;
};

// GoogleTest finds this by the namespace of `Case` and uses it when it prints a parameter;
// otherwise it would print the object's bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class InterferenceCase : public Interference, public ::testing::WithParamInterface<Case> {};

// An ASSERT inside a case returns from the case's function alone, so nothing that depends on it
// may follow the call here.
TEST_P(InterferenceCase, RowsAndJournalSayWhatHappened) {
    GetParam().run(*this);
}

// The item is worth 10 and the printer's total 11. The other session raises the price to 12 while
// the correction waits, so the gap of 1 turns into -1. A correction that kept its earlier figures
// would store 11 or 13.
void committedChangeWhileWaiting(Interference& t, bool myisam) {
    if (myisam)
        t.database.exec("ALTER TABLE itens ENGINE=MyISAM");
    const int item = t.addItem(t.movement(), {.qtde = "1", .valUn = "10"});
    t.setDifferences({.VendaLiquida = "1"});
    const std::string change = "UPDATE itens SET valUn = 12 WHERE idItem = " + t.id(item);
    JournaledCorrection done;
    if (myisam) {
        // MyISAM has no transaction that could keep the change back, so the table lock is taken
        // first: the new price is in the table at once, yet no other session can read it until
        // UNLOCK TABLES.
        t.database.exec("LOCK TABLES itens WRITE");
        t.database.exec(change);
        done = t.corrigirWhileBlocked(kWaitsForTable, "UNLOCK TABLES");
    } else {
        // In InnoDB the open transaction holds the row's lock until COMMIT, and until then a plain
        // read in another session still sees the price of 10.
        t.database.exec("BEGIN");
        t.database.exec(change);
        done = t.corrigirWhileBlocked(kWaitsForRow, "COMMIT");
    }
    // The other writer's value stands: the difference verified before it is not added to it.
    EXPECT_EQ(t.itemCell(item, "valUn"), "12.0000");
    // The refusal has to be visible in three ways that callers can use: the flag, the error text
    // and an empty list of changes.
    EXPECT_TRUE(done.correction.dataChanged);
    EXPECT_EQ(Interference::errorOf(done.correction.error), kDataChanged);
    EXPECT_TRUE(done.correction.changes.empty());
    EXPECT_FALSE(done.run);  // nothing was sent, nothing journaled
    // The closing verification runs after a refusal too, and it reads the other writer's value: 11
    // from the printer less 12 from the items is -1.
    EXPECT_TRUE(done.correction.closing.complete);
    EXPECT_EQ(done.correction.closing.pairs[kNetSale].difference.text(), "-1");
}

// Under the session's READ COMMITTED (as on a server whose default it is), a second session's
// statement on the day's data must wait for the correction's locks: it gives up after a second,
// and fails if, and only if, it had to wait.
void waitsForTheLocks(Interference& t,
                      const std::function<std::string(Interference&, int, int)>& statement) {
    const int movement = t.movement();
    const int item = t.addItem(movement, {.qtde = "1", .valUn = "10"});
    t.setDifferences({.VendaLiquida = "1"});
    const fs::path options = t.folder / "read-committed.cnf";
    fs::create_directories(t.folder);
    std::ofstream(options)
        << "[client]\ninit-command=SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED\n";
    t.objects.connection.setOptionFile(options.string());
    t.filtrar();
    db::Connection writer;
    test::configure(writer, t.database);
    writer.open();
    writer.execute("SET SESSION innodb_lock_wait_timeout = 1");
    std::string outcome = "it went through while the locks were held";
    CorrectionOptions locked;
    locked.test.whileLocked = [&] {
        try {
            writer.execute(statement(t, movement, item));
        } catch (const db::DatabaseError& e) {
            outcome = std::to_string(e.code());
        }
    };
    const JournaledCorrection done = t.corrigir(locked);
    EXPECT_EQ(outcome, "1205");  // lock wait timeout: it had to wait
    ASSERT_FALSE(done.correction.error) << Interference::errorOf(done.correction.error);
    EXPECT_EQ(done.correction.locking, Locking::Transaction);
    EXPECT_EQ(t.itemCell(item, "valUn"), "11.0000");
    EXPECT_TRUE(done.correction.closing.agrees());
}

// The day changes between the correction's read without locks and its locks, by what `change`
// (a statement of the second session, given the item and a spare item of the day) does after
// `setUp`: the correction, once it holds its locks, finds the rows not those it read and refuses
// as it does for a change before its read. Nothing is written, nothing journaled.
// `proof`: how the correction finds the change where the server watches its snapshots (the
// digest elsewhere).
void changedBeforeTheLocks(Interference& t, const std::vector<std::string>& setUp,
                           const std::function<std::string(Interference&, int, int)>& change,
                           RowsProof proof = RowsProof::Digest) {
    for (const std::string& statement : setUp) t.database.exec(statement);
    const int movement = t.movement();
    const int item = t.addItem(movement, {.qtde = "1", .valUn = "10"});
    const int spare = t.addItem(movement, {.qtde = "2", .valUn = "0"});
    t.database.exec("UPDATE itens SET subTotal = NULL WHERE idItem = " + t.id(spare));
    t.setDifferences({.VendaLiquida = "1"});
    Snapshot changed;
    CorrectionOptions options;
    options.test.beforeLocked = [&] {
        t.database.exec(change(t, movement, spare));
        changed = t.snapshot();
    };
    const JournaledCorrection done = t.corrigir(options);
    ASSERT_FALSE(changed.empty()) << "the correction never read the day before its locks";
    EXPECT_EQ(done.correction.locking, Locking::Transaction);
    EXPECT_EQ(done.correction.proof, serverWatchesSnapshots(t) ? proof : RowsProof::Digest);
    EXPECT_TRUE(done.correction.dataChanged);
    EXPECT_EQ(Interference::errorOf(done.correction.error), kDataChanged);
    EXPECT_TRUE(done.correction.changes.empty());
    EXPECT_TRUE(done.correction.unwritten.empty());
    EXPECT_FALSE(done.run);
    Interference::expectOnlyChanges(changed, t.snapshot(), {});
    EXPECT_EQ(t.itemCell(item, "valUn").substr(0, 2), "10");
}

// The reduction's figures rest on one totalizer row only, its discounts' (1,00, as the items
// give): another session takes that row away from it by `change` between the correction's read
// and its locks. The reduction's discounts and net sale are then no longer those verified (the
// net sale 1,00 higher, the discounts 1,00 short), and nothing may be written from them.
void onlyTotalizerTakenBeforeTheLocks(Interference& t, const std::string& change) {
    for (const std::string& statement : kShopTables) t.database.exec(statement);
    const int item = t.addItem(t.movement(), {.qtde = "1", .valUn = "10", .valDesconto = "1"});
    t.setDifferences({.VendaLiquida = "1"});
    const std::string reduction = t.id(t.reductionId);
    // Its cancellations and increases are 0,00: without their rows the figures are the same.
    t.database.exec("DELETE FROM totalizadores WHERE idReducao = " + reduction +
                    " AND codTotalizador <> 'DT'");
    t.filtrar();
    ASSERT_EQ(
        t.database.queryScalar("SELECT COUNT(*) FROM totalizadores WHERE idReducao = " + reduction),
        "1");
    ASSERT_EQ(t.state.verification.pairs[kDiscounts].difference.text(), "0");
    ASSERT_EQ(t.state.verification.pairs[kNetSale].difference.text(), "1");
    Snapshot changed;
    CorrectionOptions options;
    options.test.beforeLocked = [&] {
        t.database.exec(change + reduction);
        changed = t.snapshot();
    };
    const JournaledCorrection done = t.corrigir(options);
    ASSERT_FALSE(changed.empty()) << "the correction never read the day before its locks";
    EXPECT_EQ(done.correction.proof,
              serverWatchesSnapshots(t) ? RowsProof::Watched : RowsProof::Digest);
    EXPECT_TRUE(done.correction.dataChanged);
    EXPECT_EQ(Interference::errorOf(done.correction.error), kDataChanged);
    EXPECT_TRUE(done.correction.changes.empty());
    EXPECT_FALSE(done.run);
    Interference::expectOnlyChanges(changed, t.snapshot(), {});
    EXPECT_EQ(t.itemCell(item, "valUn"), "10.0000");
}

// The IEEE CRC32 that the server's CRC32() computes.
std::uint32_t crc32Of(const std::string& text) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : text) crc = table[(crc ^ c) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Each of the day's rows as a digest of 32-bit CRC32s would read it (the standard schema's
// columns, with the movement's status), by idItem, and that digest's sum.
constexpr const char* kRowTexts =
    "SELECT i.idItem, CONCAT_WS(',', ISNULL(i.idMovimentacao) + 2 * ISNULL(i.idItem)"
    " + 4 * ISNULL(i.idProduto) + 8 * ISNULL(i.qtde) + 16 * ISNULL(i.valUn)"
    " + 32 * ISNULL(i.valAcrecimo) + 64 * ISNULL(i.valDesconto) + 128 * ISNULL(i.subTotal)"
    " + 256 * ISNULL(i.cancelado) + 512 * ISNULL(m.stMov), i.idMovimentacao, i.idItem,"
    " i.idProduto, i.qtde, i.valUn, i.valAcrecimo, i.valDesconto, i.subTotal,"
    " LENGTH(i.cancelado), BINARY i.cancelado, LENGTH(m.stMov), BINARY m.stMov)"
    " FROM itens i INNER JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao"
    " ORDER BY i.idItem";

std::string sumOfCrc32s(Interference& t) {
    std::uint64_t sum = 0;
    for (const auto& row : t.database.queryRows(kRowTexts)) sum += crc32Of(row.at(1));
    return std::to_string(sum);
}

// A row's text with one of its comma-separated fields put in another's place.
std::string withField(const std::string& text, std::size_t field, const std::string& value) {
    std::size_t from = 0;
    for (std::size_t k = 0; k < field; ++k) from = text.find(',', from) + 1;
    const std::size_t to = text.find(',', from);
    return text.substr(0, from) + value + text.substr(to);
}

// Two changes between the correction's read and its locks that a sum of 32-bit CRC32s keeps: the
// unit price of an item that takes no store (which moves the day's net sale) and the subTotal of
// another, chosen so that the two CRC32s together make up the old ones. The digest tells the rows
// apart, and nothing is written from the totals read before them.
void changesThatKeepASumOfCrc32s(Interference& t) {
    const int movement = t.movement();
    const int item = t.addItem(movement, {.qtde = "1", .valUn = "10"});
    const int spare = t.addItem(movement, {.qtde = "2", .valUn = "0"});
    t.database.exec("UPDATE itens SET subTotal = 10");
    t.setDifferences({.VendaLiquida = "1"});
    const auto texts = t.database.queryRows(kRowTexts);
    ASSERT_EQ(texts.size(), 2u);
    const std::string itemText = texts[0].at(1), spareText = texts[1].at(1);
    ASSERT_EQ(texts[1].at(0), t.id(spare));
    // Fields of a row's text: 5 is valUn, 8 subTotal.
    const auto amount = [](std::uint32_t tenThousandths) {
        char text[32];
        std::snprintf(text, sizeof text, "%u.%04u", tenThousandths / 10000, tenThousandths % 10000);
        return std::string(text);
    };
    const std::uint64_t kept = std::uint64_t(crc32Of(itemText)) + crc32Of(spareText);
    constexpr std::uint32_t kCandidates = 1u << 18;
    std::unordered_map<std::uint32_t, std::uint32_t> subTotals;
    for (std::uint32_t n = 1; n <= kCandidates; ++n)
        subTotals.emplace(crc32Of(withField(itemText, 8, amount(200000 + n))), 200000 + n);
    std::string valUn, subTotal;
    for (std::uint32_t n = 1; n <= kCandidates && valUn.empty(); ++n) {
        const std::uint32_t crc = crc32Of(withField(spareText, 5, amount(n)));
        if (crc > kept || kept - crc > 0xFFFFFFFFu)
            continue;
        const auto match = subTotals.find(static_cast<std::uint32_t>(kept - crc));
        if (match != subTotals.end()) {
            valUn = amount(n);
            subTotal = amount(match->second);
        }
    }
    ASSERT_FALSE(valUn.empty()) << "no pair of changes keeps the sum of the CRC32s";

    const std::string before = sumOfCrc32s(t);
    std::string after;
    Snapshot changed;
    CorrectionOptions options;
    options.test.beforeLocked = [&] {
        t.database.exec("UPDATE itens SET valUn = " + valUn + " WHERE idItem = " + t.id(spare));
        t.database.exec("UPDATE itens SET subTotal = " + subTotal +
                        " WHERE idItem = " + t.id(item));
        after = sumOfCrc32s(t);
        changed = t.snapshot();
    };
    const JournaledCorrection done = t.corrigir(options);
    ASSERT_FALSE(changed.empty()) << "the correction never read the day before its locks";
    EXPECT_EQ(after, before) << "the two changes were to keep the sum of the CRC32s";
    EXPECT_EQ(done.correction.proof, RowsProof::Digest);
    EXPECT_TRUE(done.correction.dataChanged);
    EXPECT_EQ(Interference::errorOf(done.correction.error), kDataChanged);
    EXPECT_FALSE(done.run);
    Interference::expectOnlyChanges(changed, t.snapshot(), {});
    // The net sale moved by twice the new unit price: a store from the old totals was wrong.
    EXPECT_NE(done.correction.closing.pairs[kNetSale].difference.text(), "1");
}

// The shop's indexes but none on itens.idMovimentacao (and `extraIndex`, when given), on a server
// told to join by hashing (join_cache_level 3): the server then reads every item of the table, or
// every entry of an index, to find the day's (hash_ALL, hash_index). The watch of a snapshot is
// not asked for there, as for any read of a whole table: the rows are summed up under the locks.
void wholeTableReadByAHashJoin(Interference& t, const std::string& extraIndex,
                               const std::string& access) {
    for (const std::string& statement : kShopTables) {
        if (statement.find("itens_movimentacao") == std::string::npos)
            t.database.exec(statement);
    }
    if (!extraIndex.empty()) {
        t.database.exec(extraIndex);
        t.database.exec("ANALYZE TABLE itens");
    }
    const int item = t.addItem(t.movement(), {.qtde = "1", .valUn = "10"});
    const fs::path options = t.folder / "hash-join.cnf";
    fs::create_directories(t.folder);
    std::ofstream(options) << "[client]\ninit-command=SET SESSION join_cache_level = 3\n";
    t.objects.connection.setOptionFile(options.string());
    t.setDifferences({.VendaLiquida = "1"});
    t.database.exec("SET SESSION join_cache_level = 3");
    bool read = false;
    for (const auto& row : t.database.queryRows(
             "EXPLAIN SELECT COUNT(*) FROM itens i INNER JOIN movimentacao m"
             " ON m.idMovimentacao = i.idMovimentacao WHERE m.tpNota = 'CF' AND m.numFabricacao"
             " = '" +
             std::string(kSerial) + "' AND m.stMov <> 'M' AND m.numNF BETWEEN 101 AND 109"))
        read = read || (row.at(2) == "i" && row.at(3) == access);
    ASSERT_TRUE(read) << "the server does not read itens by " << access;
    const JournaledCorrection done = t.corrigir();
    ASSERT_FALSE(done.correction.error) << Interference::errorOf(done.correction.error);
    EXPECT_EQ(done.correction.proof, RowsProof::Digest);
    EXPECT_EQ(t.itemCell(item, "valUn"), "11.0000");
}

// The tables as `setUp` leaves them take no row locks: the day is read again and corrected under
// table locks.
void correctedUnderTableLocks(Interference& t, const std::vector<std::string>& setUp) {
    for (const std::string& statement : setUp) t.database.exec(statement);
    const int item = t.addItem(t.movement(), {.qtde = "1", .valUn = "10"});
    t.setDifferences({.VendaLiquida = "1"});
    const JournaledCorrection done = t.corrigir();
    ASSERT_FALSE(done.correction.error) << Interference::errorOf(done.correction.error);
    EXPECT_EQ(done.correction.locking, Locking::TableLocks);
    EXPECT_EQ(done.correction.proof, RowsProof::Reread);
    EXPECT_EQ(t.itemCell(item, "valUn"), "11.0000");
}

// The kinds of change another writer makes around a correction, and what the correction does.
const std::vector<Case>& interferenceCases() {
    static const std::vector<Case> cases{

        Case{"RowChangedBeforeTheLocksKeepingEveryTotal",
             [](Interference& t) {
                 changedBeforeTheLocks(t, {}, [](Interference& t, int, int spare) {
                     return "UPDATE itens SET idProduto = 2 WHERE idItem = " + t.id(spare);
                 });
             }},
        Case{"AmountChangedBeforeTheLocks",
             [](Interference& t) {
                 changedBeforeTheLocks(t, {}, [](Interference& t, int, int spare) {
                     return "UPDATE itens SET valUn = 3 WHERE idItem = " + t.id(spare);
                 });
             }},
        Case{"RowAddedToTheDayBeforeTheLocks",
             [](Interference& t) {
                 changedBeforeTheLocks(t, {}, [](Interference& t, int movement, int) {
                     return "INSERT INTO itens (idMovimentacao, idProduto, qtde, valUn,"
                            " valAcrecimo, valDesconto, subTotal, cancelado) VALUES (" +
                            t.id(movement) + ", 1, 1, 0, 0, 0, 0, 'N')";
                 });
             }},
        Case{"RowDeletedFromTheDayBeforeTheLocks",
             [](Interference& t) {
                 changedBeforeTheLocks(t, {}, [](Interference& t, int, int spare) {
                     return "DELETE FROM itens WHERE idItem = " + t.id(spare);
                 });
             }},
        Case{"NullBecomesZeroBeforeTheLocks",
             [](Interference& t) {
                 changedBeforeTheLocks(t, {}, [](Interference& t, int, int spare) {
                     return "UPDATE itens SET subTotal = 0 WHERE idItem = " + t.id(spare);
                 });
             }},
        Case{"ChangesThatKeepASumOfCrc32sBeforeTheLocks", changesThatKeepASumOfCrc32s},
        Case{"WholeTableReadByAHashJoinIsSummedUpUnderTheLocks",
             [](Interference& t) { wholeTableReadByAHashJoin(t, "", "hash_ALL"); }},
        Case{"WholeIndexReadByAHashJoinIsSummedUpUnderTheLocks",
             [](Interference& t) {
                 wholeTableReadByAHashJoin(
                     t, "CREATE INDEX itens_produto ON itens (idProduto, idMovimentacao)",
                     "hash_index");
             }},
        Case{"DoubleChangedInItsLastBitBeforeTheLocks",
             [](Interference& t) {
                 changedBeforeTheLocks(
                     t, {"ALTER TABLE itens MODIFY qtde DOUBLE NULL"},
                     [](Interference& t, int, int spare) {
                         // 2 + 2^-51: the next double after 2.
                         return "UPDATE itens SET qtde = 2 + POW(2, -51) WHERE idItem = " +
                                t.id(spare);
                     });
             }},
        Case{"DecimalChangedInItsLastPlaceBeforeTheLocks",
             [](Interference& t) {
                 changedBeforeTheLocks(
                     t, {"ALTER TABLE itens MODIFY valUn DECIMAL(12,5) NULL"},
                     [](Interference& t, int, int spare) {
                         return "UPDATE itens SET valUn = 0.00001 WHERE idItem = " + t.id(spare);
                     });
             }},
        Case{"CouponOfAnotherDayAddedBeforeTheLocksIsNoChange",
             [](Interference& t) {
                 const int item = t.addItem(t.movement(), {.qtde = "1", .valUn = "10"});
                 t.setDifferences({.VendaLiquida = "1"});
                 CorrectionOptions options;
                 options.test.beforeLocked = [&] {
                     const int tomorrow = t.addMovement(
                         {.CCF = "900", .stMov = "E", .numFabricacao = kSerial, .numNF = "111"});
                     t.addItem(tomorrow, {.qtde = "1", .valUn = "7"});
                 };
                 // Without the shop's indexes the locking read meets every item, the new one
                 // too, which the server's watch cannot tell from the day's own: the rows are
                 // summed up again under the locks, and they are still the day's.
                 const JournaledCorrection done = t.corrigir(options);
                 ASSERT_FALSE(done.correction.error)
                     << Interference::errorOf(done.correction.error);
                 EXPECT_EQ(done.correction.locking, Locking::Transaction);
                 EXPECT_EQ(done.correction.proof, RowsProof::Digest);
                 EXPECT_EQ(t.itemCell(item, "valUn"), "11.0000");
             }},
        Case{"NothingChangedTheLocksAloneProveTheRows",
             [](Interference& t) {
                 for (const std::string& statement : kShopTables) t.database.exec(statement);
                 const int item = t.addItem(t.movement(), {.qtde = "1", .valUn = "10"});
                 t.setDifferences({.VendaLiquida = "1"});
                 const JournaledCorrection done = t.corrigir();
                 ASSERT_FALSE(done.correction.error)
                     << Interference::errorOf(done.correction.error);
                 EXPECT_EQ(done.correction.locking, Locking::Transaction);
                 EXPECT_EQ(done.correction.proof,
                           serverWatchesSnapshots(t) ? RowsProof::Watched : RowsProof::Digest);
                 EXPECT_EQ(t.itemCell(item, "valUn"), "11.0000");
                 EXPECT_TRUE(done.correction.closing.agrees());
             }},
        Case{
            "ItemMovedToAnotherDayBeforeTheLocks",
            [](Interference& t) {
                changedBeforeTheLocks(
                    t, kShopTables,
                    [](Interference& t, int, int spare) {
                        const int tomorrow = t.addMovement(
                            {.CCF = "900", .stMov = "E", .numFabricacao = kSerial, .numNF = "111"});
                        return "UPDATE itens SET idMovimentacao = " + t.id(tomorrow) +
                               " WHERE idItem = " + t.id(spare);
                    },
                    RowsProof::Watched);
            }},
        Case{"TotalizerMovedToAnotherReductionBeforeTheLocks",
             [](Interference& t) {
                 changedBeforeTheLocks(
                     t, kShopTables,
                     [](Interference& t, int, int) {
                         return "UPDATE totalizadores SET idReducao = idReducao + 100 WHERE"
                                " idReducao = " +
                                t.id(t.reductionId) + " AND codTotalizador = 'DT'";
                     },
                     RowsProof::Watched);
             }},
        Case{"OnlyTotalizerOfTheReductionDeletedBeforeTheLocks",
             [](Interference& t) {
                 onlyTotalizerTakenBeforeTheLocks(t,
                                                  "DELETE FROM totalizadores WHERE idReducao = ");
             }},
        Case{"OnlyTotalizerOfTheReductionMovedToAnotherBeforeTheLocks",
             [](Interference& t) {
                 onlyTotalizerTakenBeforeTheLocks(
                     t, "UPDATE totalizadores SET idReducao = idReducao + 100 WHERE idReducao = ");
             }},
        Case{"ShopTriggerWritesATableAnotherSessionChangedBeforeTheLocks",
             [](Interference& t) {
                 for (const std::string& statement : kShopTables) t.database.exec(statement);
                 // The shop's stock, which its own trigger on `itens` marks at every change of
                 // an item; nothing of the day's figures.
                 t.database.exec(
                     "CREATE TABLE estoque (idProduto INT PRIMARY KEY, marcas INT)"
                     " ENGINE=InnoDB");
                 t.database.exec("INSERT INTO estoque VALUES (1, 0)");
                 t.database.exec(
                     "CREATE TRIGGER itens_estoque AFTER UPDATE ON itens FOR EACH ROW"
                     " UPDATE estoque SET marcas = marcas + 1 WHERE idProduto = NEW.idProduto");
                 const int item = t.addItem(t.movement(), {.qtde = "1", .valUn = "10"});
                 t.setDifferences({.VendaLiquida = "1"});
                 CorrectionOptions options;
                 // A sale at the till moves the product's stock meanwhile.
                 options.test.beforeLocked = [&] {
                     t.database.exec("UPDATE estoque SET marcas = marcas + 10 WHERE idProduto = 1");
                 };
                 const JournaledCorrection done = t.corrigir(options);
                 ASSERT_FALSE(done.correction.error)
                     << Interference::errorOf(done.correction.error);
                 EXPECT_EQ(done.correction.proof,
                           serverWatchesSnapshots(t) ? RowsProof::Watched : RowsProof::Digest);
                 EXPECT_EQ(t.itemCell(item, "valUn"), "11.0000");
                 EXPECT_EQ(t.database.queryScalar("SELECT marcas FROM estoque"), "11");
                 EXPECT_TRUE(done.correction.closing.agrees());
             }},
        Case{"PreviousReductionsCounterChangedBeforeTheLocks",
             [](Interference& t) {
                 changedBeforeTheLocks(t, kShopTables, [](Interference&, int, int) {
                     return std::string("UPDATE reducoes SET COO = 102 WHERE CRZ = 99");
                 });
             }},
        Case{
            "RowChangedAndBackBeforeTheLocksIsSummedUpAndWritten",
            [](Interference& t) {
                for (const std::string& statement : kShopTables) t.database.exec(statement);
                const int movement = t.movement();
                const int item = t.addItem(movement, {.qtde = "1", .valUn = "10"});
                const int spare = t.addItem(movement, {.qtde = "2", .valUn = "0"});
                t.setDifferences({.VendaLiquida = "1"});
                CorrectionOptions options;
                // The day's rows are again those read, but not as the snapshot saw them: the
                // watch refuses the locking read, and the digest finds the rows the same.
                options.test.beforeLocked = [&] {
                    t.database.exec("UPDATE itens SET idProduto = 2 WHERE idItem = " + t.id(spare));
                    t.database.exec("UPDATE itens SET idProduto = 1 WHERE idItem = " + t.id(spare));
                };
                const JournaledCorrection done = t.corrigir(options);
                ASSERT_FALSE(done.correction.error) << Interference::errorOf(done.correction.error);
                EXPECT_EQ(done.correction.locking, Locking::Transaction);
                EXPECT_EQ(done.correction.proof, RowsProof::Digest);
                EXPECT_EQ(t.itemCell(item, "valUn"), "11.0000");
                EXPECT_TRUE(done.correction.closing.agrees());
            }},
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
                 const test::UserWithoutLocks user(t.database);
                 t.window.screen.connection.user = user.name();
                 t.window.screen.connection.password = test::UserWithoutLocks::kPassword;
                 t.filtrar();
                 const JournaledCorrection done = t.corrigir();
                 ASSERT_FALSE(done.correction.error)
                     << Interference::errorOf(done.correction.error);
                 EXPECT_EQ(done.correction.locking, Locking::GuardOnly);
                 EXPECT_TRUE(done.correction.guardedOnly());
                 EXPECT_EQ(t.itemCell(item, "valUn"), "11.0000");
                 ASSERT_TRUE(done.run);
                 EXPECT_EQ(t.storesOf(*done.run).at(0).state, StoreState::Written);
                 // The windows' click tells the operator.
                 t.setDifferences({.VendaLiquida = "1"});
                 t.window.messages.clear();
                 runJournaledCorrectionPass(t.window, t.objects, t.state, t.journalFile);
                 EXPECT_EQ(t.window.messages, std::vector<std::string>{kGuardOnly});
                 EXPECT_EQ(t.itemCell(item, "valUn"), "12.0000");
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
        Case{"ItemInsertedIntoTheDayWaitsForTheLocksUnderReadCommitted",
             [](Interference& t) {
                 waitsForTheLocks(t, [](Interference& t, int movement, int) {
                     return "INSERT INTO itens (idMovimentacao, idProduto, qtde, valUn,"
                            " valAcrecimo, valDesconto, subTotal, cancelado) VALUES (" +
                            t.id(movement) + ", 1, 1, 5, 0, 0, 5, 'N')";
                 });
             }},
        Case{"TotalizerOfTheReductionChangedWaitsForTheLocks",
             [](Interference& t) {
                 waitsForTheLocks(t, [](Interference& t, int, int) {
                     return "UPDATE totalizadores SET valor = valor + 1 WHERE idReducao = " +
                            t.id(t.reductionId) + " AND codTotalizador = 'DT'";
                 });
             }},
        Case{"MovementsWithoutTransactionsTakeTableLocks",
             [](Interference& t) {
                 correctedUnderTableLocks(t, {"ALTER TABLE movimentacao ENGINE=MyISAM"});
             }},
        Case{"MovementsThroughAViewTakeTableLocks",
             [](Interference& t) {
                 // A view tells no engine: nothing says that its rows take row locks.
                 correctedUnderTableLocks(
                     t, {"RENAME TABLE movimentacao TO movimentacao_base",
                         "CREATE VIEW movimentacao AS SELECT * FROM movimentacao_base"});
             }},
        Case{"ReconnectInTheOptionFileCarriesNoStoreIntoANewSession",
             [](Interference& t) {
                 const int item = t.addItem(t.movement(), {.qtde = "1", .valUn = "10"});
                 t.setDifferences({.VendaLiquida = "1"});
                 const fs::path options = t.folder / "reconnect.cnf";
                 fs::create_directories(t.folder);
                 std::ofstream(options) << "[client]\nreconnect=1\n";
                 t.objects.connection.setOptionFile(options.string());
                 t.filtrar();
                 db::Query id(t.objects.connection, "ZId");
                 id.setSQL("SELECT CONNECTION_ID()");
                 id.open();
                 const std::string connection = id.asString(0);
                 id.close();
                 // The session that holds the locks is cut off before the store is sent, and
                 // a statement finds it gone: the client would reconnect at the next one.
                 CorrectionOptions cut;
                 cut.test.whileLocked = [&] {
                     t.database.exec("KILL " + connection);
                     EXPECT_THROW(t.objects.connection.execute("DO 1"), db::DatabaseError);
                 };
                 const JournaledCorrection done = t.corrigir(cut);
                 EXPECT_TRUE(done.correction.error);
                 EXPECT_TRUE(done.correction.changes.empty());
                 EXPECT_EQ(t.itemCell(item, "valUn"), "10.0000");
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
                 // The net sale is 1 above the items, 2 once the discount is in.
                 t.setDifferences({.descontos = "1", .VendaLiquida = "1"});
                 const JournaledCorrection done = t.corrigir();
                 ASSERT_FALSE(done.correction.error)
                     << Interference::errorOf(done.correction.error);
                 // The price of three decimals nearest to 10,12345 + 2.
                 EXPECT_EQ(t.itemCell(item, "valUn"), "12.12300");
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
                 // Two stores: the discount, then the net sale's -1 that remains.
                 t.setDifferences({.descontos = "1", .VendaLiquida = "-2"});
                 const Snapshot before = t.snapshot();
                 CorrectionOptions options;
                 options.journal.beforeStore = [&](const ItemStore&) {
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
        Case{"JournalFailsAfterTheUpdates", [](Interference& t) {
                 const int item =
                     t.addItem(t.movement(), {.qtde = "1", .valUn = "10", .valDesconto = "1"});
                 t.setDifferences({.descontos = "1", .VendaLiquida = "-2"});
                 CorrectionOptions options;
                 options.journal.onOutcome = [&](std::size_t, StoreOutcome, const std::string&) {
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
             }}};
    return cases;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(, InterferenceCase, ::testing::ValuesIn(interferenceCases()), caseName);

// The cases whose proof the server's watch decides, on a server that cannot watch, as most
// shops' are (MySQL, MariaDB before its 2024 releases): the digest proves, or refuses, alone.
// TotalizerMovedToAnotherReductionBeforeTheLocks is not one: the totalizer it moves holds 0,00,
// which the reduction's figures, all that the digest's proof reads of it, do not show.
class InterferenceWithoutTheWatch : public InterferenceCase {
  public:
    InterferenceWithoutTheWatch() { withoutTheWatch = true; }
};

TEST_P(InterferenceWithoutTheWatch, RowsAndJournalSayWhatHappened) {
    GetParam().run(*this);
}

std::vector<Case> casesNamed(const std::vector<std::string>& names) {
    std::vector<Case> found;
    for (const std::string& name : names) {
        const auto named = [&](const Case& c) { return name == c.name; };
        const auto c = std::ranges::find_if(interferenceCases(), named);
        if (c == interferenceCases().end())
            throw std::logic_error("no interference case named " + name);
        found.push_back(*c);
    }
    return found;
}

INSTANTIATE_TEST_SUITE_P(
    , InterferenceWithoutTheWatch,
    ::testing::ValuesIn(casesNamed({"NothingChangedTheLocksAloneProveTheRows",
                                    "ItemMovedToAnotherDayBeforeTheLocks",
                                    "OnlyTotalizerOfTheReductionDeletedBeforeTheLocks",
                                    "ShopTriggerWritesATableAnotherSessionChangedBeforeTheLocks",
                                    "RowChangedAndBackBeforeTheLocksIsSummedUpAndWritten"})),
    caseName);

// One "Corrigir" that stands: what the dry run shows is what the run stores, and the closing
// verification finds nothing left for a second click.
class OneClickCase : public Interference, public ::testing::WithParamInterface<Case> {};

TEST_P(OneClickCase, DryRunRunAndClosingAgree) {
    GetParam().run(*this);
}

// Runs the dry run, then the correction; both must name the same changes, and the closing
// verification must agree on the four corrected totals.
std::vector<ItemCorrection> previewThenCorrect(Interference& t) {
    // The dry run goes first, as it must leave the data as it was: had it stored anything, the
    // real run would find a smaller gap and the two lists would differ.
    CorrectionOptions dry;
    dry.dryRun = true;
    const JournaledCorrection preview = t.corrigir(dry);
    // EXPECT is used throughout because an ASSERT cannot return from a function that has a result.
    EXPECT_FALSE(preview.correction.error) << Interference::errorOf(preview.correction.error);
    // The day is read again between the two, so the real run starts from fresh figures, not from
    // what the dry run left in the window.
    t.filtrar();
    const JournaledCorrection done = t.corrigir();
    EXPECT_FALSE(done.correction.error) << Interference::errorOf(done.correction.error);
    EXPECT_EQ(preview.correction.changes, done.correction.changes);
    // The four totals that the correction adjusts are checked one by one, with the index and the
    // rest in the message to show which one is off.
    for (PairIndex k : {kCancellations, kDiscounts, kIncreases, kNetSale})
        EXPECT_TRUE(done.correction.closing.pairs[k].difference.isZero())
            << k << ": " << done.correction.closing.pairs[k].difference.text();
    return done.correction.changes;
}

// A discount or an increase short on the printer's own item, the net sale off by as much (or
// by more): the net sale store is what remains once the other is in, none when nothing does.
void shortAndNet(Interference& t, const Differences& d, const char* column,
                 const std::string& expectedNetStore) {
    // A difference of "0" means that the case does not concern that column, and the item then gets
    // no such amount. Otherwise it already carries one, 0.70 or 1.50, which the correction has to
    // raise.
    const int item = t.addItem(t.movement(), {.qtde = "1",
                                              .valUn = "25",
                                              .valAcrecimo = d.acrescimos == "0" ? "0" : "0.70",
                                              .valDesconto = d.descontos == "0" ? "0" : "1.50"});
    // A second item with neither discount nor increase, and with another quantity, so that picking
    // the wrong row would show in the checks on the first change.
    t.addItem(t.movement(), {.qtde = "2", .valUn = "10"});
    t.setDifferences(d);
    const std::vector<ItemCorrection> changes = previewThenCorrect(t);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes[0].column, column);
    EXPECT_EQ(changes[0].idItem, t.id(item));
    // With a discount gap of 1, the discount goes from 1.50 to 2.50 and the net falls by 1. A net
    // gap of -1 is then closed and the price stays 25; a net gap of 0.5 has grown to 1.5, so the
    // price becomes 26.50.
    if (expectedNetStore.empty()) {
        EXPECT_EQ(changes.size(), 1u);
        EXPECT_EQ(t.itemCell(item, "valUn"), "25.0000");
    } else {
        ASSERT_EQ(changes.size(), 2u);
        EXPECT_EQ(changes[1].column, "valUn");
        EXPECT_EQ(t.itemCell(item, "valUn"), expectedNetStore);
    }
    // A second click finds the four totals agreeing.
    const JournaledCorrection again = t.corrigir();
    // Nothing may be left for another click: neither a rest from rounding nor a store applied
    // twice.
    EXPECT_TRUE(again.correction.dataOk);
    EXPECT_TRUE(again.correction.changes.empty());
}

// Rows of one quantity stored in the reverse of their key's order: the walk takes them by key.
void tiesInReverseKeyOrder(Interference& t, bool myisam) {
    // The storage engine matters for the order of rows: InnoDB keeps them by primary key, while
    // MyISAM keeps them as they were inserted, so a read without an explicit order would start
    // with item 90.
    if (myisam) {
        t.database.exec("ALTER TABLE itens ENGINE=MyISAM");
        t.database.exec("ALTER TABLE movimentacao ENGINE=MyISAM");
    }
    const int first = t.movement("C");
    const int second = t.movement("C");
    // Each coupon's items inserted with the greater key first, the later coupon's first of all.
    for (const auto& [movement, idItem] : {std::pair{second, 90}, std::pair{second, 80},
                                           std::pair{first, 70}, std::pair{first, 60}}) {
        // The keys are given explicitly, in the order 90, 80, 70, 60, instead of being left to the
        // server's counter, which would only ever rise.
        t.database.exec(
            "INSERT INTO itens (idItem, idMovimentacao, idProduto, qtde, valUn, valAcrecimo,"
            " valDesconto, subTotal, cancelado) VALUES (" +
            t.id(idItem) + ", " + t.id(movement) + ", 1, 1, 10, 0, 0, 10, 'N')");
    }
    // All four items have quantity 1 and price 10, so nothing but the key can decide which of them
    // takes the 0.03.
    t.setDifferences({.cancelamentos = "0.03"});
    const std::vector<ItemCorrection> changes = previewThenCorrect(t);
    ASSERT_EQ(changes.size(), 1u);
    // The least key wins, item 60 of the first coupon, and its price becomes 10 + 0.03.
    EXPECT_EQ(changes[0].idMovimentacao, t.id(first));
    EXPECT_EQ(changes[0].idItem, "60");
    EXPECT_EQ(t.itemCell(60, "valUn"), "10.0300");
}

INSTANTIATE_TEST_SUITE_P(
    , OneClickCase,
    ::testing::Values(
        Case{"DiscountShortAndNetByAsMuchStoresOnlyTheDiscount",
             [](Interference& t) {
                 // The discount rises from 1.50 to 2.50 and the item's net falls from 23.50 to
                 // 22.50, which is the whole net gap of -1.
                 shortAndNet(t, {.descontos = "1", .VendaLiquida = "-1"}, "valDesconto", "");
             }},
        Case{"IncreaseShortAndNetByAsMuchStoresOnlyTheIncrease",
             [](Interference& t) {
                 // The increase rises from 0.70 to 1.20, which lifts the net by the same 0.50 that
                 // it lacked.
                 shortAndNet(t, {.acrescimos = "0.5", .VendaLiquida = "0.5"}, "valAcrecimo", "");
             }},
        Case{"DiscountShortAndNetByMoreStoresTheRemainder",
             [](Interference& t) {
                 // The net sale is 0,50 above the items: 1,50 once the discount is in.
                 shortAndNet(t, {.descontos = "1", .VendaLiquida = "0.5"}, "valDesconto",
                             "26.5000");
             }},
        Case{"DiscountShortAndNetByMoreOnMyisamUnderTableLocks",
             [](Interference& t) {
                 // Only the items lose transactions. Both stores then run under table locks, with
                 // no rollback to lean on, and have to give the same values as in InnoDB.
                 t.database.exec("ALTER TABLE itens ENGINE=MyISAM");
                 shortAndNet(t, {.descontos = "1", .VendaLiquida = "0.5"}, "valDesconto",
                             "26.5000");
             }},
        Case{"DiscountAndIncreaseOnDoubleColumns",
             [](Interference& t) {
                 t.database.exec(
                     "ALTER TABLE itens MODIFY qtde DOUBLE NULL, MODIFY valUn DOUBLE NULL,"
                     " MODIFY valAcrecimo DOUBLE NULL, MODIFY valDesconto DOUBLE NULL");
                 // 3 x 0.335 is 1.005, exactly on the half cent, and the discount is a double just
                 // above 0.3. Sums taken in binary fractions could round to the wrong cent here.
                 t.addItem(t.movement(), {.qtde = "3",
                                          .valUn = "0.335",
                                          .valAcrecimo = "0.7e0",
                                          .valDesconto = "0.1e0 + 0.2e0"});
                 // The net sale's row: a unit price of two decimals moves its amount by exactly
                 // the difference.
                 t.addItem(t.movement(), {.qtde = "1", .valUn = "2.5"});
                 // The increase adds 0.02 to the net and the discount takes 0.01, which together
                 // make up the net gap of 0.01. A third store for the net sale is therefore
                 // accepted below but not demanded.
                 t.setDifferences(
                     {.descontos = "0.01", .acrescimos = "0.02", .VendaLiquida = "0.01"});
                 const std::vector<ItemCorrection> changes = previewThenCorrect(t);
                 EXPECT_GE(changes.size(), 2u);
                 EXPECT_TRUE(t.corrigir().correction.dataOk);
             }},
        Case{"KeylessRowTakingTwoStoresIsSettledPreviewedAndUndoneWhole",
             [](Interference& t) {
                 // Without a primary key the row has to be found by its column values, and the
                 // first store changes one of them. The second store, the settling and the undo
                 // each have to look for the row as it stands at their own step.
                 t.database.exec("ALTER TABLE itens MODIFY idItem INT NOT NULL, DROP PRIMARY KEY");
                 const int movement = t.movement();
                 // The id is written out because the column has lost its automatic numbering. The
                 // subtotal is 25 - 1.50.
                 t.database.exec(
                     "INSERT INTO itens (idItem, idMovimentacao, idProduto, qtde, valUn,"
                     " valAcrecimo, valDesconto, subTotal, cancelado) VALUES (7, " +
                     t.id(movement) + ", 1, 1, 25, 0, 1.50, 23.50, 'N')");
                 // The discount and then the net sale go into the one row.
                 t.setDifferences({.descontos = "1", .VendaLiquida = "0.5"});
                 const std::vector<ItemCorrection> changes = previewThenCorrect(t);
                 ASSERT_EQ(changes.size(), 2u);
                 EXPECT_EQ(t.itemCell(7, "valDesconto"), "2.5000");
                 EXPECT_EQ(t.itemCell(7, "valUn"), "26.5000");
                 const std::vector<journal::Run> runs = journal::Journal(t.journalFile).runs();
                 // One run, although a dry run came before the real one: a preview leaves no trace
                 // in the journal.
                 ASSERT_EQ(runs.size(), 1u);
                 const std::int64_t run = runs[0].id;
                 // As a program killed before its answers would have left them.
                 t.sqliteExec("UPDATE stores SET state = 'pending'");
                 {
                     // The block closes this journal before the undo opens the same file.
                     journal::Journal journal(t.journalFile);
                     // Settling is called directly here, without a correction around it. Both
                     // stores changed the same row, so the row's final values have to be accepted
                     // as proof for the first store as well as the second.
                     const std::vector<journal::Store> settled = settlePending(journal, t.objects);
                     ASSERT_EQ(settled.size(), 2u);
                     for (const journal::Store& s : settled)
                         EXPECT_EQ(s.state, StoreState::Written) << s.column;
                 }
                 // A preview puts nothing back, so the row still holds both new values when the
                 // second store is examined. That store has to be judged as if the first were
                 // already restored, or the preview would report a conflict that the real undo
                 // does not meet.
                 UndoOptions preview;
                 preview.dryRun = true;
                 const UndoResult shown =
                     runUndo(t.window, t.objects, t.state, t.journalFile, run, preview);
                 ASSERT_FALSE(shown.error) << Interference::errorOf(shown.error);
                 ASSERT_EQ(shown.stores.size(), 2u);
                 for (const UndoneStore& s : shown.stores)
                     EXPECT_EQ(s.outcome, UndoOutcome::WouldRestore) << s.store.column;
                 const UndoResult undo = t.desfazer(run);
                 ASSERT_FALSE(undo.error) << Interference::errorOf(undo.error);
                 ASSERT_EQ(undo.stores.size(), 2u);
                 for (const UndoneStore& s : undo.stores)
                     EXPECT_EQ(s.outcome, UndoOutcome::Restored) << s.store.column;
                 // Both columns are back at the values inserted above, so the two stores were
                 // undone as a whole and not just the last one.
                 EXPECT_EQ(t.itemCell(7, "valDesconto"), "1.5000");
                 EXPECT_EQ(t.itemCell(7, "valUn"), "25.0000");
             }},
        Case{"KeyValuesJournaledAsExactTexts",
             [](Interference& t) {
                 // With no primary key, the other columns' values become part of the journaled
                 // key. The subtotal gets two decimals so that its exact text is 5.49.
                 t.database.exec(
                     "ALTER TABLE itens MODIFY idItem INT NOT NULL, DROP PRIMARY KEY,"
                     " MODIFY subTotal DECIMAL(15,2) NULL");
                 const int movement = t.movement();
                 t.database.exec(
                     "INSERT INTO itens (idItem, idMovimentacao, idProduto, qtde, valUn,"
                     " valAcrecimo, valDesconto, subTotal, cancelado) VALUES (8, " +
                     t.id(movement) + ", 1, 1, 5.49, 0, 0, 5.49, 'N')");
                 t.setDifferences({.VendaLiquida = "1"});
                 ASSERT_FALSE(t.corrigir().correction.error);
                 const std::vector<journal::Run> runs = journal::Journal(t.journalFile).runs();
                 ASSERT_EQ(runs.size(), 1u);
                 const auto stores = t.storesOf(runs[0].id);
                 ASSERT_EQ(stores.size(), 1u);
                 std::map<std::string, std::string> key;
                 // The key's columns are put into a map so that the checks do not depend on the
                 // order in which they were journaled.
                 for (const journal::KeyValue& k : stores[0].key) key[k.column] = k.value;
                 // A text made by way of a double could read 5.4900000000000002, which a DECIMAL
                 // column compared as text would never match.
                 EXPECT_EQ(key["subTotal"], "5.49");
                 EXPECT_EQ(key["qtde"], "1");
                 // An older journal's texts, and one written under a decimal-comma locale, read
                 // back as the same values.
                 t.sqliteExec(
                     "UPDATE store_keys SET value = '5.4900000000000002' WHERE value = '5.49'");
                 // The change is limited to values journaled as doubles, since whole-number
                 // columns such as the product also hold 1 and have to keep their text.
                 t.sqliteExec(
                     "UPDATE store_keys SET value = '1,0' WHERE value = '1'"
                     " AND kind = 'double'");
                 // The undo has to read "5.4900000000000002" and "1,0" as 5.49 and 1 to find the
                 // row at all; a key taken literally would match nothing.
                 const UndoResult undo = t.desfazer(runs[0].id);
                 ASSERT_FALSE(undo.error) << Interference::errorOf(undo.error);
                 ASSERT_EQ(undo.stores.size(), 1u);
                 EXPECT_EQ(undo.stores[0].outcome, UndoOutcome::Restored);
                 EXPECT_EQ(t.itemCell(8, "valUn"), "5.4900");
             }},
        Case{"TiesInQuantityTakenByKeyOnInnodb",
             [](Interference& t) { tiesInReverseKeyOrder(t, false); }},
        Case{"TiesInQuantityTakenByKeyOnMyisam",
             [](Interference& t) { tiesInReverseKeyOrder(t, true); }}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace conferez::testing
