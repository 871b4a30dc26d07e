/*
 * Checks how a query object reads results from a live server, from typed column values to moving,
 * parameters, running again and forward-only walks. The shared fixture makes a two-row table, and
 * most tests put a statement on a query, set its parameters, open it and compare what it gives.
 * That order matters, because a new statement closes the query and drops the parameter values.
 * Rows are arranged, and connections killed, through the separate `database` client, while the
 * queries under test run on the fixture's own connection.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "DatabaseFixture.h"

namespace conferez::db {
namespace {

// Row 1 holds a value in every column, among them the largest BIGINT UNSIGNED; row 2 is null in
// every column but its key. Tests that count rows or walk the table rely on there being exactly
// these two.
class QueryRead : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        database.run(
            "CREATE TABLE sample (id INT PRIMARY KEY, i INT, big BIGINT UNSIGNED, d DECIMAL(15,4),"
            " f DOUBLE, s VARCHAR(20), dt DATE);"
            "INSERT INTO sample VALUES (1, -42, 18446744073709551615, -12.3456, 0.1, 'abc',"
            " '2024-01-31'), (2, NULL, NULL, NULL, NULL, NULL, NULL)");
    }
    // The statement must be set before the parameter, since setSQL discards values set earlier. An
    // id that the table lacks still opens, as a result without rows.
    void openRow(int id) {
        q1.setSQL("SELECT i, big, d, f, s, dt FROM sample WHERE id = :id");
        q1.setParam("id", id);
        q1.open();
    }
};

TEST_F(QueryRead, ValuesInTheirFiveReadings) {
    openRow(1);
    EXPECT_EQ(q1.recordCount(), 1);
    EXPECT_FALSE(q1.eof());
    EXPECT_EQ(q1.asInteger("i"), -42);
    // Currency counts ten-thousandths, so -42 becomes -420000, the decimal -12.3456 becomes
    // -123456 and the double 0.1 becomes 1000.
    EXPECT_EQ(q1.asCurrency("i"), Currency::fromCount(-420000));
    EXPECT_EQ(q1.asCurrency("d"), Currency::fromCount(-123456));
    EXPECT_EQ(q1.asCurrency("f"), Currency::fromCount(1000));
    EXPECT_EQ(q1.asFloat("d"), -12.3456);
    EXPECT_EQ(q1.asFloat("f"), 0.1);
    EXPECT_EQ(q1.asString("s"), "abc");
    EXPECT_EQ(q1.asString("dt"), "2024-01-31");
    EXPECT_EQ(q1.asString("d"), "-12.3456");
    // This is 2^64 - 1, beyond any signed 64-bit integer, so the text reading has to keep every
    // digit.
    EXPECT_EQ(q1.asString("big"), "18446744073709551615");
    // The variant's kind follows the column: a 64-bit integer for INT, a double for both DECIMAL
    // and DOUBLE, and text for VARCHAR and DATE.
    EXPECT_EQ(q1.value("i"), Variant(std::int64_t{-42}));
    EXPECT_EQ(q1.value("d"), Variant(-12.3456));
    EXPECT_EQ(q1.value("f"), Variant(0.1));
    EXPECT_EQ(q1.value("s"), Variant("abc"));
    EXPECT_EQ(q1.value("dt"), Variant("2024-01-31"));
    // Column names are found whatever their case; positions read the same values.
    EXPECT_EQ(q1.fieldIndex("D"), 2);
    EXPECT_EQ(q1.asCurrency(2), q1.asCurrency("d"));
    // A whole number that no 32-bit integer holds is an error, not a wrapped value.
    EXPECT_EQ(errorOf([&] { q1.asInteger("big"); }),
              "'18446744073709551615' is not a valid integer value");
    EXPECT_EQ(errorOf([&] { q1.asInteger("nope"); }), "ZQuery1: Field 'nope' not found");
}

// A null column and every column of a result without rows read alike.
class NullReads : public QueryRead, public ::testing::WithParamInterface<int> {};

// The parameter is the id to open: 2 finds the row of nulls, 99 finds nothing. Only asFloat raises
// for null; asInteger and asCurrency fall back to zero and asString to empty text, so a caller
// that must tell null from zero has to ask value().isNull().
TEST_P(NullReads, ZeroEmptyTextNullAndAnErrorForANumber) {
    openRow(GetParam());
    const bool hasRow = GetParam() == 2;
    EXPECT_EQ(q1.recordCount(), hasRow ? 1 : 0);
    EXPECT_EQ(q1.eof(), !hasRow);
    for (const char* column : {"i", "big", "d", "f", "s", "dt"}) {
        SCOPED_TRACE(column);
        EXPECT_EQ(q1.asInteger(column), 0);
        EXPECT_EQ(q1.asCurrency(column), Currency());
        EXPECT_EQ(q1.asString(column), "");
        EXPECT_TRUE(q1.value(column).isNull());
        EXPECT_EQ(errorOf([&] { q1.asFloat(column); }),
                  "Could not convert variant of type (Null) into type (Double)");
    }
    // From the single row this steps past the end; on the empty result, already at its end, it
    // must change nothing.
    q1.next();
    EXPECT_TRUE(q1.eof());
}

INSTANTIATE_TEST_SUITE_P(NullRowAndNoRow, NullReads, ::testing::Values(2, 99));

// A decimal column reads as the double nearest to the server's text of it, as from_chars makes
// it: short texts, texts of 16 digits and more, of many decimals, at and beyond 2^53, and a
// random sample of every scale.
TEST_F(QueryRead, DecimalsReadAsTheNearestDoubleToTheirText) {
    database.run(
        "CREATE TABLE decimals (id INT AUTO_INCREMENT PRIMARY KEY, small DECIMAL(15,4),"
        " wide DECIMAL(30,7), whole DECIMAL(30,0), fine DECIMAL(40,30))");
    // Each string is one row's values for small, wide, whole and fine. 9007199254740993 is 2^53 +
    // 1, which no double holds: it lies midway between two doubles and from_chars rounds it to the
    // even one, 9007199254740992.
    std::vector<std::string> rows = {
        "0, 0, 0, 0",
        "-0.0001, -0.0000001, -1, -0.000000000000000000000000000001",
        "0.1, 0.3, 9007199254740991, 0.1",
        "12.3456, 900719925474099.1, 9007199254740992, 0.0000000000000000000001",
        "-12.3456, 900719925474099.3, 9007199254740993, 0.0000000000000000000005",
        "99999999999.9999, 12345678901234567890.1234567, 99999999999999999999, "
        "1.000000000000000000000000000001",
        "0.5, 2.0000005, 18014398509481985, 0.5",
    };
    // The fixed seed repeats the same number sequence on each run, so a failing value turns up
    // again with the same build.
    std::mt19937_64 random(35);
    const auto digitsOf = [&](int count) {
        std::string text;
        for (int k = 0; k < count; ++k) text += static_cast<char>('0' + random() % 10);
        return text;
    };
    for (int k = 0; k < 400; ++k) {
        const std::string sign = random() % 2 ? "-" : "";
        // The digit counts stay within the columns' precision: at most 11 + 4 = 15 for small, 23 +
        // 7 = 30 for wide, 30 for whole and 10 + 30 = 40 for fine. More integer digits would not
        // fit the column. One sign serves all four values.
        rows.push_back(sign + digitsOf(1 + random() % 11) + "." + digitsOf(4) + ", " + sign +
                       digitsOf(1 + random() % 23) + "." + digitsOf(7) + ", " + sign +
                       digitsOf(1 + random() % 30) + ", " + sign + digitsOf(1 + random() % 10) +
                       "." + digitsOf(30));
    }
    std::string values;
    for (const std::string& row : rows) values += (values.empty() ? "(" : ", (") + row + ")";
    database.run("INSERT INTO decimals (small, wide, whole, fine) VALUES " + values);

    // The product adds a decimal that the server computes, with 4 + 7 = 11 decimals, to the stored
    // ones. No ORDER BY is needed, as each value is compared with its own text.
    q1.setSQL("SELECT small, wide, whole, fine, small * wide AS product FROM decimals");
    q1.setForwardOnly(true);
    q1.open();
    int read = 0;
    for (; !q1.eof(); q1.next()) {
        for (int column = 0; column < 5; ++column) {
            const std::string text = q1.asString(column);
            double nearest = 0;
            ASSERT_EQ(std::from_chars(text.data(), text.data() + text.size(), nearest).ec,
                      std::errc());
            // Comparing the bits also tells 0.0 from -0.0, which == takes as equal.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(q1.asFloat(column)),
                      std::bit_cast<std::uint64_t>(nearest))
                << text;
        }
        ++read;
    }
    // A forward-only result does not know its number of rows, so they are counted by hand; the 7
    // fixed and 400 random rows must all have come by.
    EXPECT_EQ(read, static_cast<int>(rows.size()));
}

TEST_F(QueryRead, WalksRowsAndStaysOnTheLastAtTheEnd) {
    q1.setSQL("SELECT id FROM sample ORDER BY id");
    q1.open();
    EXPECT_EQ(q1.asInteger("id"), 1);
    q1.next();
    EXPECT_EQ(q1.asInteger("id"), 2);
    EXPECT_FALSE(q1.eof());
    // Stepping beyond the last row only turns eof on; the values of row 2 stay readable until
    // first() goes back.
    q1.next();
    EXPECT_TRUE(q1.eof());
    EXPECT_EQ(q1.asInteger("id"), 2);
    q1.first();
    EXPECT_FALSE(q1.eof());
    EXPECT_EQ(q1.asInteger("id"), 1);
}

TEST_F(QueryRead, SeekStandsOnAHeldRowAndRefusesOneItDoesNotHave) {
    q1.setSQL("SELECT id FROM sample ORDER BY id");
    q1.open();
    q1.next();
    q1.next();
    ASSERT_TRUE(q1.eof());
    // Rows count from 0, so row 0 holds id 1. The first seek starts from the end of the result and
    // must clear eof.
    for (const auto& [row, id] : {std::pair{0, 1}, std::pair{1, 2}, std::pair{0, 1}}) {
        q1.seek(row);
        EXPECT_FALSE(q1.eof());
        EXPECT_EQ(q1.asInteger("id"), id) << row;
    }
    // With two rows, -1 and 2 are the nearest positions outside. A refused seek leaves the query
    // on row 0, where the loop above ended, hence id 1 each time.
    for (const std::int64_t row : {-1, 2}) {
        EXPECT_EQ(errorOf([&] { q1.seek(row); }),
                  "ZQuery1: The result has no row " + std::to_string(row));
        EXPECT_EQ(q1.asInteger("id"), 1);
    }
    q1.setForwardOnly(true);
    q1.setSQL("SELECT id FROM sample ORDER BY id");
    q1.open();
    // Even row 0, where the walk already stands, is refused.
    EXPECT_EQ(errorOf([&] { q1.seek(0); }), "ZQuery1: A forward-only result cannot move to a row");
}

TEST_F(QueryRead, ANewStatementClosesTheObjectEvenWhenItIsTheSame) {
    openRow(1);
    ASSERT_TRUE(q1.isOpen());
    // Setting the identical text is not treated as a no-op: the result, its fields and the
    // parameter values all go.
    q1.setSQL(q1.sql());
    EXPECT_FALSE(q1.isOpen());
    EXPECT_EQ(errorOf([&] { q1.asString("s"); }), "ZQuery1: Field 's' not found");
    EXPECT_EQ(errorOf([&] { q1.asInteger(0); }), "ZQuery1: Field '0' not found");
    EXPECT_EQ(q1.recordCount(), 0);
    // The parameter lost its value: it is sent as null and finds no row.
    q1.open();
    // In SQL `id = NULL` is never true, so row 1 is not found although it exists.
    EXPECT_EQ(q1.recordCount(), 0);
}

TEST_F(QueryRead, ARejectedStatementLeavesTheObjectClosedWithItsStatement) {
    q1.setSQL("SELECT nope FROM sample WHERE id = :id");
    const std::string error = errorOf([&] { q1.open(); });
    // rfind with position 0 tests the beginning only, leaving the rest of the server's message
    // open.
    EXPECT_EQ(error.rfind("SQL Error: Unknown column 'nope'", 0), 0u) << error;
    EXPECT_FALSE(q1.isOpen());
    EXPECT_EQ(q1.sql(), "SELECT nope FROM sample WHERE id = :id");
    EXPECT_EQ(errorOf([&] { q1.setParam("other", 1); }), "ZQuery1: Parameter 'other' not found");
}

TEST_F(QueryRead, ValuesOfEveryKindTravelAsParameters) {
    q1.setSQL(
        "SELECT :i + 1 AS i, :d * 2 AS d, :c AS c, CONCAT('[', :t, ']') AS t, :n IS NULL AS n, "
        "':i' AS literal");
    // The value does not fit 32 bits, so a parameter narrowed on its way would give another sum.
    q1.setParam("i", std::int64_t{9000000000});
    q1.setParam("d", 0.25);
    q1.setParam("c", Currency::fromCount(-123456));
    q1.setParam("t", "  x'\"\\;: ");
    q1.open();
    EXPECT_EQ(q1.asString("i"), "9000000001");
    EXPECT_EQ(q1.asFloat("d"), 0.5);
    EXPECT_EQ(q1.asString("c"), "-12.3456");
    EXPECT_EQ(q1.asString("t"), "[  x'\"\\;: ]");
    // No value was set for :n, so it travels as null and IS NULL gives 1.
    EXPECT_EQ(q1.asInteger("n"), 1);
    // A colon inside a quoted SQL text starts no parameter.
    EXPECT_EQ(q1.asString("literal"), ":i");
}

// Serial numbers with quotes, a backslash, a semicolon, a colon or blanks are compared as they
// are and find their own rows only.
class SerialNumbers : public DatabaseTest, public ::testing::WithParamInterface<std::string> {};

// The entries must differ from one another, as a test finds its expected id by position in this
// list. `BE012_` and `BE0123%` would match `BE0123` too if they were taken as LIKE patterns.
const std::vector<std::string> kSerials = {
    "BE0123",  "BE'0123",    "BE\"0123",    "BE\\0123",  "BE;0123", "BE:0123", " BE0123",
    "BE 0123", "BE0123';--", "' OR '1'='1", "BE0123\\'", ":serial", "BE0123%", "BE012_"};

TEST_P(SerialNumbers, FindExactlyTheirRows) {
    for (std::size_t i = 0; i < kSerials.size(); ++i) {
        // All serials are inserted for each case, so a comparison that is too loose shows up as
        // more than one row. Ids are the list position plus 1.
        database.exec("INSERT INTO reducoes (idReducao, numFabricacao, dtMovimento) VALUES (" +
                      std::to_string(i + 1) + ", " + hexLiteral(kSerials[i]) + ", '2024-03-05')");
    }
    q2.setSQL(
        "SELECT idReducao FROM reducoes WHERE numFabricacao = :numFabricacao AND dtMovimento = "
        ":data ORDER BY idReducao");
    q2.setParam("numFabricacao", GetParam());
    q2.setParam("data", "20240305");
    q2.open();
    ASSERT_EQ(q2.recordCount(), 1);
    const auto expected =
        std::find(kSerials.begin(), kSerials.end(), GetParam()) - kSerials.begin() + 1;
    EXPECT_EQ(q2.asInteger("idReducao"), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SerialNumbers, ::testing::ValuesIn(kSerials));

TEST_F(QueryRead, RunAgainStandsOnTheRowWithTheSameValues) {
    database.run(
        "INSERT INTO movimentacao (idMovimentacao, stMov) VALUES (10, 'E'), (20, 'X'), (30, 'E')");
    q3.setSQL("SELECT stMov FROM movimentacao WHERE idMovimentacao = :idMovimentacao");
    q3.open();  // the parameter has no value yet: null finds nothing
    EXPECT_EQ(q3.recordCount(), 0);
    EXPECT_EQ(q3.asString("stMov"), "");
    q3.setParam("idMovimentacao", 20);
    // refresh sends the statement again with the parameter values as they are now, so 20 finds
    // 'X'.
    q3.refresh();
    EXPECT_EQ(q3.asString("stMov"), "X");
    q3.setParam("idMovimentacao", 999);
    q3.refresh();
    EXPECT_TRUE(q3.eof());
    EXPECT_EQ(q3.asString("stMov"), "");

    q1.setSQL("SELECT idMovimentacao, stMov FROM movimentacao ORDER BY idMovimentacao");
    q1.open();
    q1.next();
    q1.next();
    ASSERT_EQ(q1.asInteger("idMovimentacao"), 30);
    // Id 5 sorts first and pushes 30 from position 2 to 3. Still standing on 30 after the refresh
    // shows that the row is found again by its values, not by its position.
    database.exec("INSERT INTO movimentacao (idMovimentacao, stMov) VALUES (5, 'E')");
    q1.refresh();
    EXPECT_EQ(q1.recordCount(), 4);
    EXPECT_EQ(q1.asInteger("idMovimentacao"), 30);
    q1.next();
    EXPECT_TRUE(q1.eof());
    // The row changed meanwhile: back to the first row.
    database.exec("UPDATE movimentacao SET stMov = 'M' WHERE idMovimentacao = 30");
    q1.refresh();
    EXPECT_EQ(q1.asInteger("idMovimentacao"), 5);
}

TEST_F(QueryRead, AForwardOnlyWalkSurvivesOtherStatements) {
    const std::string longText(5000, 'z');
    database.run("CREATE TABLE walk (id INT PRIMARY KEY, t TEXT);");
    for (int id = 1; id <= 6; ++id) {
        // Row 4 is far longer than its neighbours, so the walk has to cope with a text that grows
        // and then shrinks again.
        database.exec("INSERT INTO walk VALUES (" + std::to_string(id) + ", '" +
                      (id == 4 ? longText : "short") + "')");
    }
    q1.setForwardOnly(true);
    q1.setSQL("SELECT id, t FROM walk ORDER BY id");
    q1.open();
    EXPECT_EQ(errorOf([&] { q1.recordCount(); }),
              "ZQuery1: The number of rows of a forward-only result is not known");
    q3.setSQL("SELECT COUNT(*) AS n FROM walk WHERE id <= :id");
    std::vector<int> seen;
    for (; !q1.eof(); q1.next()) {
        seen.push_back(q1.asInteger("id"));
        EXPECT_EQ(q1.asString("t"), seen.back() == 4 ? longText : "short");
        if (seen.back() % 2 == 0) {
            // The second query runs in the middle of the walk, at ids 2, 4 and 6, and must neither
            // disturb it nor receive its rows.
            q3.close();
            q3.setParam("id", seen.back());
            q3.open();
            EXPECT_EQ(q3.asInteger("n"), seen.back());
        }
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(errorOf([&] { q1.refresh(); }), "ZQuery1: A forward-only result cannot be run again");

    // Closed half-way, it leaves the connection ready for the next statement.
    q1.open();
    q1.next();
    q1.close();
    q3.close();
    q3.open();
    // Closing keeps parameter values, unlike setSQL: :id is still 6 from the last even row, so all
    // six rows are counted.
    EXPECT_EQ(q3.asInteger("n"), 6);
}

// A forward-only walk over more rows than the line to the server holds, opened on q1; gives the
// server's id of the connection, for a second client to kill it.
class StreamingWalk : public QueryRead {
  protected:
    // The connection id is read and q3 closed before the walk opens. The table is filled from
    // seq_1_to_200000, a virtual table of MariaDB's Sequence engine that yields the numbers 1 to
    // 200000.
    std::string openLongStreamingWalk() {
        database.run(
            "CREATE TABLE walk (id INT PRIMARY KEY);"
            "INSERT INTO walk SELECT seq FROM seq_1_to_200000");
        q3.setSQL("SELECT CONNECTION_ID() AS id");
        q3.open();
        const std::string connectionId = q3.asString("id");
        q3.close();
        q1.setForwardOnly(true);
        q1.setSQL("SELECT id FROM walk ORDER BY id");
        q1.open();
        return connectionId;
    }
};

// While the operator reads a message the walk stands still; the rest of a streaming result is
// then taken in, so that the server is not left holding a half-sent result (and its locks).
TEST_F(StreamingWalk, HeldRowsNeedTheServerNoMore) {
    const std::string connectionId = openLongStreamingWalk();
    ASSERT_EQ(q1.asInteger("id"), 1);
    // The rows must be taken in before the kill, since afterwards the server can send no more.
    // Holding them does not move the walk: it still stands on id 1, so the loop counts all 200000.
    q1.holdRemainingRows();
    database.exec("KILL CONNECTION " + connectionId);

    int rows = 0;
    int last = 0;
    for (; !q1.eof(); q1.next()) {
        ++rows;
        last = q1.asInteger("id");
    }
    EXPECT_EQ(rows, 200000);
    EXPECT_EQ(last, 200000);
}

// A connection lost in the middle of a streaming walk ends it with the client's reason; the next
// opening of the connection works as before.
TEST_F(StreamingWalk, AConnectionLostInTheMiddleSaysWhy) {
    const std::string connectionId = openLongStreamingWalk();
    database.exec("KILL CONNECTION " + connectionId);
    const std::string error = errorOf([&] {
        // The body is empty because next() is what raises, once it needs rows that had not arrived
        // before the kill.
        for (; !q1.eof(); q1.next()) {
        }
    });
    EXPECT_EQ(error.rfind("SQL Error: Lost connection", 0), 0u) << error;

    // The lost connection has to be closed and opened again before q1 gets a new statement. The
    // walk table is still there, as it is an ordinary table and not tied to the killed session.
    connection.close();
    connection.open();
    q1.setForwardOnly(false);
    q1.setSQL("SELECT COUNT(*) AS n FROM walk");
    q1.open();
    EXPECT_EQ(q1.asInteger("n"), 200000);
}

}  // namespace
}  // namespace conferez::db
