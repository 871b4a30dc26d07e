#include "database/UpdateStatement.h"

namespace conferez::db {

std::string quoteIdentifier(const std::string& id) {
    std::string q = "`";
    for (char c : id) {
        if (c == '`')
            q += '`';
        q += c;
    }
    q += '`';
    return q;
}

UpdateStatement buildUpdate(const UpdateSpec& spec) {
    UpdateStatement out;
    std::string& sql = out.sql;
    sql = "UPDATE " +
          (spec.database.empty() ? std::string() : quoteIdentifier(spec.database) + ".") +
          quoteIdentifier(spec.table) + " SET ";
    for (std::size_t n = 0; n < spec.changes.size(); ++n) {
        sql += (n ? ", " : "") + quoteIdentifier(spec.changes[n].column) + " = ?";
        out.values.push_back(BoundValue::decimal(spec.changes[n].newValue));
    }
    sql += " WHERE ";
    bool first = true;
    const auto separate = [&] {
        if (!first)
            sql += " AND ";
        first = false;
    };
    for (const auto& [column, value] : spec.identity) {
        separate();
        sql += quoteIdentifier(column);
        if (value.kind == BoundValue::Kind::Null) {
            sql += " IS NULL";
        } else {
            sql += " = ?";
            out.values.push_back(value);
        }
    }
    for (const UpdateSpec::Change& c : spec.changes) {
        separate();
        sql += quoteIdentifier(c.column) + " <=> ?";
        out.values.push_back(c.read);
    }
    // One row at most, even where a table without a key holds two equal rows. The whole primary
    // key names one row already: a LIMIT there is needless, and statement-based replication
    // warns of every unordered one.
    if (!spec.byPrimaryKey)
        sql += " LIMIT 1";
    return out;
}

}  // namespace conferez::db
