#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/ConnectionSettings.h"
#include "database/DatabaseError.h"

typedef struct st_mysql MYSQL;

namespace conferez::db {

class LockedStep;
class Query;

// The server's number for a locking read of a watched snapshot that met a row changed after it.
inline constexpr unsigned kRowChangedSinceSnapshot = 1020;
// The server's number for a wait for another session's lock that ran out (lockWaitTimeout()).
inline constexpr unsigned kLockWaitTimedOut = 1205;
struct UpdateSpec;

// The one connection to the movement database. Owns the client handle; closing it closes
// every query object on it first. Copies are deleted: it is owned by the window.
class Connection {
  public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Settings, held for the next opening and taken exactly as given (not trimmed). The host
    // name may end in a port, as splitHostName() reads it: that port wins over setPort's and is
    // reached over TCP, "localhost" included.
    void setHostName(std::string v) { hostName_ = std::move(v); }
    void setDatabase(std::string v) { database_ = std::move(v); }
    void setUser(std::string v) { user_ = std::move(v); }
    void setPassword(std::string v) { password_ = std::move(v); }
    // 0 (the initial value): none given, so the option files' port, else the client's default
    // (kDefaultPort).
    void setPort(unsigned v) { port_ = v; }
    // A local socket path; empty means the client's default. Not a setting of the window.
    void setSocket(std::string v) { socket_ = std::move(v); }

    // The connection also follows the client library's option files, groups [client] and
    // [conferez]: TLS (ssl-ca, ssl-cert, ssl-key, ssl-verify-server-cert, ...), connect-timeout
    // and whatever else they hold (an init-command included). The settings above, when given,
    // win over the files. The files are the standard ones (/etc/my.cnf, ~/.my.cnf, ...) or,
    // when optionFile is not empty, that one file only (it must exist). The initial option file
    // is the environment's CONFEREZ_OPTION_FILE, empty when unset.
    void setOptionFile(std::string v) { optionFile_ = std::move(v); }
    const std::string& optionFile() const { return optionFile_; }
    // A group of the option file that holds the whole connection (a store of a chain: host, port,
    // database, user, password, TLS, connect-timeout), read instead of [conferez] besides
    // [client]. With a group, the host name, database, user, password, port and socket set above
    // are not used: the file's own are, and the client's defaults where it has none.
    void setOptionGroup(std::string v) { optionGroup_ = std::move(v); }
    const std::string& optionGroup() const { return optionGroup_; }
    // Time-outs in seconds, 0 for none. The connect time-out bounds reaching the server and its
    // greeting (an option file's connect-timeout changes it); the read and write time-outs bound
    // each wait for the server during a statement, and must let a month's report through.
    void setConnectTimeout(unsigned seconds) { connectTimeout_ = seconds; }
    void setReadTimeout(unsigned seconds) { readTimeout_ = seconds; }
    void setWriteTimeout(unsigned seconds) { writeTimeout_ = seconds; }
    unsigned connectTimeout() const { return connectTimeout_; }
    unsigned readTimeout() const { return readTimeout_; }
    unsigned writeTimeout() const { return writeTimeout_; }
    // Seconds a statement waits for a row or table lock that another session holds before the
    // server gives up on it (its error 1205); 0 leaves the server's own wait. It is the session's
    // from limitLockWaits() on.
    void setLockWaitTimeout(unsigned seconds) { lockWaitTimeout_ = seconds; }
    unsigned lockWaitTimeout() const { return lockWaitTimeout_; }

    const std::string& hostName() const { return hostName_; }
    const std::string& database() const { return database_; }
    const std::string& user() const { return user_; }
    // Whether the password set is this one: the password itself is never handed out.
    bool passwordIs(std::string_view candidate) const { return password_ == candidate; }
    unsigned port() const { return port_; }
    // The TCP port the last opening was made to: the host name's, else the one set, else the
    // option files', else the client's default; 0 before a connection was opened.
    unsigned openedPort() const { return openedPort_; }
    // Where the last opening reached the server, as the client library connected: the local
    // socket's path when it went through one, whatever named it (setSocket, MYSQL_UNIX_PORT, an
    // option file's socket=, the client's default), else empty (TCP, to openedHost() and
    // openedPort()). The host it was given, the option files' included. Both empty before a
    // connection was opened.
    const std::string& openedSocket() const { return openedSocket_; }
    const std::string& openedHost() const { return openedHost_; }
    const std::string& socket() const { return socket_; }

    // Connects with the database selected and auto-commit on, whatever the server's default (a
    // store must be committed when the server says so), the server's default isolation, no
    // other statement of our own (an option file's init-command is the files' own). Does nothing
    // when already open. On failure raises "SQL Error: <client text>" ("SQL Error: Cannot connect
    // to SQL server" without one) and stays closed. A time-out that strikes adds a note in
    // Portuguese after the client's text.
    void open();
    // Closes every query object on the connection, then the connection. Does nothing when closed.
    void close();
    bool isOpen() const;
    // Whether the open connection still answers the server (a ping, never a reconnection); false
    // when it is closed.
    bool answers();

    MYSQL* handle();  // the open client handle, for the query objects; raises when closed

