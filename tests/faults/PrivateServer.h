#pragma once

#include <memory>
#include <string>
#include <vector>

#include "database/Connection.h"

typedef struct st_mysql MYSQL;

namespace conferez::faults {

// A MariaDB server of the fault tests' own (scripts/mariadb-private.sh in a temporary folder),
// which they may stop, kill and start again; never the suite's shared server. Its socket path
// stays the same across restarts, so a connection set to it reconnects after a restart.
class PrivateServer {
  public:
    // The one server of this test process, started at the first call.
    static PrivateServer& instance();
    // A server of the caller's own, listening on a loopback address, on `port` (0: a free one),
    // started with `options` besides (e.g. "--skip-networking": reached by its socket only).
    explicit PrivateServer(std::string address, int port = 0,
                           const std::vector<std::string>& options = {});
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    const std::string& socket() const { return socket_; }
    const std::string& address() const { return address_; }
    int port() const;
    bool running() const;
    void start();
    void stop();  // the normal shutdown
    void kill();  // SIGKILL, as a crash or a power cut would stop it

  private:
    void script(const std::string& command);
    std::string address_;
    int requestedPort_ = 0;
    std::string folder_;
    std::string socket_;
};

// A second client of a server, for fixtures and for looking at what the server saw: the
// statements it runs are fixture texts, never the program's. A null column reads as "NULL".
class AdminClient {
  public:
    // root on the private server, or (with socket empty) on the suite's shared server.
    explicit AdminClient(const std::string& socket);
    ~AdminClient();
    AdminClient(const AdminClient&) = delete;
    AdminClient& operator=(const AdminClient&) = delete;

    void run(const std::string& sql);  // one or more statements separated by ";"
    std::vector<std::vector<std::string>> rows(const std::string& sql);
    std::string scalar(const std::string& sql);
    std::string quote(const std::string& text);  // an SQL string literal of any bytes
    unsigned long id();                          // this client's connection id

  private:
    MYSQL* mysql_;
};

// A database of its own with the four tables (tests/support/schema.sql), and a client of its
// own that uses it; dropped at the end, when the server is up again by then.
class ScratchDatabase {
  public:
    // socket: of the private server, or empty for the suite's shared server. With `name` given,
    // the database has that name and not one made from the prefix.
    ScratchDatabase(const std::string& socket, const std::string& prefix,
                    const std::string& name = "");
    ~ScratchDatabase();
    const std::string& name() const { return name_; }
    std::string quotedName() const;
    AdminClient& admin() { return *admin_; }
    void reconnect();  // after the server was restarted

  private:
    std::string socket_;
    std::string name_;
    std::unique_ptr<AdminClient> admin_;
};

// A name that no other test process uses at the same time.
std::string uniqueName(const std::string& prefix);

}  // namespace conferez::faults
