#pragma once

#include <string>
#include <vector>

namespace conferez::db {

// A value bound to one placeholder of a statement, as it travels to the server.
struct BoundValue {
    enum class Kind { Null, Integer, Double, Decimal, Text };
    Kind kind = Kind::Null;
    long long integer = 0;
    bool isUnsigned = false;
    double number = 0;
    std::string text;  // a Decimal's digits with a point, or a Text

    static BoundValue null() { return {}; }
    static BoundValue whole(long long v, bool isUnsigned = false) {
        return {Kind::Integer, v, isUnsigned, 0, {}};
    }
    static BoundValue dbl(double v) { return {Kind::Double, 0, false, v, {}}; }
    static BoundValue decimal(std::string v) { return {Kind::Decimal, 0, false, 0, std::move(v)}; }
    static BoundValue string(std::string v) { return {Kind::Text, 0, false, 0, std::move(v)}; }

    friend bool operator==(const BoundValue&, const BoundValue&) = default;
};

// What one row store changes and how it names the row.
struct UpdateSpec {
    std::string database;  // empty: the connection's own database, left unnamed
    std::string table;
    struct Change {
        std::string column;
        std::string newValue;  // a decimal text with a point
        BoundValue read;       // the value the row held when it was read (or last stored)
    };
    std::vector<Change> changes;
    // The identifying columns besides the changed ones, with their values as read; a null is
    // tested with IS NULL.
    std::vector<std::pair<std::string, BoundValue>> identity;
    bool byPrimaryKey = true;  // else one row at most: LIMIT 1
};

struct UpdateStatement {
    std::string sql;
    std::vector<BoundValue> values;  // one per placeholder, in order
};

// The UPDATE of one row: every changed column set to its new value, the row named by its
// identity, and every changed column also required to hold the value read (`<=>`, so that a null
// read is matched too): a row changed underneath matches nothing, and nothing is overwritten.
UpdateStatement buildUpdate(const UpdateSpec& spec);

// An identifier in backquotes, a backquote doubled.
std::string quoteIdentifier(const std::string& id);

}  // namespace conferez::db
