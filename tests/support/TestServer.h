#pragma once

#include <memory>
#include <string>
#include <vector>

#include "database/Connection.h"

namespace conferez::test {

// Where the private test server listens, from CONFEREZ_TEST_SOCKET, _HOST, _PORT, _USER and
// _PASSWORD. Raises with a message that says how to run the tests when they are not set.
struct ServerAddress {
    std::string socket;
    std::string host;
    unsigned port = 0;
    std::string user;
    std::string password;
};
const ServerAddress& serverAddress();

// The tables the tests build: the four tables with a primary key on `itens`, or `itens`
// without any key.
enum class Schema { Standard, ItensWithoutKey };

// A fresh database of its own on the test server (named after the process id and a counter, so
// that tests may run in parallel), reached through a raw client connection of its own; dropped
// in the destructor. Its connection is a second client next to the layer's connection.
// Results come back as text: a null reads as "NULL".
class TestDatabase {
  public:
    TestDatabase();
    explicit TestDatabase(Schema schema);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const std::string& name() const { return name_; }

    void loadSchema(Schema schema = Schema::Standard);
    // Runs a text of one or more statements separated by ";" (test fixtures only).
    void run(const std::string& sqlText);
    void runFile(const std::string& path);
    // One statement; returns the number of affected rows.
    unsigned long long exec(const std::string& sql);
    // The first column of the first row; raises when there is no row.
    std::string queryScalar(const std::string& sql);
    std::vector<std::vector<std::string>> queryRows(const std::string& sql);

  private:
    struct Client;
    std::unique_ptr<Client> client_;
    std::string name_;
};

// Settings that make Connection::open() reach the test database.
void configure(db::Connection& connection, const TestDatabase& database);

// The folder that holds schema.sql and the other fixture files.
std::string supportDir();

// A loopback port where nothing listens: one just released by the system.
unsigned closedLoopbackPort();

// A user of the test server who may read and update the database's tables but not lock them, as
// many a shop's sales system has, with the password kPassword; dropped in the destructor.
class UserWithoutLocks {
  public:
    static constexpr const char* kPassword = "senha";
    explicit UserWithoutLocks(TestDatabase& database);
    ~UserWithoutLocks();
    UserWithoutLocks(const UserWithoutLocks&) = delete;
    UserWithoutLocks& operator=(const UserWithoutLocks&) = delete;
    const std::string& name() const { return name_; }

  private:
    TestDatabase& database_;
    std::string name_;
};

}  // namespace conferez::test
