#pragma once

#include <stdexcept>
#include <string>

namespace conferez::db {

// An error of the data layer. what() is exactly the text the operator sees, e.g.
// "SQL Error: Access denied for user ..." or "ZQuery2: Field 'cancelamentos' not found".
class DatabaseError : public std::runtime_error {
  public:
    explicit DatabaseError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace conferez::db
