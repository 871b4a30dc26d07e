/*
 * Gives each test a database of its own on the server named by the CONFEREZ_TEST_ variables, and
 * drops it when the object goes. The address is read once and serves both TestDatabase and
 * configure, so a test's session and the connection under test reach the same server. Every text
 * of statements sent has its results read to the end before the next one, as the client library
 * refuses a new query while results are pending. Below that come a port where nothing listens and
 * a user with few rights.
 */
#include "support/TestServer.h"

#include <mysql.h>
#ifdef _WIN32
#include <process.h>
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace conferez::test {

namespace {

// An unset variable and an empty one read the same.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

ServerAddress readAddress() {
    ServerAddress a;
#ifndef _WIN32
    // A Windows program (under Wine) reaches the server over TCP only.
    a.socket = env("CONFEREZ_TEST_SOCKET");
#endif
    a.host = env("CONFEREZ_TEST_HOST");
    a.user = env("CONFEREZ_TEST_USER");
    a.password = env("CONFEREZ_TEST_PASSWORD");
    const std::string port = env("CONFEREZ_TEST_PORT");
    // A user and either a socket or a host are required. Password and port may be missing.
    if ((a.socket.empty() && a.host.empty()) || a.user.empty()) {
        throw std::runtime_error(
            "The test server is not set: CONFEREZ_TEST_SOCKET or CONFEREZ_TEST_HOST/_PORT and "
            "CONFEREZ_TEST_USER are missing. Run the tests with scripts/test.sh, or start "
            "scripts/mariadb-private.sh and export what its 'env' command prints.");
    }
    // Without a port the address keeps its initial value. Text that does not start with a number
    // makes stoul throw.
    if (!port.empty())
        a.port = static_cast<unsigned>(std::stoul(port));
    return a;
}

struct MysqlDeleter {
    void operator()(MYSQL* m) const { mysql_close(m); }
};
struct ResultDeleter {
    void operator()(MYSQL_RES* r) const { mysql_free_result(r); }
};
using ResultPtr = std::unique_ptr<MYSQL_RES, ResultDeleter>;

// Doubles each backtick inside the name, so that it cannot end the quoting early: a`b becomes
// `a``b`.
std::string quoteIdentifier(const std::string& id) {
    std::string q = "`";
    for (char c : id) {
        if (c == '`')
            q += '`';
        q += c;
    }
    return q + "`";
}

}  // namespace

const ServerAddress& serverAddress() {
    // Read on the first call and kept, so later changes to the environment have no effect. If
    // reading throws, nothing is kept and the next call tries again.
    static const ServerAddress address = readAddress();
    return address;
}

// Owns the connection and the walk through the results of a multi-statement query. A result must
// be taken or dropped before moving to the next.
struct TestDatabase::Client {
    std::unique_ptr<MYSQL, MysqlDeleter> mysql;

    // The server's message is that of the handle's latest call, so this has to come before any
    // other call on it.
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error("test database: " + what + ": " + mysql_error(mysql.get()));
    }

    // Consumes every result of the statements just sent; rows are dropped.
    void drain(const std::string& what) {
        // The first result is already current after the query is sent, so it is dropped before
        // asking for the next.
        do {
            dropResult(what);
        } while (next(what));
    }

    // The results after the first one, which the caller has taken.
    void drainRest(const std::string& what) {
        while (next(what)) dropResult(what);
    }

    void dropResult(const std::string& what) {
        ResultPtr r(mysql_store_result(mysql.get()));
        // No result is normal for a statement such as INSERT, which has no columns. A null result
        // with columns means that reading the rows failed.
        if (!r && mysql_field_count(mysql.get()) != 0)
            fail(what);
    }

    bool next(const std::string& what) {
        // Zero means another result, -1 no more, and a positive number an error. Errors of the
        // second and later statements show up only here, because sending the query reports just
        // the first one's.
        int status = mysql_next_result(mysql.get());
        if (status > 0)
            fail(what);
        return status == 0;
    }
};

