#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "journal/Journal.h"

namespace conferez::journal {
namespace {

namespace fs = std::filesystem;

class JournalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("conferez-journal-test-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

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

TEST_F(JournalTest, FileAndFolderAreReadableByTheirOwnerOnly) {
    const fs::path file = folder / "data" / "conferez" / "journal.sqlite3";
    { Journal journal(file); }
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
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
        second = journal.addPending(run, "itens", {{"cancelado", KeyValue::Kind::Null, ""}},
                                    "valDesconto", 10000, 5000);
        EXPECT_EQ(journal.pendingStores().size(), 2u);
        journal.setState(first, StoreState::Written);
        journal.setState(second, StoreState::Failed, "Deadlock found");
    }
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
    EXPECT_TRUE(journal.pendingStores().empty());

    const auto found = journal.run(run);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->header.serial, "BE0001");
    EXPECT_EQ(found->header.ecfTotals, header("", "").ecfTotals);
    EXPECT_EQ(found->whenUtc.size(), 20u) << found->whenUtc;
    EXPECT_FALSE(journal.run(run + 1));
}

TEST_F(JournalTest, RunsAreFilteredBySerialAndMovementDates) {
    Journal journal(folder / "journal.sqlite3");
    journal.beginRun(header("A", "2017-01-12"));
    journal.beginRun(header("A", "2017-01-13"));
    journal.beginRun(header("B", "2017-01-13"));
    RunHeader undo = header("A", "2017-01-14");
    undo.kind = RunKind::Undo;
    undo.undoes = 1;
    journal.beginRun(undo);

    const auto ids = [&](const RunFilter& filter) {
        std::vector<std::int64_t> out;
        for (const journal::Run& r : journal.runs(filter)) out.push_back(r.id);
        return out;
    };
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
    EXPECT_EQ(ids(filter(nullptr, "2017-01-13", "2017-01-13")), (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(ids(filter("A", "2017-01-13", nullptr)), (std::vector<std::int64_t>{2, 4}));
    EXPECT_EQ(journal.run(4)->header.kind, RunKind::Undo);
    EXPECT_EQ(journal.run(4)->header.undoes, 1);
}

TEST_F(JournalTest, AFileThatCannotBeCreatedIsAnErrorTheOperatorCanRead) {
    fs::create_directories(folder);
    std::ofstream(folder / "not-a-folder") << "x";
    try {
        Journal journal(folder / "not-a-folder" / "journal.sqlite3");
        FAIL() << "opened";
    } catch (const JournalError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("diário de correções"), std::string::npos) << text;
        EXPECT_NE(text.find("Nenhum valor foi corrigido."), std::string::npos) << text;
    }
}

struct PathCase {
    const char* name;
    const char* journal;
    const char* dataHome;
    const char* expected;
};

class DefaultFileTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(DefaultFileTest, FollowsTheEnvironment) {
    const PathCase& c = GetParam();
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