    // From another thread: cuts off the statement the open connection waits on, so that it fails
    // at once (the owner then closes the connection as usual), and makes every later open() fail,
    // one still connecting included once it has connected, until resume(). Two ways, for neither
    // reaches every wait alone: the connection's socket is shut down (where the system then wakes
    // a thread waiting on it: Linux; not Windows), and the server is asked, from a short
    // connection of its own on a thread of its own, to stop the connection's statement (KILL
    // QUERY), which ends a wait for the server's locks anywhere and gives back what the statement
    // held. Returns whether a connection was open. Safe beside anything the owner's thread does,
    // close() included: it never touches the client handle, only a descriptor of the socket that
    // the connection keeps for it and closes with the handle, and what it was opened with.
    bool interrupt();
    // After interrupt(), on the owner's thread once what it cut off has ended: closes the
    // connection, and open() connects again.
    void resume();

    // Asks the server to give up a wait for another session's row or table locks after
    // lockWaitTimeout() seconds, once per opening; every step that locks (below) asks it when it
    // begins. A server without these session settings (MySQL 5.0 has neither, 5.1 only the
    // InnoDB one) keeps its own wait. Raises a lost answer; a refusal is let pass.
    void limitLockWaits();

    // Runs one fixed statement that takes no value and returns no rows (BEGIN, COMMIT, ROLLBACK,
    // LOCK TABLES ...: statements that old servers cannot prepare) as plain text. Raises as a
    // statement does, the error's kind telling a refusal from a lost answer.
    void execute(const std::string& sql);

    // A step kept apart from other writers, given back by its destructor unless committed (see
    // LockedStep.h): a transaction at SERIALIZABLE; a transaction that reads one consistent
    // snapshot at REPEATABLE READ and locks nothing; or `statement`, a LOCK TABLES, run as it
    // stands (a fixed text of the caller's, never outside input). Raises as execute() does.
    LockedStep beginSerializable();
    LockedStep beginSnapshot();
    // The snapshot step of beginSnapshot, with the server watching it: a locking read (FOR UPDATE,
    // LOCK IN SHARE MODE) of the step that meets a row another transaction changed, added or
    // deleted after the snapshot was taken fails with kRowChangedSinceSnapshot, and the server
    // then rolls the step back. A locking read that meets none proves that the rows it locked are
    // those the snapshot shows. A row that left what the read selects (deleted, or changed to
    // another key) is passed over where the read goes through an index: count what it reads. None
    // where the server cannot watch (MySQL, MariaDB without innodb_snapshot_isolation).
    std::optional<LockedStep> beginWatchedSnapshot();
    LockedStep lockTables(const std::string& statement);

  private:
    friend class Query;
    friend void storeRow(Connection& connection, const UpdateSpec& store);
    void attach(Query* q);
    void detach(Query* q);
    // A streaming result holds the line to the server until its rows are read; before any other
    // statement the streaming query takes the rest of its rows in, so its walk can go on.
    void finishStreaming();
    void setStreaming(Query* q) { streaming_ = q; }
    bool isStreaming(const Query* q) const { return streaming_ == q; }

    std::string hostName_ = ConnectionSettings().hostName;
    std::string database_ = ConnectionSettings().database;
    std::string user_ = ConnectionSettings().user;
    std::string password_;
    std::string socket_;
    unsigned port_ = 0;
    unsigned openedPort_ = 0;
    std::string openedSocket_;
    std::string openedHost_;
    std::string optionFile_;
    std::string optionGroup_;
    unsigned connectTimeout_ = kDefaultConnectTimeout;
    unsigned readTimeout_ = kDefaultReadTimeout;
    unsigned writeTimeout_ = kDefaultReadTimeout;
    unsigned lockWaitTimeout_ = kDefaultLockWaitTimeout;

    struct Handle;
    std::unique_ptr<Handle> handle_;
    std::vector<Query*> queries_;
    Query* streaming_ = nullptr;
    std::unique_ptr<std::mutex> handleLock_ = std::make_unique<std::mutex>();
    bool interrupted_ = false;  // under handleLock_
};

// The client library in a program that connects from several threads: initialised once before
// any thread starts (initClientLibrary, idempotent), and each thread that connects holds a
// ClientThread for as long as it uses the library.
void initClientLibrary();
class ClientThread {
  public:
    ClientThread();
    ~ClientThread();
    ClientThread(const ClientThread&) = delete;
    ClientThread& operator=(const ClientThread&) = delete;
};

// A host name and the port it names, as the window's Host Name takes them: "servidor",
// "servidor:porta", "[::1]:porta" and "[::1]" (IPv6 in brackets), or an IPv6 address without
// brackets ("::1", "fe80::1"), which names no port. The text goes on as it stands otherwise
// (blanks kept; an empty text an empty host). Raises DatabaseError, in Portuguese, for a port that
// is not a number from 1 to 65535 and for a '[' without its ']'.
struct HostAndPort {
    std::string host;
    std::optional<unsigned> port;
    friend bool operator==(const HostAndPort&, const HostAndPort&) = default;
};
HostAndPort splitHostName(const std::string& text);

// The text of a client error: "SQL Error: " and the client's text, then, on a line of its own, a
// sentence in Portuguese saying what the common faults mean and what to check (a time-out that
// struck, a server not reachable, a login or database refused, TLS refused, a table or column
// missing). waitedSeconds: how long the call waited,
// when known; systemErrno: errno right after the failed call, which tells a read time-out (the
// client's text does not); waitedTheLimit: the call waited as long as its time-out allows, which
// makes a network error a time-out where the client names no system error (Windows).
// Whether a client error number means that the answer to a statement sent was lost (the line,
// the server or a time-out), rather than the server's refusal.
DatabaseError::Kind clientErrorKind(unsigned clientErrno);

std::string clientErrorText(unsigned clientErrno, const std::string& text, long waitedSeconds = -1,
                            int systemErrno = 0, bool waitedTheLimit = false);

}  // namespace conferez::db
