#pragma once

#include <gtest/gtest.h>

#include <string>

#include "database/Connection.h"
#include "database/DatabaseError.h"
#include "database/Query.h"
#include "support/TestServer.h"

namespace conferez::db {

// The connection and the three query objects of the window, on a fresh test database.
class DatabaseTest : public ::testing::Test {
  protected:
    explicit DatabaseTest(test::Schema schema = test::Schema::Standard) : database(schema) {
        test::configure(connection, database);
    }
    void SetUp() override { connection.open(); }

    test::TestDatabase database;
    Connection connection;
    Query q1{connection, "ZQuery1"};
    Query q2{connection, "ZQuery2"};
    Query q3{connection, "ZQuery3"};
};

// The text of the error that `f` raises, or "<no error>".
template <typename F>
std::string errorOf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no error>";
}

// A text as an SQL hex literal, so that fixtures can hold any character without escaping.
inline std::string hexLiteral(const std::string& text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out = "X'";
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out + "'";
}

}  // namespace conferez::db
