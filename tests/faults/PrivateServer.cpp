/*
 * Runs a MariaDB server in a temporary folder through a shell script, and gives tests SQL clients
 * and throwaway databases on it. The script and this code share state through files in that
 * folder: the process id and port are read afresh at each call, so they follow restarts. A
 * ScratchDatabase owns an AdminClient, whose connection does not outlive a server stop, so
 * reconnect() must come after a restart and before further use of admin(). Failures are thrown as
 * std::runtime_error, except in destructors, which swallow them.
 */
#include "PrivateServer.h"

#include <mysql.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "support/TestServer.h"

namespace conferez::faults {

namespace {

// Inside single quotes the shell takes every character literally except the quote itself, which is
// written by closing, escaping and reopening: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// Gives 0 when the file is missing or holds no number; callers must check for that before
// signalling.
pid_t serverPid(const std::string& folder) {
    std::ifstream in(folder + "/mysqld.pid");
    pid_t pid = 0;
    in >> pid;
    return pid;
}

}  // namespace

PrivateServer& PrivateServer::instance() {
    // Built at the first call and destroyed at normal process exit, which stops the server and
    // removes its folder.
    static PrivateServer server("127.0.0.1");
    return server;
}

PrivateServer::PrivateServer(std::string address, int port, const std::vector<std::string>& options)
    : address_(std::move(address)), requestedPort_(port) {
    char folder[] = "/tmp/conferez-faults.XXXXXX";
    if (!::mkdtemp(folder))
        throw std::runtime_error("private server: cannot make a temporary folder");
    folder_ = folder;
    socket_ = folder_ + "/mysqld.sock";
    // Written before start(), because the script's command line carries the folder but not the
    // options.
    if (!options.empty()) {
        std::ofstream file(folder_ + "/mysqld-options");
        for (const std::string& option : options) file << option << "\n";
    }
    start();
}

PrivateServer::~PrivateServer() {
    // stop() throws when the script fails, and an exception must not leave a destructor; the
    // folder is removed either way.
    try {
        stop();
    } catch (...) {
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void PrivateServer::script(const std::string& command) {
    // The settings go before the command as environment assignments for this one run. Port 0
    // leaves CONFEREZ_SERVER_PORT out.
    const std::string line =
        "CONFEREZ_SERVER_ADDRESS=" + shellQuoted(address_) +
        (requestedPort_ ? " CONFEREZ_SERVER_PORT=" + std::to_string(requestedPort_) : "") + " " +
        shellQuoted(std::string(CONFEREZ_SOURCE_DIR) + "/scripts/mariadb-private.sh") + " " +
        command + " " + shellQuoted(folder_) + " >/dev/null";
    if (std::system(line.c_str()) != 0)
        throw std::runtime_error("private server: '" + command + "' failed");
}

// Gives 0 while there is no port file, as after kill().
int PrivateServer::port() const {
    std::ifstream in(folder_ + "/port");
    int port = 0;
    in >> port;
    return port;
}

bool PrivateServer::running() const {
    const pid_t pid = serverPid(folder_);
    // Signal 0 delivers nothing and only tests that the process exists. The pid > 0 test matters,
    // since kill(0, 0) addresses the caller's own process group and would succeed.
    return pid > 0 && ::kill(pid, 0) == 0;
}

void PrivateServer::start() {
    script("start");
}

void PrivateServer::stop() {
    script("stop");
}

void PrivateServer::kill() {
    const pid_t pid = serverPid(folder_);
    // Without the pid check, a missing pid file would send SIGKILL to the test's own process
    // group.
    if (pid <= 0 || ::kill(pid, SIGKILL) != 0)
        throw std::runtime_error("private server: not running");
    // SIGKILL takes effect asynchronously, so this polls until the process is gone, for at most
    // 200 * 25 ms = 5 s.
    for (int i = 0; i < 200 && ::kill(pid, 0) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // A killed server cannot tidy up, and a leftover file would make port() report a dead port.
    std::filesystem::remove(folder_ + "/port");
}

AdminClient::AdminClient(const std::string& socket) : mysql_(mysql_init(nullptr)) {
    std::string path = socket, user = "root", password;
    if (socket.empty()) {
        const test::ServerAddress& a = test::serverAddress();
        path = a.socket;
        user = a.user;
        password = a.password;
    }
    // With host "localhost" the client library uses the Unix socket at path.
    // CLIENT_MULTI_STATEMENTS lets run() send several statements in one text.
    if (!mysql_real_connect(mysql_, "localhost", user.c_str(), password.c_str(), nullptr, 0,
                            path.c_str(), CLIENT_MULTI_STATEMENTS)) {
        // The message lives in the handle, so it is copied before the close. The close is needed
        // here because a throwing constructor never reaches the destructor.
        const std::string error = mysql_error(mysql_);
        mysql_close(mysql_);
        throw std::runtime_error("admin client: " + error);
    }
}

AdminClient::~AdminClient() {
    mysql_close(mysql_);
}

void AdminClient::run(const std::string& sql) {
    if (mysql_real_query(mysql_, sql.data(), sql.size()) != 0)
        throw std::runtime_error("admin client: " + std::string(mysql_error(mysql_)) + "\n" + sql);
    int status = 0;
    // Every result must be fetched before the connection accepts another command.
    // mysql_next_result gives 0 for a further result, -1 at the end and a positive value on error,
    // so a failure in a later statement shows up only here.
    do {
        if (MYSQL_RES* r = mysql_store_result(mysql_))
            mysql_free_result(r);
        status = mysql_next_result(mysql_);
        if (status > 0)
            throw std::runtime_error("admin client: " + std::string(mysql_error(mysql_)));
    } while (status == 0);
}

// Takes one statement that returns a result set; an INSERT, for example, has none and throws.
std::vector<std::vector<std::string>> AdminClient::rows(const std::string& sql) {
    if (mysql_real_query(mysql_, sql.data(), sql.size()) != 0)
        throw std::runtime_error("admin client: " + std::string(mysql_error(mysql_)) + "\n" + sql);
    MYSQL_RES* result = mysql_store_result(mysql_);
    if (!result)
        throw std::runtime_error("admin client: no result from " + sql);
    std::vector<std::vector<std::string>> out;
    const unsigned columns = mysql_num_fields(result);
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        // The lengths belong to the current row, so they are fetched per row; they keep values
        // with NUL bytes whole.
        const unsigned long* lengths = mysql_fetch_lengths(result);
        auto& line = out.emplace_back();
        for (unsigned i = 0; i < columns; ++i)
            line.push_back(row[i] ? std::string(row[i], lengths[i]) : std::string("NULL"));
    }
    mysql_free_result(result);
    return out;
}

std::string AdminClient::scalar(const std::string& sql) {
    const auto r = rows(sql);
    if (r.empty() || r.front().empty())
        throw std::runtime_error("admin client: no row from " + sql);
    return r.front().front();
}

std::string AdminClient::quote(const std::string& text) {
    // At worst each byte is escaped to two, plus a final NUL. For a'b the buffer has 7 bytes and
    // is then cut to the 4 of a\'b.
    std::string escaped(text.size() * 2 + 1, '\0');
    escaped.resize(mysql_real_escape_string(mysql_, escaped.data(), text.data(), text.size()));
    return "'" + escaped + "'";
}

// Lets a test leave this client's own statements out of the server's general log.
unsigned long AdminClient::id() {
    return mysql_thread_id(mysql_);
}

namespace {
// A backtick inside the name is doubled, so a`b becomes `a``b`.
std::string quoteIdentifier(const std::string& name) {
    std::string q = "`";
    for (char c : name) {
        if (c == '`')
            q += '`';
        q += c;
    }
    return q + "`";
}
}  // namespace

ScratchDatabase::ScratchDatabase(const std::string& socket, const std::string& prefix,
                                 const std::string& name)
    : socket_(socket),
      name_(name.empty() ? uniqueName(prefix) : name),
      admin_(std::make_unique<AdminClient>(socket)) {
    std::ifstream in(test::supportDir() + "/schema.sql");
    std::ostringstream schema;
    schema << in.rdbuf();
    // USE must run before the schema, so that its tables land in this database. Dropping first
    // clears a leftover of the same name.
    admin_->run("DROP DATABASE IF EXISTS " + quotedName() + "; CREATE DATABASE " + quotedName() +
                "; USE " + quotedName());
    admin_->run(schema.str());
}

ScratchDatabase::~ScratchDatabase() {
    try {
        // The server may have been restarted since the last use, leaving the old connection dead,
        // so the drop runs on a new one.
        reconnect();
        admin_->run("DROP DATABASE IF EXISTS " + quotedName());
    } catch (...) {
    }
}

void ScratchDatabase::reconnect() {
    admin_.reset();
    admin_ = std::make_unique<AdminClient>(socket_);
    // The selected database belongs to the connection, so each new client has to choose it again.
    admin_->run("USE " + quotedName());
}

std::string ScratchDatabase::quotedName() const {
    return quoteIdentifier(name_);
}

// The process id separates processes and the counter separates calls: "chain" in process 4321
// gives chain4321_1, then chain4321_2.
std::string uniqueName(const std::string& prefix) {
    static std::atomic<int> counter{0};
    return prefix + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

}  // namespace conferez::faults