TestDatabase::TestDatabase() : client_(std::make_unique<Client>()) {
    const ServerAddress& a = serverAddress();
    client_->mysql.reset(mysql_init(nullptr));
    if (!client_->mysql)
        throw std::runtime_error("test database: out of memory");
    const bool local = !a.socket.empty();
    // A socket wins over a host, and "localhost" is the name for which the client library uses it.
    // No database is chosen yet, since it is still to be created. The multi-statement flag lets
    // runFile send a whole script as one query.
    if (!mysql_real_connect(client_->mysql.get(), local ? "localhost" : a.host.c_str(),
                            a.user.c_str(), a.password.c_str(), nullptr, a.port,
                            local ? a.socket.c_str() : nullptr, CLIENT_MULTI_STATEMENTS)) {
        client_->fail("cannot connect to the test server");
    }
    static std::atomic<unsigned> counter{0};
#ifdef _WIN32
    const int pid = ::_getpid();
#else
    const int pid = ::getpid();
#endif
    // Process id and counter keep databases apart between processes and within one, as in
    // "conferez_t4711_1". The drop that follows clears one left by an earlier process with the
    // same id.
    name_ = "conferez_t" + std::to_string(pid) + "_" + std::to_string(++counter);
    exec("DROP DATABASE IF EXISTS " + quoteIdentifier(name_));
    exec("CREATE DATABASE " + quoteIdentifier(name_));
    // Makes the new database the session's default, so unqualified table names in scripts and
    // queries land in it.
    if (mysql_select_db(client_->mysql.get(), name_.c_str()) != 0)
        client_->fail("USE " + name_);
}

// Once the delegated constructor is done the object counts as built, so if loading the schema
// throws, the destructor still runs and drops the database.
TestDatabase::TestDatabase(Schema schema) : TestDatabase() {
    loadSchema(schema);
}

TestDatabase::~TestDatabase() {
    if (client_ && client_->mysql) {
        const std::string drop = "DROP DATABASE IF EXISTS " + quoteIdentifier(name_);
        // Sent directly and its outcome ignored, since exec would throw on failure and a
        // destructor must not.
        mysql_real_query(client_->mysql.get(), drop.data(), drop.size());
    }
}

// The variant without a key is a second script applied on top of the full schema, so the order
// matters.
void TestDatabase::loadSchema(Schema schema) {
    runFile(supportDir() + "/schema.sql");
    if (schema == Schema::ItensWithoutKey)
        runFile(supportDir() + "/schema_itens_without_key.sql");
}

void TestDatabase::run(const std::string& sqlText) {
    if (mysql_real_query(client_->mysql.get(), sqlText.data(), sqlText.size()) != 0) {
        client_->fail(sqlText);
    }
    client_->drain(sqlText);
}

void TestDatabase::runFile(const std::string& path) {
    // Binary mode hands the server the file's bytes as they are, with no line-ending conversion on
    // Windows.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("test database: cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    run(text.str());
}

unsigned long long TestDatabase::exec(const std::string& sql) {
    if (mysql_real_query(client_->mysql.get(), sql.data(), sql.size()) != 0)
        client_->fail(sql);
    // Read before draining, which moves on to later results; of several statements only the first
    // is counted. An UPDATE counts rows really changed, so setting a value already there adds
    // nothing.
    unsigned long long affected = mysql_affected_rows(client_->mysql.get());
    client_->drain(sql);
    return affected;
}

std::vector<std::vector<std::string>> TestDatabase::queryRows(const std::string& sql) {
    MYSQL* m = client_->mysql.get();
    if (mysql_real_query(m, sql.data(), sql.size()) != 0)
        client_->fail(sql);
    // The first statement must return a result set, even one of no rows; anything else throws.
    ResultPtr result(mysql_store_result(m));
    if (!result)
        client_->fail(sql + " (no result)");
    std::vector<std::vector<std::string>> rows;
    const unsigned columns = mysql_num_fields(result.get());
    while (MYSQL_ROW row = mysql_fetch_row(result.get())) {
        // The lengths keep values that contain null bytes whole. An SQL NULL becomes the text
        // "NULL", which a caller cannot tell from that same string stored in a column.
        const unsigned long* lengths = mysql_fetch_lengths(result.get());
        std::vector<std::string>& out = rows.emplace_back();
        for (unsigned i = 0; i < columns; ++i) {
            out.push_back(row[i] ? std::string(row[i], lengths[i]) : std::string("NULL"));
        }
    }
    // Only the first result is returned. Those of any further statements are read and dropped,
    // which also brings out their errors.
    result.reset();
    client_->drainRest(sql);
    return rows;
}

