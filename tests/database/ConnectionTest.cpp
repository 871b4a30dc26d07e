/*
 * Runs the database connection against a real test server and against loopback sockets made to
 * fail: opening and closing, the text of errors, time-outs, and where host, port and socket come
 * from. Most tests follow one path: test::configure fills in the test server's settings, the test
 * then overrides the one under study, opens, and reads the error text or asks the server through a
 * Query. Overrides must therefore come after test::configure and before open. The last tests cut a
 * connection off from a second thread, where the order of steps is settled by polling the server's
 * process list, not by sleeping.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <thread>

#include "DatabaseFixture.h"
#include "database/LockedStep.h"
#include "support/ScopedEnv.h"

namespace conferez::db {
namespace {

using test::TestDatabase;

// Goes round twice, first by the route that test::configure sets and then over TCP, with a new
// connection each time so that no setting of the first round reaches the second.
TEST(ConnectionTest, OpensOnTheDatabaseInTheServersDefaultMode) {
    TestDatabase database;
    for (bool overTcp : {false, true}) {
        Connection connection;
        test::configure(connection, database);
        if (overTcp) {
            connection.setHostName(test::serverAddress().host);
            // The socket is emptied as well as the host set, so that no socket setting is left to
            // compete with the host.
            connection.setSocket("");
        }
        connection.open();
        ASSERT_TRUE(connection.isOpen());
        connection.open();  // already open: nothing happens
        Query q(connection, "ZQuery1");
        q.setSQL("SELECT DATABASE() AS db, @@autocommit AS ac, @@in_transaction AS tx");
        q.open();
        EXPECT_EQ(q.asString("db"), database.name());
        // Opening must leave autocommit on and no transaction begun: code that wants a transaction
        // starts it itself.
        EXPECT_EQ(q.asInteger("ac"), 1);
        EXPECT_EQ(q.asInteger("tx"), 0);
        connection.close();
        EXPECT_FALSE(connection.isOpen());
    }
}

// One wrong setting and the error it must raise. The fields are laid over the settings of the test
// server, so the rest of the connection is right and the error can come from that setting alone.
struct BadSetting {
    const char* what;
    std::string password;
    std::string databaseSuffix;  // appended to the test database's name
    std::string user;            // empty: the test user
    // Just the start is compared, because the server's text goes on with details such as the
    // client's host. "$db" stands for the database name, which is not known until the test runs.
    std::string expectedStart;
};

class ConnectionRefused : public ::testing::TestWithParam<BadSetting> {};

// After a refused opening the connection must behave as one that was never opened, also towards a
// query made on it afterwards.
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
    // For the suffix "_missing", "Unknown database '$db'" becomes the same text with the test
    // database's name and "_missing" between the quotes. The 3 is the length of "$db".
    if (const auto at = expected.find("$db"); at != std::string::npos) {
        expected.replace(at, 3, database.name() + s.databaseSuffix);
    }
    const std::string error = errorOf([&] { connection.open(); });
    EXPECT_EQ(error.substr(0, expected.size()), expected) << error;
    EXPECT_FALSE(connection.isOpen());
    Query q(connection, "ZQuery2");
    q.setSQL("SELECT 1 AS one");
    // The failed opening of the query has no result set, so reading a field then names the query
    // object and the field instead of returning some value.
    EXPECT_EQ(errorOf([&] { q.open(); }), "SQL Error: The connection is not open");
    EXPECT_EQ(errorOf([&] { q.asInteger("one"); }), "ZQuery2: Field 'one' not found");
}

// In the last case the server quotes the user as ' root', which proves that the blank arrived. For
// the database with a blank the wording is left open and just the prefix is required.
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
    // rfind with position 0 can match at the start alone, so this is a test for a prefix. The same
    // form is used throughout the file.
    EXPECT_EQ(error.rfind("SQL Error: Can't connect", 0), 0u) << error;
    EXPECT_FALSE(connection.isOpen());
}

// A fault an operator meets, made on the real server, and what the error says about it: the
// client's own text first, as it stands, then on a line of its own what it means.
struct Fault {
    const char* what;
    // Gets the connection configured but closed, and the database as a second session. It may
    // spoil a setting before opening, or open first and then cause the fault from outside.
    std::function<void(Connection&, TestDatabase&)> make;  // raises the fault's error
    std::string clientText;                                // the start of the first line
    // Empty when the error must have no second line at all.
    std::string meaning;                                   // the start of the second line
};

void PrintTo(const Fault& f, std::ostream* out) {
    *out << f.what;
}

class FaultExplained : public ::testing::TestWithParam<Fault> {};

// Takes the error apart at its first line break: the client's text before it, the Portuguese
// explanation after it, and nothing further.
TEST_P(FaultExplained, AfterTheClientsTextInPortuguese) {
    const Fault& f = GetParam();
    TestDatabase database;
    Connection connection;
    test::configure(connection, database);
    const std::string error = errorOf([&] { f.make(connection, database); });
    // With an empty clientText, as for the killed connection, this still demands the prefix "SQL
    // Error: " but leaves the client's wording open.
    EXPECT_EQ(error.rfind("SQL Error: " + f.clientText, 0), 0u) << error;
    const std::size_t lineEnd = error.find('\n');
    if (f.meaning.empty()) {
        EXPECT_EQ(lineEnd, std::string::npos) << error;
        return;
    }
    // Must be an ASSERT: with npos the additions below would wrap to 0 and compare the first line
    // as if it were the second.
    ASSERT_NE(lineEnd, std::string::npos) << error;
    EXPECT_EQ(error.substr(lineEnd + 1, f.meaning.size()), f.meaning) << error;
    EXPECT_EQ(error.find('\n', lineEnd + 1), std::string::npos) << error;  // one sentence
    EXPECT_EQ(error.back(), '.') << error;
}

// The query ends with this function while the connection stays open, which the case of the killed
// connection needs for its next statements. An error of either opening passes through to the
// caller.
void openSelecting(Connection& connection, const std::string& sql) {
    connection.open();
    Query q(connection, "ZQuery1");
    q.setSQL(sql);
    q.open();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FaultExplained,
    ::testing::Values(
        Fault{"WrongPassword",
              [](Connection& c, TestDatabase&) {
                  c.setPassword("wrong");
                  c.open();
              },
              "Access denied for user", "O servidor recusou o usuário ou a senha: confira"},
        Fault{"UnknownDatabase",
              [](Connection& c, TestDatabase& d) {
                  c.setDatabase(d.name() + "_missing");
                  c.open();
              },
              "Unknown database", "Não há banco de dados com este nome no servidor: confira"},
        Fault{"NoServerOnTheSocket",
              [](Connection& c, TestDatabase&) {
                  c.setHostName("localhost");
                  c.setSocket("/nonexistent/conferez.sock");
                  c.open();
              },
              "Can't connect", "O servidor não respondeu neste endereço: confira"},
        Fault{"ClosedLoopbackPort",
              [](Connection& c, TestDatabase&) {
                  c.setHostName("127.0.0.1");
                  c.setSocket("");
                  // A port on which nothing listens refuses at once, so this case does not wait
                  // for the connect time-out.
                  c.setPort(test::closedLoopbackPort());
                  c.open();
              },
              "Can't connect", "O servidor não respondeu neste endereço: confira"},
        Fault{"MissingTable",
              [](Connection& c, TestDatabase&) { openSelecting(c, "SELECT * FROM nope"); },
              "Table '", "Falta uma tabela no banco de dados: confira"},
        Fault{"MissingColumn",
              [](Connection& c, TestDatabase& d) {
                  // The table must exist, or the server would complain of the table before it
                  // looked at the column.
                  d.exec("CREATE TABLE t (a INT)");
                  openSelecting(c, "SELECT nope FROM t");
              },
              "Unknown column 'nope'", "Falta uma coluna numa tabela do banco de dados: confira"},
        Fault{"ConnectionKilled",
              [](Connection& c, TestDatabase& d) {
                  openSelecting(c, "SELECT 1 AS one");
                  Query id(c, "ZQuery2");
                  id.setSQL("SELECT CONNECTION_ID() AS id");
                  id.open();
                  // The second session does the killing. The connection learns of it with its next
                  // statement, so the error is raised by the last opening and not here.
                  d.exec("KILL CONNECTION " + std::to_string(id.asInteger("id")));
                  id.setSQL("SELECT 2 AS two");
                  id.open();
              },
              "", "A conexão com o servidor caiu no meio da operação: confira"},
        // What the server refuses without a reason of this list keeps its own text alone.
        Fault{"SyntaxError", [](Connection& c, TestDatabase&) { openSelecting(c, "SELEC 1"); },
              "You have an error in your SQL syntax", ""}),
    [](const auto& info) { return info.param.what; });

// A query must notice that its connection is gone and not reach for the destroyed object. It keeps
// taking SQL text, and opening it gives the same error as on a closed connection.
TEST(ConnectionTest, AQueryMayOutliveItsConnection) {
    auto connection = std::make_unique<Connection>();
    TestDatabase database;
    test::configure(*connection, database);
    connection->open();
    Query q(*connection, "ZQuery1");
    q.setSQL("SELECT 1 AS one");
    q.open();
    // Destroys the connection while the query still has its result open; the pointer is there to
    // make this possible before the end of the scope.
    connection.reset();
    EXPECT_FALSE(q.isOpen());
    q.setSQL("SELECT 2 AS two");
    EXPECT_EQ(errorOf([&] { q.open(); }), "SQL Error: The connection is not open");
}

class OpenConnection : public DatabaseTest {};

// Closing the connection closes the three queries with their results, so their fields can no
// longer be read, but each keeps its SQL text.
TEST_F(OpenConnection, ClosesEveryQueryObject) {
    database.exec(
        "INSERT INTO reducoes (numFabricacao, dtMovimento, CRZ, COO) VALUES ('X', '2024-01-02', "
        "1, 10)");
    q1.setSQL("SELECT CRZ FROM reducoes");
    // Fields go by the names of the result, not of the table: the alias makes the COO of 10
    // readable as cancelamentos, and COO is not a field here.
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
    // No setSQL in between: the statement kept from before the closing is sent again and finds the
    // same row.
    q2.open();
    EXPECT_EQ(q2.asInteger("cancelamentos"), 10);
}

// The server takes the text after the semicolon as a syntax error, because the connection does not
// ask for several statements at once. Code that needs two statements must send them one by one.
// The refused text stays in the query.
TEST_F(OpenConnection, OneStatementAtATime) {
    q1.setSQL("SELECT 1 AS a; SELECT 2 AS b");
    const std::string error = errorOf([&] { q1.open(); });
    EXPECT_EQ(error.rfind("SQL Error: You have an error in your SQL syntax", 0), 0u) << error;
    EXPECT_FALSE(q1.isOpen());
    EXPECT_EQ(q1.sql(), "SELECT 1 AS a; SELECT 2 AS b");
}

// An option file of the test's own, removed at the end.
class OptionFile {
  public:
    explicit OptionFile(const std::string& text) {
        // mkstemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal. It also creates the file, which keeps tests running side by side
        // from sharing a name.
        char name[] = "/tmp/conferez-options.XXXXXX";
        const int fd = ::mkstemp(name);
        ::close(fd);
        path_ = name;
        // The stream is a temporary and closes at the end of the statement, so the text is on file
        // before a connection can read it.
        std::ofstream(path_) << text;
    }
    ~OptionFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// A loopback address that takes the connection and never says a word, as a server behind a
// firewall that drops packets does: the kernel completes the handshake, nobody accepts.
class SilentListener {
  public:
    // The socket listens for as long as the object lives, so a test must keep it until the
    // connection attempt is over.
    SilentListener() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        // Zeroed, so the port is 0 and bind lets the kernel choose a free one. getsockname then
        // writes the chosen port back into the same structure.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The order matters and || keeps it: bind before listen, and the port read back last. A
        // failing step skips those after it.
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("silent listener: cannot listen on the loopback");
        // The structure holds the port in network byte order, while setPort takes an ordinary
        // number.
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    unsigned port() const { return port_; }

  private:
    int fd_;
    unsigned port_ = 0;
};

// Names one source for the connect time-out and the seconds it must lead to; the other sources are
// left unset so that they cannot decide.
struct TimeOutCase {
    const char* what;
    std::string optionFile;  // the text of the option file
    unsigned setting;        // a connect time-out set on the connection, 0 for the default
    // Checked twice: against the time measured and against the number in the error text.
    int seconds;             // the time-out that must strike
};

void PrintTo(const TimeOutCase& c, std::ostream* out) {
    *out << c.what;
}

class ConnectTimeOut : public ::testing::TestWithParam<TimeOutCase> {};

// The listener accepts at the TCP level, so the wait is for the server's greeting. The connect
// time-out must cover that too and not just the TCP handshake.
TEST_P(ConnectTimeOut, StrikesWithinItsBoundWithAClearError) {
    const TimeOutCase& c = GetParam();
    const OptionFile file(c.optionFile);
    const SilentListener listener;
    Connection connection;
    connection.setOptionFile(file.path());
    connection.setHostName("127.0.0.1");
    connection.setPort(listener.port());
    connection.setPassword("secret");
    // 0 means that the setter is not called, which leaves the decision to the option file or the
    // default.
    if (c.setting)
        connection.setConnectTimeout(c.setting);
    const auto start = std::chrono::steady_clock::now();
    const std::string error = errorOf([&] { connection.open(); });
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(error.rfind("SQL Error: ", 0), 0u) << error;
    EXPECT_NE(error.find("\nTempo esgotado: o servidor não respondeu em " +
                         std::to_string(c.seconds) + " s; confira"),
              std::string::npos)
        << error;
    // The margins absorb clock and scheduling differences: a time-out of 1 s passes from 0.9 s up
    // to just under 3 s.
    EXPECT_GE(waited, c.seconds - 0.1);
    EXPECT_LT(waited, c.seconds + 2.0);
    EXPECT_FALSE(connection.isOpen());
}

// The two groups use different numbers, 1 and 2, so that each can be told from the other and from
// the default of 10. The last case has to wait those 10 seconds out.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectTimeOut,
    ::testing::Values(TimeOutCase{"FromTheConferezGroup", "[conferez]\nconnect-timeout=1\n", 0, 1},
                      TimeOutCase{"FromTheClientGroup", "[client]\nconnect-timeout=2\n", 0, 2},
                      TimeOutCase{"FromTheSetting", "", 1, 1},
                      TimeOutCase{"TheDefault", "", 0, 10}),
    [](const auto& info) { return info.param.what; });

// The connect time-out is fixed because other tests rely on the 10. The others are held to bounds,
// so they can be tuned within them without a change here.
TEST(ConnectionTest, TheDefaultTimeOutsLetAMonthsReportThrough) {
    Connection connection;
    EXPECT_EQ(connection.connectTimeout(), 10u);
    EXPECT_GE(connection.readTimeout(), 600u);
    EXPECT_GE(connection.writeTimeout(), 600u);
    // Another program's locks are waited for a few seconds, not the server's minute.
    EXPECT_GT(connection.lockWaitTimeout(), 0u);
    EXPECT_LE(connection.lockWaitTimeout(), 10u);
}

// The server is healthy but busy: the statement sleeps for 5 s while the client waits 1 s for
// data. The message names no seconds, unlike the one for connecting.
TEST(ConnectionTest, AReadTimeOutStrikesWithAClearError) {
    TestDatabase database;
    Connection connection;
    test::configure(connection, database);
    connection.setReadTimeout(1);
    connection.open();
    Query q(connection, "ZQuery1");
    q.setSQL("SELECT SLEEP(5) AS s");
    const auto start = std::chrono::steady_clock::now();
    const std::string error = errorOf([&] { q.open(); });
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(error.rfind("SQL Error: ", 0), 0u) << error;
    EXPECT_NE(error.find("\nTempo esgotado: o servidor não respondeu; confira"), std::string::npos)
        << error;
    // Must stay below the 5 s of the sleep, or an error raised after the statement had run its
    // course would pass as well.
    EXPECT_LT(waited, 4.0);
}

// The option file is named by the caller, so its absence is reported and not passed over. No host
// is set, because the opening must fail before a server matters.
TEST(ConnectionTest, AnOptionFileThatCannotBeReadIsAnError) {
    Connection connection;
    connection.setOptionFile("/nonexistent/conferez.cnf");
    EXPECT_EQ(errorOf([&] { connection.open(); }),
              "SQL Error: Não foi possível ler o arquivo de opções '/nonexistent/conferez.cnf'");
    EXPECT_FALSE(connection.isOpen());
}

// A socket in MYSQL_UNIX_PORT is the operator's own choice for "localhost" (the demo relies on it):
// a socket that an option file names for every client does not override it.
TEST(ConnectionTest, TheSocketOfTheEnvironmentWinsOverAnOptionFiles) {
    // Without a socket to put into the variable there is nothing that could win over the option
    // file.
    if (test::serverAddress().socket.empty())
        GTEST_SKIP() << "the test server has no socket";
    TestDatabase database;
    // Leads nowhere on purpose: if the file's socket were used, the opening would fail.
    const OptionFile file("[client]\nsocket=/nonexistent/mysqld.sock\n");
    Connection connection;
    test::configure(connection, database);
    connection.setHostName("localhost");
    connection.setSocket("");
    connection.setOptionFile(file.path());
    const char* before = std::getenv("MYSQL_UNIX_PORT");
    // Copied because setenv may invalidate the pointer that getenv gave. The pointer itself is
    // later tested for null, which tells a variable that was unset from one that was empty.
    const std::string saved = before ? before : "";
    ::setenv("MYSQL_UNIX_PORT", test::serverAddress().socket.c_str(), 1);
    // An EXPECT and not an ASSERT, so that a failure still reaches the lines that restore the
    // variable for later tests.
    EXPECT_NO_THROW(connection.open());
    if (before)
        ::setenv("MYSQL_UNIX_PORT", saved.c_str(), 1);
    else
        ::unsetenv("MYSQL_UNIX_PORT");
    EXPECT_TRUE(connection.isOpen());
}

// The socket the client went through is known whatever named it, and a connection over TCP names
// none: the journal tells two servers of one machine apart by it.
TEST(ConnectionTest, KnowsTheSocketItWentThroughWhateverNamedIt) {
    const test::ServerAddress& a = test::serverAddress();
    if (a.socket.empty() || a.port == 0)
        GTEST_SKIP() << "the test server has no socket or no port";
    TestDatabase database;
    struct Case {
        const char* name;
        // An empty expectedSocket stands for a connection over TCP; the check of the host at the
        // end relies on that too.
        std::string host, socket, environment, optionFile, expectedSocket;
    };
    // Three ways to name the same socket, each with the other two empty. The TCP case gives a
    // setting and a variable as well, and they must not show up as the socket in use.
    const Case cases[] = {
        {"set", "localhost", a.socket, "", "", a.socket},
        {"MYSQL_UNIX_PORT", "localhost", "", a.socket, "", a.socket},
        {"option file", "localhost", "", "", "[client]\nsocket=" + a.socket + "\n", a.socket},
        {"TCP", "127.0.0.1:" + std::to_string(a.port), a.socket, a.socket, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OptionFile file(c.optionFile);
        // Lives for one turn of the loop and must be in place before open, so that the variable of
        // one case does not decide the next.
        const test::ScopedEnv socket(
            "MYSQL_UNIX_PORT", c.environment.empty() ? std::nullopt : std::optional(c.environment));
        Connection connection;
        test::configure(connection, database);
        connection.setHostName(c.host);
        connection.setSocket(c.socket);
        connection.setOptionFile(file.path());
        connection.open();
        EXPECT_EQ(connection.openedSocket(), c.expectedSocket);
        EXPECT_EQ(connection.openedHost(), c.expectedSocket.empty() ? "127.0.0.1" : "localhost");
    }
}

TEST(ConnectionTest, TheOptionFileComesFromTheEnvironment) {
    const char* before = std::getenv("CONFEREZ_OPTION_FILE");
    const std::string saved = before ? before : "";
    ::setenv("CONFEREZ_OPTION_FILE", "/some/where.cnf", 1);
    // The variable is read during construction: it is already restored when optionFile is asked
    // below, and the value must still be there.
    const Connection connection;
    if (before)
        ::setenv("CONFEREZ_OPTION_FILE", saved.c_str(), 1);
    else
        ::unsetenv("CONFEREZ_OPTION_FILE");
    EXPECT_EQ(connection.optionFile(), "/some/where.cnf");
}

// --- the port: after the host name, else the option files', else the client's default ---

struct HostNameCase {
    const char* text;
    // The host without brackets or port. No value for the port means that the text gave none, so
    // another source may supply it.
    HostAndPort expected;
};

void PrintTo(const HostNameCase& c, std::ostream* out) {
    *out << '"' << c.text << '"';
}

class HostNames : public ::testing::TestWithParam<HostNameCase> {};

TEST_P(HostNames, NameTheirPortAfterAColon) {
    EXPECT_EQ(splitHostName(GetParam().text), GetParam().expected);
}

// 1 and 65535 are the ends of the valid range. A bare "::1" is all host, since its colons cannot
// be told from one before a port; brackets make the port possible and are taken off. Blanks are
// kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostNames,
    ::testing::Values(HostNameCase{"servidor", {"servidor", std::nullopt}},
                      HostNameCase{"servidor:3307", {"servidor", 3307u}},
                      HostNameCase{"10.0.0.5:1", {"10.0.0.5", 1u}},
                      HostNameCase{"localhost:65535", {"localhost", 65535u}},
                      HostNameCase{"[::1]:3307", {"::1", 3307u}},
                      HostNameCase{"[fe80::1]", {"fe80::1", std::nullopt}},
                      HostNameCase{"::1", {"::1", std::nullopt}},  // IPv6 without a port
                      HostNameCase{"", {"", std::nullopt}},
                      HostNameCase{" servidor ", {" servidor ", std::nullopt}}));

TEST(ConnectionTest, ABadPortAfterTheHostNameIsAnErrorThatReachesNoServer) {
    // Begins with the quote that closes the host name, so each expected error is the offending
    // text followed by this tail.
    const std::string rule =
        "': a porta depois de ':' deve ser um número de 1 a 65535 (servidor:porta, ou [endereço "
        "IPv6]:porta)";
    struct Case {
        const char* text;
        std::string error;
    };
    // 0 and 65536 lie just outside the range, and "33o6" has a letter among its digits, so a
    // parser that stopped at the first non-digit would wrongly take 33. The last two cases have an
    // error text of their own, because there the brackets are wrong and not the port.
    const Case cases[] = {
        {"servidor:", "SQL Error: Host Name 'servidor:" + rule},
        {"servidor:0", "SQL Error: Host Name 'servidor:0" + rule},
        {"servidor:65536", "SQL Error: Host Name 'servidor:65536" + rule},
        {"servidor:33o6", "SQL Error: Host Name 'servidor:33o6" + rule},
        {"servidor: 3306", "SQL Error: Host Name 'servidor: 3306" + rule},
        {"[::1]:x", "SQL Error: Host Name '[::1]:x" + rule},
        {"[::1",
         "SQL Error: Host Name '[::1': falta o ']' que fecha o endereço IPv6 "
         "([endereço]:porta)"},
        {"[::1]3306",
         "SQL Error: Host Name '[::1]3306': depois de ']' só pode vir ':' e a porta "
         "([endereço]:porta)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Connection connection;
        connection.setHostName(c.text);
        // The setter accepts the text and open raises the error, before any server is needed: the
        // connection has no other settings here.
        EXPECT_EQ(errorOf([&] { connection.open(); }), c.error);
        EXPECT_FALSE(connection.isOpen());
    }
}

// The test server over TCP on its own port, which is not the default: reached when the host name
// gives the port, or when an option file does and nothing else gives one; the port given after
// the host name wins over both.
TEST(ConnectionTest, ThePortComesFromTheHostNameElseTheOptionFiles) {
    const test::ServerAddress& a = test::serverAddress();
    // On the default port a connection that ignored the port given would arrive all the same and
    // prove nothing.
    if (a.port == 0 || a.port == kDefaultPort)
        GTEST_SKIP() << "the test server listens on no port of its own";
    TestDatabase database;
    const std::string port = std::to_string(a.port);
    // Nothing answers there, so a connection that took the wrong source would fail to open.
    const std::string closed = std::to_string(test::closedLoopbackPort());
    struct Case {
        const char* name;
        std::string host, optionFile;
        // 0 stands for no port set. The 1 in the second case is another wrong port, so the host
        // name has to win over the setter as well as over the file.
        unsigned setPort;
    };
    const Case cases[] = {
        {"host:porta", "127.0.0.1:" + port, "", 0},
        {"host:porta wins", "127.0.0.1:" + port, "[client]\nport=" + closed + "\n", 1},
        {"localhost:porta by TCP", "localhost:" + port, "", 0},
        {"the option file's [client]", "127.0.0.1", "[client]\nport=" + port + "\n", 0},
        {"the option file's [conferez]", "127.0.0.1", "[conferez]\nport=" + port + "\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OptionFile file(c.optionFile);
        Connection connection;
        test::configure(connection, database);
        connection.setSocket("");
        connection.setPort(c.setPort);
        connection.setHostName(c.host);
        connection.setOptionFile(file.path());
        connection.open();
        Query q(connection, "ZQuery1");
        q.setSQL("SELECT DATABASE() AS db, @@port AS port");
        q.open();
        EXPECT_EQ(q.asString("db"), database.name());
        // @@port is the server's own word on where it listens, while openedPort is what the
        // connection believes; both must match.
        EXPECT_EQ(q.asString("port"), port);
        EXPECT_EQ(connection.openedPort(), a.port);
    }
}

// --- cut off from another thread (Ctrl+C in a chain's report) ---

// The descriptors the process has open (not the one that lists them).
std::set<int> openDescriptors() {
    // Collected first and tested afterwards: the iterator has a descriptor of its own, which is in
    // the list but closed once the loop ends. F_GETFD then fails for it and it drops out.
    std::set<int> listed;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        listed.insert(std::stoi(entry.path().filename().string()));
    std::set<int> open;
    for (int fd : listed) {
        if (::fcntl(fd, F_GETFD) != -1)
            open.insert(fd);
    }
    return open;
}

// Polls the server (never a clock) until `sql` gives "1".
void waitForServer(TestDatabase& database, const std::string& sql) {
    while (database.queryScalar(sql) != "1") std::this_thread::yield();
}

// What a second session holds, and the statement that waits for it.
struct HeldCase {
    const char* name;
    const char* hold;  // the second session's
    // Run once the interrupted statement has gone from the server, to give up what hold took.
    const char* free;
    const char* wait;  // the connection's, in a transaction
};

void PrintTo(const HeldCase& c, std::ostream* out) {
    *out << c.name;
}

class Interrupt : public ::testing::TestWithParam<HeldCase> {};

// A statement waiting for the server (a lock a second session holds, the lock wait an hour) fails
// as soon as another thread cuts the connection off, and the server stops it too: it waits no
// more, and changed nothing. The owner then closes the connection, and it cannot be opened again
// until the owner resumes it.
TEST_P(Interrupt, CutsOffAStatementWaitingForTheServer) {
    const HeldCase& c = GetParam();
    TestDatabase database(test::Schema::Standard);
    // Gives the row-lock case a row to fight over, and both cases a value that must still be 10 at
    // the end.
    database.run("INSERT INTO itens (idItem, valUn) VALUES (1, 10)");
    database.run(c.hold);
    Connection connection;
    test::configure(connection, database);
    // An hour, so that the statement cannot end by its own time-out during the test: if it ends,
    // interrupt ended it.
    connection.setLockWaitTimeout(3600);
    connection.open();
    Query q(connection, "ZQuery1");
    q.setSQL("SELECT CONNECTION_ID() AS id");
    q.open();
    // Read beforehand, because once the connection waits it cannot be asked, and the second
    // session needs the id to find it in the process list.
    const std::string id = q.asString("id");
    q.close();

    std::string error;
    // The thread that runs the statement is also the one that closes the connection; the main
    // thread does no more than interrupt it. Its error is read after the join, so no lock is
    // needed for the string.
    std::thread owner([&] {
        try {
            // Declared inside the try, so unwinding ends the step before the handler runs and
            // before the connection is closed below.
            const LockedStep step = connection.beginSerializable();
            connection.execute(c.wait);
        } catch (const std::exception& e) {
            error = e.what();
        }
        connection.close();
    });
    std::string quoted;
    // Doubles the single quotes so that the statement can stand inside a SQL literal:
    // GET_LOCK('conferez-cut', 3600) becomes GET_LOCK(''conferez-cut'', 3600).
    for (const char* k = c.wait; *k; ++k)
        quoted += *k == '\'' ? std::string("''") : std::string(1, *k);
    // Gives 1 while the server is running exactly this statement for this connection. Comparing
    // the text too keeps the test from interrupting before the statement has arrived.
    const std::string waiting =
        "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + id + " AND INFO = '" +
        quoted + "'";
    waitForServer(database, waiting);
    EXPECT_TRUE(connection.interrupt());
    owner.join();
    EXPECT_EQ(error.rfind("SQL Error: ", 0), 0u) << error;
    // Must come before the lock is freed. If the statement were still waiting then, it would get
    // the lock, and the UPDATE could go through.
    waitForServer(database, "SELECT (" + waiting + ") = 0");
    database.run(c.free);
    EXPECT_EQ(database.queryScalar("SELECT valUn FROM itens WHERE idItem = 1"), "10.0000");
    EXPECT_FALSE(connection.isOpen());
    EXPECT_FALSE(connection.interrupt()) << "nothing open to cut off";
    // The interruption outlasts the close, so an owner that tries to reconnect by habit is refused
    // until it calls resume.
    EXPECT_THROW(connection.open(), DatabaseError);
    connection.resume();
    connection.open();
    EXPECT_TRUE(connection.isOpen());
}

// Two kinds of waiting: a named lock, which belongs to the session and not to a transaction, and a
// row lock, which the second session's open transaction holds until its ROLLBACK.
INSTANTIATE_TEST_SUITE_P(
    , Interrupt,
    ::testing::Values(HeldCase{"ANamedLock", "DO GET_LOCK('conferez-cut', 0)",
                               "DO RELEASE_LOCK('conferez-cut')",
                               "DO GET_LOCK('conferez-cut', 3600)"},
                      HeldCase{"ARowLock",
                               "START TRANSACTION; SELECT * FROM itens WHERE idItem = 1 FOR UPDATE",
                               "ROLLBACK", "UPDATE itens SET valUn = 11 WHERE idItem = 1"}),
    [](const auto& info) { return std::string(info.param.name); });

// The client library gives up its own descriptor when the server drops the connection, and the
// system hands that number to the next file opened. Cutting the connection off afterwards must
// shut down the connection's own socket, never whatever now holds the number the library had.
TEST(ConnectionTest, InterruptNeverTouchesADescriptorTheClientLibraryGaveUp) {
    TestDatabase database;
    Connection connection;
    test::configure(connection, database);
    connection.setHostName(test::serverAddress().host);
    connection.setSocket("");
    // Three snapshots, before opening, while connected and after the loss, let the test find the
    // library's descriptor without asking the library for it.
    const std::set<int> before = openDescriptors();
    connection.open();
    Query q(connection, "ZQuery1");
    q.setSQL("SELECT CONNECTION_ID() AS id");
    q.open();
    const std::string id = q.asString("id");
    q.close();
    const std::set<int> connected = openDescriptors();

    database.run("KILL " + id);
    // KILL may return before the session has ended. Waiting for it to leave the list makes sure
    // that the next statement meets a dropped connection.
    waitForServer(database,
                  "SELECT COUNT(*) = 0 FROM information_schema.PROCESSLIST WHERE ID = " + id);
    EXPECT_THROW(
        {
            q.setSQL("SELECT 1 AS one");
            q.open();
        },
        DatabaseError);
    // The number the library let go of.
    const std::set<int> now = openDescriptors();
    int released = -1;
    for (int fd : connected) {
        // Opened with the connection and closed since. With 0 to 2 open before, 5 and 6 added by
        // the connection and 6 still open now, the number released is 5.
        if (!before.count(fd) && !now.count(fd))
            released = fd;
    }
    ASSERT_NE(released, -1) << "the client library kept its descriptor";

    // Another file's socket under that number: one end of a pair, the other end to read from.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    int other = pair[1];
    // The kernel hands out the lowest free numbers, so either end may already have the released
    // one. If neither has, dup2 puts the first end there and its old number is closed. In each
    // case other is the opposite end.
    if (pair[1] == released) {
        other = pair[0];
    } else if (pair[0] != released) {
        ASSERT_EQ(::dup2(pair[0], released), released);
        ::close(pair[0]);
    }
    EXPECT_TRUE(connection.interrupt());
    // MSG_NOSIGNAL turns a write to a socket that was shut down into an error return; otherwise
    // SIGPIPE would end the whole test program.
    EXPECT_EQ(::send(released, "x", 1, MSG_NOSIGNAL), 1) << "another file's socket was shut down";
    char got = 0;
    // The byte has to arrive at the opposite end, which shows that the pair works in full after
    // the interruption.
    EXPECT_EQ(::recv(other, &got, 1, 0), 1);
    EXPECT_EQ(got, 'x');
    connection.close();
    ::close(released);
    ::close(other);
}

}  // namespace
}  // namespace conferez::db
