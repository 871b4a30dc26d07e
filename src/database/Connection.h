#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database/DatabaseError.h"

typedef struct st_mysql MYSQL;

namespace conferez::db {

class Query;

// The one connection to the movement database. Owns the client handle; closing it closes
// every query object on it first. Copies are deleted: it is owned by the window.
class Connection {
  public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Settings, held for the next opening and taken exactly as given (not trimmed).
    void setHostName(std::string v) { hostName_ = std::move(v); }
    void setDatabase(std::string v) { database_ = std::move(v); }
    void setUser(std::string v) { user_ = std::move(v); }
    void setPassword(std::string v) { password_ = std::move(v); }
    void setPort(unsigned v) { port_ = v; }
    // A local socket path; empty means the client's default. Not a setting of the window.
    void setSocket(std::string v) { socket_ = std::move(v); }

    const std::string& hostName() const { return hostName_; }
    const std::string& database() const { return database_; }
    const std::string& user() const { return user_; }
    // Whether the password set is this one: the password itself is never handed out.
    bool passwordIs(std::string_view candidate) const { return password_ == candidate; }
    unsigned port() const { return port_; }
    const std::string& socket() const { return socket_; }

    // Connects with the database selected, the server's default auto-commit and isolation,
    // no statement of our own. Does nothing when already open. On failure raises
    // "SQL Error: <client text>" ("SQL Error: Cannot connect to SQL server" without one) and
    // stays closed.
    void open();
    // Closes every query object on the connection, then the connection. Does nothing when closed.
    void close();
    bool isOpen() const;

    MYSQL* handle();  // the open client handle, for the query objects; raises when closed

  private:
    friend class Query;
    void attach(Query* q);
    void detach(Query* q);
    // A streaming result holds the line to the server until its rows are read; before any other
    // statement the streaming query takes the rest of its rows in, so its walk can go on.
    void finishStreaming();
    void setStreaming(Query* q) { streaming_ = q; }
    bool isStreaming(const Query* q) const { return streaming_ == q; }

    std::string hostName_ = "localhost";
    std::string database_ = "quorel_s";
    std::string user_ = "root";
    std::string password_;
    std::string socket_;
    unsigned port_ = 3306;

    struct Handle;
    std::unique_ptr<Handle> handle_;
    std::vector<Query*> queries_;
    Query* streaming_ = nullptr;
};

}  // namespace conferez::db
