#pragma once

#include <stdexcept>
#include <string>

namespace conferez::db {

// An error of the data layer. what() is exactly the text the operator sees, e.g.
// "SQL Error: Access denied for user ..." or "ZQuery2: Field 'cancelamentos' not found".
class DatabaseError : public std::runtime_error {
  public:
    // What the server made of the statement that raised it, for a caller that must record it:
    // Refused, the server answered with an error and did nothing; AnswerLost, no answer came (a
    // time-out, the line or the server gone), so the server may still have done it; Conflict, a
    // store found its row no longer holding the value read, and wrote nothing.
    enum class Kind { Refused, AnswerLost, Conflict };

    explicit DatabaseError(const std::string& message, Kind kind = Kind::Refused, unsigned code = 0)
        : std::runtime_error(message), kind_(kind), code_(code) {}

    Kind kind() const { return kind_; }
    unsigned code() const { return code_; }  // the server's or client's error number, 0 if none

  private:
    Kind kind_;
    unsigned code_;
};

}  // namespace conferez::db
