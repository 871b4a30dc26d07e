/*
 * Checks the journal of corrections against real SQLite files in a folder of its own for each
 * test. A run is begun with its header, stores are added to it as pending and then get a final
 * state, and several tests close the journal and open it again to prove that the data comes from
 * the file. Other tests go round the class and change the file directly, to see which journals are
 * refused and how an older one is upgraded. The last part checks how the default path is chosen
 * from the environment.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "journal/Journal.h"

namespace conferez::journal {
namespace {

namespace fs = std::filesystem;

class JournalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process number and the test's name keep apart tests that run at the same time in
        // several processes.
        folder = fs::temp_directory_path() /
                 ("conferez-journal-test-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Only clears what an earlier process with the same number may have left. The folder is
        // not created here: opening a Journal in it has to do that, and a test that needs it
        // sooner creates it itself.
        fs::remove_all(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Gives a complete header in which only the serial number and the date vary. The kind, the
    // undone run and the batch keep their defaults, so a test sets them on the returned copy when
    // it needs them.
    static RunHeader header(const std::string& serial, const std::string& date) {
        RunHeader h;
        h.osUser = "operador";
        h.server = "localhost:3306";
        h.database = "quorel_s";
        h.databaseUser = "root";
        h.serial = serial;
        h.date = date;
        h.iat = "arredondamento";
        h.ecfTotals = {"123,49", "25,43", "2,5", "1,2", "95,56"};
        h.salesTotals = {"123,46", "25,4", "2,5", "1,2", "95,56"};
        return h;
    }

    fs::path folder;
};

// A store's row named anew once read back: the new key, a column named twice included, replaces
// the old one whole, in its order; the other stores keep theirs.
TEST_F(JournalTest, AStoresKeyIsReplacedWhole) {
    Journal journal(folder / "journal.sqlite3");
    const std::int64_t run = journal.beginRun(header("BE0001", "2017-01-13"));
    const std::vector<KeyValue> before{{"idItem", KeyValue::Kind::Integer, "7"},
                                       {"subTotal", KeyValue::Kind::Double, "10"},
                                       {"valUn", KeyValue::Kind::Currency, "100000"}};
    const std::int64_t store = journal.addPending(run, "itens", before, "valUn", 100000, 110000);
    // A second store with the same key and values, so that a replacement done by key instead of by
    // the store's number would show up here.
    const std::int64_t other = journal.addPending(run, "itens", before, "valUn", 100000, 110000);
    // The new key is longer than the old one, 4 columns against 3, and its two subTotal entries
    // differ only in value. Both must survive, in this order.
    const std::vector<KeyValue> after{{"idItem", KeyValue::Kind::Integer, "7"},
                                      {"subTotal", KeyValue::Kind::Double, "11"},
                                      {"subTotal", KeyValue::Kind::Double, "10"},
                                      {"valUn", KeyValue::Kind::Currency, "100000"}};
    journal.setKey(store, after);
    const auto stored = journal.stores(run);
    // Stops the test before the indexing below if a store is missing.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].id, store);
    EXPECT_EQ(stored[0].key, after);
    EXPECT_EQ(stored[1].id, other);
    EXPECT_EQ(stored[1].key, before);
}

// A key's column is found by its name as the server names columns, in any case.
TEST(KeyValueOf, FindsTheColumnInAnyCaseAndNoneWhereNullOrAbsent) {
    using Kind = KeyValue::Kind;
    // The store is filled by hand, with no journal file, because the lookup needs nothing but its
    // key.
    Store store;
    store.key = {{"IDITEM", Kind::Integer, "42"},
                 {"idMovimentacao", Kind::Null, ""},
                 {"codigo", Kind::Text, "A-1"}};
    // A column present with a null gives the same empty answer as an absent one, so a caller
    // cannot tell them apart. The last name, idIte, is a prefix of IDITEM and must not match: the
    // whole name is compared.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"idItem", "42"},
        {"IdItem", "42"},
        {"CODIGO", "A-1"},
        {"idMovimentacao", std::nullopt},
        {"idProduto", std::nullopt},
        {"idIte", std::nullopt}};
    for (const auto& [column, expected] : cases)
        EXPECT_EQ(keyValueOf(store, column), expected) << column;
}

TEST_F(JournalTest, FileAndFolderAreReadableByTheirOwnerOnly) {
    // Two levels below the test's folder are missing too, so opening the journal must create the
    // whole path.
    const fs::path file = folder / "data" / "conferez" / "journal.sqlite3";
    { Journal journal(file); }
    // The word struct is needed because stat is also the name of the function called below.
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries. 0600 lets the owner read and
    // write and gives nobody else anything; the folder needs 0700, since entering a folder takes
    // the execute bit.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(JournalTest, KeepsRunsAndStoresWithTheirKeysAndStatesAcrossOpenings) {
    const fs::path file = folder / "journal.sqlite3";
    std::int64_t run = 0, first = 0, second = 0;
    {
        Journal journal(file);
        run = journal.beginRun(header("BE0001", "2017-01-13"));
        first = journal.addPending(run, "itens",
                                   {{"idItem", KeyValue::Kind::Integer, "13"},
                                    {"idMovimentacao", KeyValue::Kind::Integer, "1011"}},
                                   "valUn", 79000, 79300);
        // The key holds a null column, which must come back with its Null kind and not as an empty
        // text.
        second = journal.addPending(run, "itens", {{"cancelado", KeyValue::Kind::Null, ""}},
                                    "valDesconto", 10000, 5000);
        EXPECT_EQ(journal.pendingStores().size(), 2u);
        journal.setState(first, StoreState::Written);
        journal.setState(second, StoreState::Failed, "Deadlock found");
    }
    // The first Journal was closed at the end of the block above, so all that follows is read from
    // the file.
    Journal journal(file);
    const auto stored = journal.stores(run);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].id, first);
    EXPECT_EQ(stored[0].table, "itens");
    EXPECT_EQ(stored[0].column, "valUn");
    EXPECT_EQ(stored[0].oldValue, 79000);
    EXPECT_EQ(stored[0].newValue, 79300);
    EXPECT_EQ(stored[0].state, StoreState::Written);
    ASSERT_EQ(stored[0].key.size(), 2u);
    EXPECT_EQ(stored[0].key[1].column, "idMovimentacao");
    EXPECT_EQ(stored[0].key[1].kind, KeyValue::Kind::Integer);
    EXPECT_EQ(stored[0].key[1].value, "1011");
    EXPECT_EQ(stored[1].state, StoreState::Failed);
    EXPECT_EQ(stored[1].error, "Deadlock found");
    EXPECT_EQ(stored[1].key[0].kind, KeyValue::Kind::Null);
    // Failed is a final state as well: neither store counts as pending any more.
    EXPECT_TRUE(journal.pendingStores().empty());

    const auto found = journal.run(run);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->header.serial, "BE0001");
    // The helper gives the same totals for any serial number and date, so a fresh header serves as
    // the expected value. The amounts contain decimal commas, so a list kept as one text must not
    // be split at commas.
    EXPECT_EQ(found->header.ecfTotals, header("", "").ecfTotals);
    // Checks only the length, as the time itself varies: 20 characters, as in
    // 2017-01-13T10:20:30Z.
    EXPECT_EQ(found->whenUtc.size(), 20u) << found->whenUtc;
    EXPECT_FALSE(journal.run(run + 1));
}

TEST_F(JournalTest, TheRunsOfOneBatchShareItsNumberAndAreReadTogether) {
    const fs::path file = folder / "journal.sqlite3";
    std::int64_t first = 0, second = 0;
    {
        Journal journal(file);
        const std::int64_t alone = journal.beginRun(header("A", "2017-01-12"));
        // Both batches are begun before any run uses them and must still differ, so a batch's
        // number cannot be worked out from the runs alone.
        first = journal.beginBatch();
        second = journal.beginBatch();
        EXPECT_NE(first, second);
        for (const char* date : {"2017-01-13", "2017-01-14"}) {
            RunHeader h = header("A", date);
            h.batch = first;
            journal.beginRun(h);
        }
        RunHeader other = header("B", "2017-01-13");
        other.batch = second;
        journal.beginRun(other);
        EXPECT_FALSE(journal.run(alone)->header.batch);
    }
    Journal journal(file);
    const auto runs = journal.batchRuns(first);
    ASSERT_EQ(runs.size(), 2u);
    // Runs of a batch come back in the order they were begun.
    EXPECT_EQ(runs[0].header.date, "2017-01-13");
    EXPECT_EQ(runs[1].header.date, "2017-01-14");
    EXPECT_EQ(runs[1].header.batch, first);
    EXPECT_EQ(journal.batchRuns(second).size(), 1u);
    // A batch number never given out yields an empty list, not an error.
    EXPECT_TRUE(journal.batchRuns(second + 1).empty());
}

TEST_F(JournalTest, RunsAreFilteredBySerialAndMovementDates) {
    Journal journal(folder / "journal.sqlite3");
    journal.beginRun(header("A", "2017-01-12"));
    journal.beginRun(header("A", "2017-01-13"));
    journal.beginRun(header("B", "2017-01-13"));
    RunHeader undo = header("A", "2017-01-14");
    undo.kind = RunKind::Undo;
    // Counts on a new file numbering its runs from 1, as the expected lists below also do.
    undo.undoes = 1;
    journal.beginRun(undo);

    const auto ids = [&](const RunFilter& filter) {
        std::vector<std::int64_t> out;
        for (const journal::Run& r : journal.runs(filter)) out.push_back(r.id);
        return out;
    };
    // A null argument leaves that part of the filter unset, which must mean no limit, unlike an
    // empty text.
    const auto filter = [](const char* serial, const char* from, const char* to) {
        RunFilter f;
        if (serial)
            f.serial = serial;
        if (from)
            f.from = from;
        if (to)
            f.to = to;
        return f;
    };
    EXPECT_EQ(ids(filter(nullptr, nullptr, nullptr)), (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(ids(filter("A", nullptr, nullptr)), (std::vector<std::int64_t>{1, 2, 4}));
    // Both ends of the range are included: from and to on the same day find the runs of that day,
    // 2 and 3.
    EXPECT_EQ(ids(filter(nullptr, "2017-01-13", "2017-01-13")), (std::vector<std::int64_t>{2, 3}));
    // Run 1 is too early and run 3 belongs to B. The undo, run 4, is listed like any other run.
    EXPECT_EQ(ids(filter("A", "2017-01-13", nullptr)), (std::vector<std::int64_t>{2, 4}));
    EXPECT_EQ(journal.run(4)->header.kind, RunKind::Undo);
    EXPECT_EQ(journal.run(4)->header.undoes, 1);
}

TEST_F(JournalTest, AFileThatCannotBeCreatedIsAnErrorTheOperatorCanRead) {
    fs::create_directories(folder);
    // A plain file stands where the journal's folder should be, so creating it fails whoever runs
    // the test; taking away permissions would not stop root.
    std::ofstream(folder / "not-a-folder") << "x";
    try {
        Journal journal(folder / "not-a-folder" / "journal.sqlite3");
        FAIL() << "opened";
    } catch (const JournalError& e) {
        // The message is meant for the operator, so it must name the journal and say that no value
        // was corrected.
        const std::string text = e.what();
        EXPECT_NE(text.find("diário de correções"), std::string::npos) << text;
        EXPECT_NE(text.find("Nenhum valor foi corrigido."), std::string::npos) << text;
    }
}

// Runs SQL on the file directly, past the Journal class, and creates the file if it is missing.
// The ASSERT macros need a function that returns void, and a failure ends this helper only, not
// the test that called it.
void sqliteExec(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Reads in binary so that the comparison sees each byte as it is on disk.
std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A journal that is refused: prepared from a journal of this version at `file`, then opened
// (and its stores read) at `opened`. Nothing in it may change.
struct RefusedCase {
    const char* name;
    // A plain function pointer, so the lambdas given here cannot capture anything; the paths reach
    // them as arguments.
    void (*prepare)(const fs::path& file, const fs::path& opened);
    const char* why;  // in the message
};

// Takes the folder and its clearing from JournalTest. WithParamInterface adds the parameter
// without a second Test base, which TestWithParam would bring in.
class RefusedJournal : public JournalTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedJournal, IsLeftAsItIsAndTheMessageSaysWhy) {
    const fs::path file = folder / "journal.sqlite3";
    const fs::path opened = folder / "opened.sqlite3";
    {
        Journal journal(file);
        const std::int64_t run = journal.beginRun(header("BE1", "2017-01-13"));
        journal.addPending(run, "itens", {{"idItem", KeyValue::Kind::Integer, "7"}}, "valUn",
                           100000, 110000, "10.00000", "11.00000");
    }
    GetParam().prepare(file, opened);
    // Taken after the preparation, so that only changes made by opening or reading the journal
    // count.
    const std::string before = bytesOf(file);
    try {
        // The link exists only in the SymbolicLink case; the others open the file itself. The two
        // reads below matter for UnknownState, whose bad value lies in a row of run 1: the error
        // may come from the opening or from either read.
        Journal journal(fs::is_symlink(opened) ? opened : file);
        (void)journal.pendingStores();
        (void)journal.stores(1);
        FAIL() << "the journal was used";
    } catch (const JournalError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find(GetParam().why), std::string::npos) << text;
        EXPECT_NE(text.find("Nenhum valor foi corrigido"), std::string::npos) << text;
    }
    EXPECT_EQ(bytesOf(file), before);
}

// Version 4 must stay above the version that Journal itself writes, so a new schema that reaches 4
// needs a higher number here. ReadableByOthers adds its two bits to 0600 and gets 0644.
// UnknownState uses a word that the journal has no state for and expects it quoted in the message.
INSTANTIATE_TEST_SUITE_P(
    , RefusedJournal,
    ::testing::Values(RefusedCase{"SymbolicLink",
                                  [](const fs::path& file, const fs::path& opened) {
                                      fs::create_symlink(file, opened);
                                  },
                                  "link simbólico"},
                      RefusedCase{"NewerSchema",
                                  [](const fs::path& file, const fs::path&) {
                                      sqliteExec(file, "PRAGMA user_version = 4");
                                  },
                                  "versão mais nova"},
                      RefusedCase{"ReadableByOthers",
                                  [](const fs::path& file, const fs::path&) {
                                      fs::permissions(
                                          file, fs::perms::others_read | fs::perms::group_read,
                                          fs::perm_options::add);
                                  },
                                  "outros usuários podem ler"},
                      RefusedCase{"UnknownState",
                                  [](const fs::path& file, const fs::path&) {
                                      sqliteExec(file, "UPDATE stores SET state = 'reverted'");
                                  },
                                  "estado desconhecido 'reverted'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JournalTest, AJournalOfBeforeTheVersionWasKeptIsBroughtUpToDate) {
    const fs::path file = folder / "journal.sqlite3";
    // The helper needs the folder to exist before SQLite can create a file in it, so the test
    // makes it, with the 0700 that the journal gives its own.
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    // The tables as the first version made them, with one run and its store.
    sqliteExec(
        file,
        "CREATE TABLE runs (id INTEGER PRIMARY KEY, when_utc TEXT NOT NULL DEFAULT '',"
        " kind TEXT NOT NULL, undoes INTEGER, os_user TEXT NOT NULL, server TEXT NOT NULL,"
        " database_name TEXT NOT NULL, database_user TEXT NOT NULL, serial TEXT NOT NULL,"
        " movement_date TEXT NOT NULL, iat TEXT NOT NULL, ecf_totals TEXT NOT NULL,"
        " sales_totals TEXT NOT NULL);"
        "CREATE TABLE stores (id INTEGER PRIMARY KEY, run INTEGER NOT NULL,"
        " table_name TEXT NOT NULL, column_name TEXT NOT NULL, old_value INTEGER NOT NULL,"
        " new_value INTEGER NOT NULL, state TEXT NOT NULL, error TEXT NOT NULL DEFAULT '');"
        "CREATE TABLE store_keys (store INTEGER NOT NULL, position INTEGER NOT NULL,"
        " column_name TEXT NOT NULL, kind TEXT NOT NULL, value TEXT NOT NULL,"
        " PRIMARY KEY (store, position));"
        "INSERT INTO runs VALUES (1, '', 'correction', NULL, 'op', 'localhost:3306', 'q',"
        " 'root', 'BE1', '2017-01-13', 'arredondamento', '1;2;3;4;5', '1;2;3;4;5');"
        "INSERT INTO stores VALUES (1, 1, 'itens', 'valUn', 100000, 110000, 'written', '');");
    // SQLite creates the file with the usual mode, often readable by others, and such a journal is
    // refused. Without this step the test could fail before the upgrade is reached.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    // Opening is what upgrades the file. The script above sets no user_version, so it reads as 0,
    // SQLite's default.
    Journal journal(file);
    const auto run = journal.run(1);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->header.server, "localhost:3306");
    // The old tables have no column for the server's identity, the batch or the values' texts:
    // these come back empty, while what was stored before stays as it was.
    EXPECT_EQ(run->header.serverIdentity, "");
    EXPECT_FALSE(run->header.batch);
    const auto stores = journal.stores(1);
    ASSERT_EQ(stores.size(), 1u);
    EXPECT_EQ(stores[0].state, StoreState::Written);
    EXPECT_EQ(stores[0].oldText, "");
}

// A null journal or dataHome means that the variable is unset, and an empty text that it is set
// but empty.
struct PathCase {
    const char* name;
    const char* journal;
    const char* dataHome;
    const char* expected;
};

class DefaultFileTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(DefaultFileTest, FollowsTheEnvironment) {
    const PathCase& c = GetParam();
    // A null cannot be passed to setenv, so it unsets the variable. Each case settles all three
    // variables, HOME included, and so depends neither on the case before it nor on the machine's
    // own environment.
    const auto set = [](const char* name, const char* value) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    };
    set("CONFEREZ_JOURNAL", c.journal);
    set("XDG_DATA_HOME", c.dataHome);
    ::setenv("HOME", "/home/operador", 1);
    EXPECT_EQ(Journal::defaultFile(), fs::path(c.expected));
}

// CONFEREZ_JOURNAL names the file itself and wins over the rest. XDG_DATA_HOME names only a
// folder, to which conferez/journal.sqlite3 is added, and HOME also gets .local/share in between.
// EmptyIsUnset shows that empty variables fall through to HOME.
INSTANTIATE_TEST_SUITE_P(
    Environment, DefaultFileTest,
    ::testing::Values(
        PathCase{"Explicit", "/srv/j.sqlite3", "/data", "/srv/j.sqlite3"},
        PathCase{"DataHome", nullptr, "/data", "/data/conferez/journal.sqlite3"},
        PathCase{"EmptyIsUnset", "", "", "/home/operador/.local/share/conferez/journal.sqlite3"},
        PathCase{"Home", nullptr, nullptr, "/home/operador/.local/share/conferez/journal.sqlite3"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace conferez::journal