// Takes the first column of the first row and ignores the rest. No row at all throws, while an SQL
// NULL gives "NULL".
std::string TestDatabase::queryScalar(const std::string& sql) {
    auto rows = queryRows(sql);
    if (rows.empty() || rows.front().empty()) {
        throw std::runtime_error("test database: no row from " + sql);
    }
    return rows.front().front();
}

void configure(db::Connection& connection, const TestDatabase& database) {
    const ServerAddress& a = serverAddress();
    // The same preference as in TestDatabase's constructor: the socket if there is one, otherwise
    // the host.
    if (!a.socket.empty()) {
        connection.setHostName("localhost");
        connection.setSocket(a.socket);
    } else {
        connection.setHostName(a.host);
    }
    // Zero stands for no port given, and the connection then keeps the one it has.
    if (a.port != 0)
        connection.setPort(a.port);
    connection.setUser(a.user);
    connection.setPassword(a.password);
    connection.setDatabase(database.name());
}

std::string supportDir() {
    return CONFEREZ_TEST_SUPPORT_DIR;
}

#ifdef _WIN32
unsigned closedLoopbackPort() {
    WSADATA wsa;
    // Winsock must be started before any socket call; WSACleanup below balances it.
    if (::WSAStartup(MAKEWORD(2, 2), &wsa) != 0)
        throw std::runtime_error("cannot start Winsock");
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    // Binding to port 0 lets the system pick a free port, and getsockname writes the pick into
    // address. The socket never listens.
    const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                       ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::closesocket(s);
    ::WSACleanup();
    // Thrown only after the socket is closed and Winsock released, so a failure leaves neither
    // behind.
    if (!bound)
        throw std::runtime_error("cannot bind a port on the loopback");
    return ntohs(address.sin_port);
}
#else
unsigned closedLoopbackPort() {
    // A socket that could not be made is not checked here: bind then fails on it, and the test of
    // bound covers both.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                       ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(s);
    if (!bound)
        throw std::runtime_error("cannot bind a port on the loopback");
    // The port is held in network byte order. On a little-endian machine 8080 (0x1F90) is stored
    // as 0x901F and has to be swapped back.
    return ntohs(address.sin_port);
}
#endif

namespace {
// An account is a name together with a host, and the server may see a local client under any of
// these, depending on whether it came by socket, IPv4 or IPv6.
constexpr const char* kUserHosts[] = {"localhost", "127.0.0.1", "::1"};
}  // namespace

// Cuts the nine characters of "conferez_" from the database's name, so "conferez_t4711_1" gives
// the user "semlock_t4711_1", as unique as the database. The database must outlive this object,
// whose destructor still uses its session.
UserWithoutLocks::UserWithoutLocks(TestDatabase& database)
    : database_(database), name_("semlock_" + database.name().substr(9)) {
    for (const char* host : kUserHosts) {
        database.exec("CREATE USER '" + name_ + "'@'" + host + "' IDENTIFIED BY '" + kPassword +
                      "'");
        // Reading and updating are granted, but not LOCK TABLES. The account has to exist first,
        // hence the order.
        database.exec("GRANT SELECT, UPDATE ON `" + database.name() + "`.* TO '" + name_ + "'@'" +
                      host + "'");
    }
}

// Accounts belong to the server, not to the database, so dropping the database would leave them
// behind.
UserWithoutLocks::~UserWithoutLocks() {
    for (const char* host : kUserHosts)
        database_.exec("DROP USER IF EXISTS '" + name_ + "'@'" + host + "'");
}

}  // namespace conferez::test
