// The query object's row editing: the amounts set on the current row and the UPDATE that stores
// them on the row the result read.

#include <mysql.h>

#include "database/Query.h"
#include "database/QueryImpl.h"

namespace conferez::db {

using namespace detail;

namespace {

const char* const kRowNotFound =
    "SQL Error: Row not found: it was changed or deleted by another user; nothing was written";

std::string quoteIdentifier(std::string_view id) {
    std::string q = "`";
    for (char c : id) {
        if (c == '`')
            q += '`';
        q += c;
    }
    q += '`';
    return q;
}

// The primary key columns of a table as the server reports them; empty when it has none.
std::vector<std::string> primaryKeyOf(MYSQL* m, const std::string& database,
                                      const std::string& table) {
    StmtPtr stmt = prepare(m,
                           "SELECT COLUMN_NAME FROM information_schema.KEY_COLUMN_USAGE "
                           "WHERE TABLE_SCHEMA = ? AND TABLE_NAME = ? "
                           "AND CONSTRAINT_NAME = 'PRIMARY' ORDER BY ORDINAL_POSITION");
    ParameterBinds params(2);
    params.bindText(0, database);
    params.bindText(1, table);
    params.apply(stmt.get());
    if (mysql_stmt_execute(stmt.get()))
        raiseStmt(stmt.get());
    ResultGuard guard(stmt.get());
    char buffer[1024];
    unsigned long length = 0;
    my_bool isNull = 0;
    MYSQL_BIND bind{};
    bind.buffer_type = MYSQL_TYPE_STRING;
    bind.buffer = buffer;
    bind.buffer_length = sizeof buffer;
    bind.length = &length;
    bind.is_null = &isNull;
    if (mysql_stmt_bind_result(stmt.get(), &bind))
        raiseStmt(stmt.get());
    std::vector<std::string> columns;
    for (;;) {
        const int rc = mysql_stmt_fetch(stmt.get());
        if (rc == MYSQL_NO_DATA)
            break;
        if (rc != 0 && rc != MYSQL_DATA_TRUNCATED)
            raiseStmt(stmt.get());
        if (!isNull)
            columns.emplace_back(buffer, std::min<std::size_t>(length, sizeof buffer));
    }
    return columns;
}

}  // namespace

void Query::edit() {
    Impl& d = *impl_;
    if (!d.open)
        raiseClosed(name_);
    if (d.row < 0)
        throw DatabaseError(name_ + ": Cannot edit: the result has no row");
    if (d.editing)
        return;
    d.pending.assign(d.columns.size(), std::nullopt);
    d.editing = true;
}

void Query::setCurrency(std::string_view column, Currency amount) {
    Impl& d = *impl_;
    const int index = fieldIndex(column);
    if (!d.editing)
        throw DatabaseError(name_ + ": The row is not in editing");
    const Column& c = d.columns[index];
    // The row shows what the server will hold: a DECIMAL keeps its own scale, an integer column
    // a whole number.
    if (c.kind == ColumnKind::Integer) {
        amount = Currency::fromCount(amountToWhole(amount) * Currency::kScale);
    } else if (c.kind == ColumnKind::Decimal && c.decimals < 4) {
        double rounded = 0;
        const std::string text = amountText(amount, c.decimals);
        parseDouble(text.data(), text.size(), rounded);
        amount = Currency::fromDouble(rounded);
    }
    d.pending[index] = amount;
}

void Query::post() {
    Impl& d = *impl_;
    if (!d.open)
        raiseClosed(name_);
    if (!d.editing)
        return;

    // The edit ends here whatever happens: on a failure the row keeps the values it had.
    std::vector<std::optional<Currency>> pending = std::move(d.pending);
    d.pending.assign(d.columns.size(), std::nullopt);
    d.editing = false;

    // The changed columns, compared with the row as it stands (with earlier stores).
    std::vector<int> changed;
    for (int i = 0; i < static_cast<int>(d.columns.size()); ++i) {
        if (!pending[i])
            continue;
        const bool wasNull = d.columns[i].isNull && !d.overrideOf(i);
        if (wasNull || asCurrency(i) != *pending[i])
            changed.push_back(i);
    }
    if (changed.empty())
        return;

    // Every changed column must come from one and the same instance of one table: in a join,
    // the instance the statement names (its alias) tells two instances of one table apart.
    const Column& first = d.columns[changed.front()];
    for (int i : changed) {
        const Column& c = d.columns[i];
        if (c.orgTable.empty() || c.orgName.empty() || c.orgTable != first.orgTable ||
            c.table != first.table || c.db != first.db) {
            throw DatabaseError(name_ + ": Field '" + c.name + "' cannot be stored");
        }
    }
    const std::string database = first.db.empty() ? connection_.database() : first.db;
    const std::string& table = first.orgTable;

    MYSQL* m = connection_.handle();
    connection_.finishStreaming();

    // The row is identified by the primary key when the result holds all of it, else by every
    // column of the table that the result holds, blobs left out.
    // Only columns of the instance stored into identify the row: the other tables of a join
    // never reach the WHERE.
    const auto ofThatInstance = [&](const Column& c) {
        return c.orgTable == table && c.table == first.table && c.db == first.db;
    };
    auto columnOfTable = [&](std::string_view orgName) -> int {
        for (int i = 0; i < static_cast<int>(d.columns.size()); ++i) {
            const Column& c = d.columns[i];
            if (ofThatInstance(c) && equalsIgnoreCase(c.orgName, orgName))
                return i;
        }
        return -1;
    };
    std::vector<int> identifying;
    auto known = d.primaryKeys.find({database, table});
    if (known == d.primaryKeys.end())
        known = d.primaryKeys.emplace(std::pair{database, table}, primaryKeyOf(m, database, table))
                    .first;
    const std::vector<std::string>& key = known->second;
    for (const std::string& k : key) {
        const int i = columnOfTable(k);
        if (i < 0) {
            identifying.clear();
            break;
        }
        identifying.push_back(i);
    }
    const bool byPrimaryKey = !key.empty() && !identifying.empty();
    if (!byPrimaryKey) {
        identifying.clear();
        for (int i = 0; i < static_cast<int>(d.columns.size()); ++i) {
            const Column& c = d.columns[i];
            if (ofThatInstance(c) && !c.orgName.empty() && !c.isBlob &&
                columnOfTable(c.orgName) == i) {
                identifying.push_back(i);
            }
        }
    }
    if (identifying.empty()) {
        throw DatabaseError("SQL Error: The row cannot be identified; nothing was written");
    }

    // A table of the connection's own database is named without it: the database name is the
    // operator's text, which reaches the server only as a connection setting.
    std::string sql =
        "UPDATE " +
        (database == connection_.database() ? std::string() : quoteIdentifier(database) + ".") +
        quoteIdentifier(table) + " SET ";
    std::size_t parameterCount = changed.size();
    for (int i : identifying) {
        if (d.overrideOf(i) || !d.columns[i].isNull)
            ++parameterCount;
    }
    ParameterBinds params(parameterCount);
    std::size_t p = 0;
    for (std::size_t n = 0; n < changed.size(); ++n) {
        const Column& c = d.columns[changed[n]];
        if (n)
            sql += ", ";
        sql += quoteIdentifier(c.orgName) + " = ?";
        params.bindText(p++, amountText(*pending[changed[n]], -1), MYSQL_TYPE_NEWDECIMAL);
    }
    sql += " WHERE ";
    for (std::size_t n = 0; n < identifying.size(); ++n) {
        const int i = identifying[n];
        const Column& c = d.columns[i];
        if (n)
            sql += " AND ";
        sql += quoteIdentifier(c.orgName);
        if (const auto* o = d.overrideOf(i)) {
            sql += " = ?";
            params.bindText(p++, amountText(**o, -1), MYSQL_TYPE_NEWDECIMAL);
        } else if (c.isNull) {
            sql += " IS NULL";
        } else {
            sql += " = ?";
            switch (c.kind) {
                case ColumnKind::Integer:
                    params.bindInteger(p++, c.integer, c.isUnsigned);
                    break;
                case ColumnKind::Float:
                    params.bindDouble(p++, c.number);
                    break;
                case ColumnKind::Decimal:
                    params.bindText(p++, std::string(c.textView()), MYSQL_TYPE_NEWDECIMAL);
                    break;
                case ColumnKind::Text:
                    params.bindText(p++, std::string(c.textView()));
                    break;
            }
        }
    }
    // One row at most, even where a table without a key holds two equal rows. The whole primary
    // key names one row already: a LIMIT there is needless, and statement-based replication
    // warns of every unordered one.
    if (!byPrimaryKey)
        sql += " LIMIT 1";

    StmtPtr update = prepare(m, sql);
    params.apply(update.get());
    if (mysql_stmt_execute(update.get()))
        raiseStmt(update.get());
    // The connection reports the rows the update matched: none means that another client
    // changed or deleted the row since it was read.
    if (mysql_stmt_affected_rows(update.get()) == 0)
        throw DatabaseError(kRowNotFound);

    auto& rowValues = d.stored[d.row];
    if (rowValues.empty())
        rowValues.assign(d.columns.size(), std::nullopt);
    for (int i : changed) rowValues[i] = pending[i];
}

}  // namespace conferez::db
