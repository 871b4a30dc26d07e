#pragma once

#include <stdexcept>
#include <string>

namespace conferez::db {

// An error of the data layer. what() is exactly the text the operator sees, e.g.
// "SQL Error: Access denied for user ..." or "ZQuery2: Field 'cancelamentos' not found".
// code() is the client's or server's error number when there is one, else 0.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const std::string& message, unsigned code = 0)
        : std::runtime_error(message), code_(code) {}
    unsigned code() const { return code_; }

private:
    unsigned code_;
};

}  // namespace conferez::db
