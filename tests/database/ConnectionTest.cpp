#include <gtest/gtest.h>

#include "DatabaseFixture.h"

namespace conferez::db {
namespace {

using test::TestDatabase;

TEST(ConnectionTest, OpensOnTheDatabaseInTheServersDefaultMode) {
    TestDatabase database;
    for (bool overTcp : {false, true}) {
        Connection connection;
        test::configure(connection, database);
        if (overTcp) {
            connection.setHostName(test::serverAddress().host);
            connection.setSocket("");
        }
        connection.open();
        ASSERT_TRUE(connection.isOpen());
        connection.open();  // already open: nothing happens
        Query q(connection, "ZQuery1");
        q.setSQL("SELECT DATABASE() AS db, @@autocommit AS ac, @@in_transaction AS tx");
        q.open();
        EXPECT_EQ(q.asString("db"), database.name());
        EXPECT_EQ(q.asInteger("ac"), 1);
        EXPECT_EQ(q.asInteger("tx"), 0);
        connection.close();
        EXPECT_FALSE(connection.isOpen());
    }
}

struct BadSetting {
    const char* what;
    std::string password;
    std::string databaseSuffix;  // appended to the test database's name
    std::string user;            // empty: the test user
    std::string expectedStart;
};

class ConnectionRefused : public ::testing::TestWithParam<BadSetting> {};

TEST_P(ConnectionRefused, RaisesTheClientTextAndStaysClosed) {
    const BadSetting& s = GetParam();
    TestDatabase database;
    Connection connection;
    test::configure(connection, database);
    connection.setPassword(s.password);
    connection.setDatabase(database.name() + s.databaseSuffix);
    if (!s.user.empty())
        connection.setUser(s.user);
    std::string expected = s.expectedStart;
    if (const auto at = expected.find("$db"); at != std::string::npos) {
        expected.replace(at, 3, database.name() + s.databaseSuffix);
    }
    const std::string error = errorOf([&] { connection.open(); });
    EXPECT_EQ(error.substr(0, expected.size()), expected) << error;
    EXPECT_FALSE(connection.isOpen());
    Query q(connection, "ZQuery2");
    q.setSQL("SELECT 1 AS one");
    EXPECT_EQ(errorOf([&] { q.open(); }), "SQL Error: The connection is not open");
    EXPECT_EQ(errorOf([&] { q.asInteger("one"); }), "ZQuery2: Field 'one' not found");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionRefused,
    ::testing::Values(
        BadSetting{"WrongPassword", "wrong", "", "", "SQL Error: Access denied for user 'root'"},
        BadSetting{"UnknownDatabase", "", "_missing", "", "SQL Error: Unknown database '$db'"},
        // Settings go to the server as they stand, blanks included.
        BadSetting{"DatabaseWithBlank", "", " ", "", "SQL Error: "},
        BadSetting{"UserWithBlank", "", "", " root", "SQL Error: Access denied for user ' root'"}),
    [](const auto& info) { return info.param.what; });

TEST(ConnectionTest, AMissingServerGivesTheClientText) {
    Connection connection;
    connection.setHostName("localhost");
    connection.setSocket("/nonexistent/conferez.sock");
    const std::string error = errorOf([&] { connection.open(); });
    EXPECT_EQ(error.rfind("SQL Error: Can't connect", 0), 0u) << error;
    EXPECT_FALSE(connection.isOpen());
}

TEST(ConnectionTest, AQueryMayOutliveItsConnection) {
    auto connection = std::make_unique<Connection>();
    TestDatabase database;
    test::configure(*connection, database);
    connection->open();
    Query q(*connection, "ZQuery1");
    q.setSQL("SELECT 1 AS one");
    q.open();
    connection.reset();
    EXPECT_FALSE(q.isOpen());
    q.setSQL("SELECT 2 AS two");
    EXPECT_EQ(errorOf([&] { q.open(); }), "SQL Error: The connection is not open");
}

class OpenConnection : public DatabaseTest {};

TEST_F(OpenConnection, ClosesEveryQueryObject) {
    database.exec(
        "INSERT INTO reducoes (numFabricacao, dtMovimento, CRZ, COO) VALUES ('X', '2024-01-02', "
        "1, 10)");
    q1.setSQL("SELECT CRZ FROM reducoes");
    q2.setSQL("SELECT COO AS cancelamentos FROM reducoes");
    q3.setSQL("SELECT numFabricacao FROM reducoes");
    for (Query* q : {&q1, &q2, &q3}) q->open();
    EXPECT_EQ(q2.asInteger("cancelamentos"), 10);

    connection.close();
    for (Query* q : {&q1, &q2, &q3}) EXPECT_FALSE(q->isOpen());
    EXPECT_EQ(errorOf([&] { q2.asCurrency("cancelamentos"); }),
              "ZQuery2: Field 'cancelamentos' not found");
    EXPECT_EQ(errorOf([&] { q1.asInteger("CRZ"); }), "ZQuery1: Field 'CRZ' not found");
    EXPECT_EQ(errorOf([&] { q3.asString("numFabricacao"); }),
              "ZQuery3: Field 'numFabricacao' not found");

    // The statements stay: after a new opening they run again.
    connection.open();
    q2.open();
    EXPECT_EQ(q2.asInteger("cancelamentos"), 10);
}

TEST_F(OpenConnection, OneStatementAtATime) {
    q1.setSQL("SELECT 1 AS a; SELECT 2 AS b");
    const std::string error = errorOf([&] { q1.open(); });
    EXPECT_EQ(error.rfind("SQL Error: You have an error in your SQL syntax", 0), 0u) << error;
    EXPECT_FALSE(q1.isOpen());
    EXPECT_EQ(q1.sql(), "SELECT 1 AS a; SELECT 2 AS b");
}

}  // namespace
}  // namespace conferez::db
