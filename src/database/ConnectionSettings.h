#pragma once

#include <string>

namespace conferez::db {

// The settings the operator gives a connection on the window, with the values every front end
// starts from.
struct ConnectionSettings {
    std::string hostName = "localhost";
    std::string user = "root";
    std::string password;
    std::string database = "quorel_s";
    friend bool operator==(const ConnectionSettings&, const ConnectionSettings&) = default;
};

// The port of a connection that is given none, and the server's own default.
inline constexpr unsigned kDefaultPort = 3306;
// Seconds to wait for the server to answer at connection, and on one read or write of a statement
// (enough for a month's report).
inline constexpr unsigned kDefaultConnectTimeout = 10;
inline constexpr unsigned kDefaultReadTimeout = 600;
// Seconds a step that locks waits for the locks another program holds on the same rows or tables
// (a till writing its sales, another correction) before it gives up with the server's lock-wait
// error: the operator is told, and a month goes on with its next day.
inline constexpr unsigned kDefaultLockWaitTimeout = 5;

}  // namespace conferez::db
