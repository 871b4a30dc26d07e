#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace conferez::db {

// A statement with its ":name" parameters replaced by "?", and the names in the order of the
// placeholders (a name that occurs twice is listed twice).
struct ParsedStatement {
    std::string sql;
    std::vector<std::string> parameters;
};

// Finds ":name" (a letter, digit or "_" after the colon) outside quoted literals ('...', "...",
// `...`, with backslash and doubled-quote escapes) and comments (-- , #, /* */). "::" stays as
// written, so a colon that must reach the server can be doubled.
ParsedStatement parseParameters(std::string_view sql);

}  // namespace conferez::db
