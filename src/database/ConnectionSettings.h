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

}  // namespace conferez::db
