#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "DatabaseFixture.h"
#include "database/LockedStep.h"

namespace conferez::db {
namespace {

// A snapshot the server watches, read by this connection while the test's own client writes
// beside it: once read, a locking read that reads every row (the table has no index but its key)
// fails on every row changed, added or deleted since, and the session watches no snapshot once
// the step ends.
class WatchedSnapshot : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        database.run(
            "INSERT INTO itens (idItem, idMovimentacao, qtde, valUn) VALUES (1, 10, 1, 10),"
            " (2, 10, 2, 5), (3, 11, 1, 7)");
    }

    // The locking read of movement 10's items, as a count; raises what the server raises.
    std::string lockedCount() {
        Query count(connection, "ZQuery1");
        count.setSQL("SELECT COUNT(*) FROM itens WHERE idMovimentacao = 10 FOR UPDATE");
        count.open();
        return count.asString(0);
    }

    std::string watching() {
        Query q(connection, "ZQuery2");
        q.setSQL("SELECT @@SESSION.innodb_snapshot_isolation = @@GLOBAL.innodb_snapshot_isolation");
        q.open();
        return q.asString(0);
    }

    std::optional<LockedStep> begin() {
        std::optional<LockedStep> step = connection.beginWatchedSnapshot();
        if (step) {
            Query read(connection, "ZQuery3");
            read.setSQL("SELECT COUNT(*) FROM itens");
            read.open();  // the snapshot is the one this read saw
        }
        return step;
    }
};

struct OtherWriter {
    const char* name;
    const char* sql;
};

class ChangedSinceTheSnapshot : public WatchedSnapshot,
                                public ::testing::WithParamInterface<OtherWriter> {};

TEST_P(ChangedSinceTheSnapshot, FailsTheLockingRead) {
    std::optional<LockedStep> step = begin();
    if (!step)
        GTEST_SKIP() << "this server cannot watch a snapshot";
    database.exec(GetParam().sql);
    try {
        (void)lockedCount();
        FAIL() << "the locking read went through";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.code(), kRowChangedSinceSnapshot) << e.what();
    }
    step->release();
    EXPECT_EQ(watching(), "1") << "the session's watch is the server's default again";
    EXPECT_EQ(lockedCount(),
              database.queryScalar("SELECT COUNT(*) FROM itens WHERE idMovimentacao = 10"));
}

INSTANTIATE_TEST_SUITE_P(
    , ChangedSinceTheSnapshot,
    ::testing::Values(OtherWriter{"Changed", "UPDATE itens SET valUn = 11 WHERE idItem = 1"},
                      OtherWriter{"Added",
                                  "INSERT INTO itens (idMovimentacao, qtde, valUn)"
                                  " VALUES (10, 1, 1)"},
                      OtherWriter{"Deleted", "DELETE FROM itens WHERE idItem = 2"},
                      OtherWriter{"MovedIn",
                                  "UPDATE itens SET idMovimentacao = 10 WHERE"
                                  " idItem = 3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WatchedSnapshot, UnchangedRowsAreLockedAndTheStepCommits) {
    std::optional<LockedStep> step = begin();
    if (!step)
        GTEST_SKIP() << "this server cannot watch a snapshot";
    EXPECT_EQ(lockedCount(), "2");
    connection.execute("UPDATE itens SET valUn = 12 WHERE idItem = 1");
    step->commit();
    EXPECT_EQ(watching(), "1");
    EXPECT_EQ(database.queryScalar("SELECT valUn FROM itens WHERE idItem = 1"), "12.0000");
}

struct HeldLock {
    const char* name;
    const char* engine;  // of `itens`
    const char* hold;    // the second session's, left holding its lock
    const char* free;    // what gives it back
    std::function<LockedStep(Connection&)> begin;
    const char* wait;  // the step's statement that meets the lock; none for the step's own
};

void PrintTo(const HeldLock& c, std::ostream* out) {
    *out << c.name;
}

class AnotherProgramsLock : public DatabaseTest, public ::testing::WithParamInterface<HeldLock> {};

// A step that meets another session's lock on the rows or table it needs waits the connection's
// lock-wait time, not the server's own, and fails with the server's lock-wait error, said in
// Portuguese too; the rows are as the other session left them.
TEST_P(AnotherProgramsLock, IsWaitedForTheConnectionsLockWaitTimeOnly) {
    const HeldLock& c = GetParam();
    database.run(std::string("ALTER TABLE itens ENGINE = ") + c.engine);
    database.run("INSERT INTO itens (idItem, idMovimentacao, qtde, valUn) VALUES (1, 10, 1, 10)");
    database.run(c.hold);
    connection.setLockWaitTimeout(1);
    try {
        LockedStep step = c.begin(connection);
        if (c.wait)
            connection.execute(c.wait);
        FAIL() << "the step went through another session's lock";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.code(), kLockWaitTimedOut) << e.what();
        EXPECT_EQ(e.kind(), DatabaseError::Kind::Refused);
        EXPECT_NE(std::string(e.what()).find("\nOutro programa está usando estas linhas"),
                  std::string::npos)
            << e.what();
    }
    database.run(c.free);
    EXPECT_EQ(database.queryScalar("SELECT valUn FROM itens WHERE idItem = 1"), "10.0000");
}

INSTANTIATE_TEST_SUITE_P(
    , AnotherProgramsLock,
    ::testing::Values(
        HeldLock{"RowLockInATransaction", "InnoDB",
                 "START TRANSACTION; SELECT * FROM itens WHERE idItem = 1 FOR UPDATE", "ROLLBACK",
                 [](Connection& c) { return c.beginSerializable(); },
                 "UPDATE itens SET valUn = 11 WHERE idItem = 1"},
        HeldLock{"TableLockOfATableWithoutTransactions", "MyISAM", "LOCK TABLES itens WRITE",
                 "UNLOCK TABLES",
                 [](Connection& c) { return c.lockTables("LOCK TABLES itens WRITE"); }, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace conferez::db
