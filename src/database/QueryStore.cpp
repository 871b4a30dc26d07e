// The query object's row editing: the amounts set on the current row and the UPDATE that stores
// them on the row the result read.

#include <mysql.h>

#include <algorithm>

#include "database/Query.h"
#include "database/QueryImpl.h"
#include "database/UpdateStatement.h"

namespace conferez::db {

using namespace detail;

namespace {

const char* const kRowNotFound =
    "SQL Error: Row not found: it was changed or deleted by another user; nothing was written";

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

namespace {

// The columns whose value in editing differs from the row as it stands (with earlier stores).
std::vector<int> changedColumns(const Query& q, const Query::Impl& d,
                                const std::vector<std::optional<Currency>>& pending) {
    std::vector<int> changed;
    for (int i = 0; i < static_cast<int>(d.columns.size()); ++i) {
        if (!pending[i])
            continue;
        const bool wasNull = d.columns[i].isNull && !d.overrideOf(i);
        if (wasNull || q.asCurrency(i) != *pending[i])
            changed.push_back(i);
    }
    return changed;
}

// The value a column of the current row holds as it stands (an earlier store's value where the
// row took one), as it is bound to name it.
BoundValue boundValueOf(const Query::Impl& d, int i) {
    const Column& c = d.columns[i];
    if (const auto* o = d.overrideOf(i)) {
        // A FLOAT holds the single-precision number nearest the amount, which no decimal equals:
        // the row is named by the double the column holds.
        if (c.kind == ColumnKind::Float)
            return BoundValue::dbl(heldDouble(c, **o));
        return BoundValue::decimal(amountText(**o, -1));
    }
    if (c.isNull)
        return BoundValue::null();
    switch (c.kind) {
        case ColumnKind::Integer:
            return BoundValue::whole(c.integer, c.isUnsigned);
        case ColumnKind::Float:
            return BoundValue::dbl(c.number);
        case ColumnKind::Decimal:
            return BoundValue::decimal(std::string(c.textView()));
        case ColumnKind::Text:
            break;
    }
    return BoundValue::string(std::string(c.textView()));
}

}  // namespace

BoundValue Query::boundValue(int index) const {
    const Impl& d = *impl_;
    columnAt(name_, d.columns, d.open, index);  // raises for a closed result or no such column
    if (d.row < 0)
        return BoundValue::null();
    return boundValueOf(d, index);
}

namespace {

struct Identity {
    std::vector<int> columns;
    bool byPrimaryKey = false;
};

// The columns that name the stored row: the primary key when the result holds all of it, else
// every column of the table's instance that the result holds, blobs left out. Only columns of
// that instance count: the other tables of a join never reach the WHERE.
Identity identifyingColumns(const Query::Impl& d, const Column& first,
                            const std::vector<std::string>& key) {
    const auto ofThatInstance = [&](const Column& c) {
        return c.orgTable == first.orgTable && c.table == first.table && c.db == first.db;
    };
    const auto columnOfTable = [&](std::string_view orgName) -> int {
        for (int i = 0; i < static_cast<int>(d.columns.size()); ++i) {
            const Column& c = d.columns[i];
            if (ofThatInstance(c) && equalsIgnoreCase(c.orgName, orgName))
                return i;
        }
        return -1;
    };
    Identity identity;
    for (const std::string& k : key) {
        const int i = columnOfTable(k);
        if (i < 0) {
            identity.columns.clear();
            break;
        }
        identity.columns.push_back(i);
    }
    identity.byPrimaryKey = !key.empty() && !identity.columns.empty();
    if (!identity.byPrimaryKey) {
        identity.columns.clear();
        for (int i = 0; i < static_cast<int>(d.columns.size()); ++i) {
            const Column& c = d.columns[i];
            if (ofThatInstance(c) && !c.orgName.empty() && !c.isBlob &&
                columnOfTable(c.orgName) == i) {
                identity.columns.push_back(i);
            }
        }
    }
    return identity;
}

void bindAll(ParameterBinds& params, const std::vector<BoundValue>& values) {
    for (std::size_t p = 0; p < values.size(); ++p) {
        const BoundValue& v = values[p];
        switch (v.kind) {
            case BoundValue::Kind::Null:
                params.bindNull(p);
                break;
            case BoundValue::Kind::Integer:
                params.bindInteger(p, v.integer, v.isUnsigned);
                break;
            case BoundValue::Kind::Double:
                params.bindDouble(p, v.number);
                break;
            case BoundValue::Kind::Decimal:
                params.bindText(p, v.text, MYSQL_TYPE_NEWDECIMAL);
                break;
            case BoundValue::Kind::Text:
                params.bindText(p, v.text);
                break;
        }
    }
}

}  // namespace

// The UPDATE that stores the edit, and the columns it changes (with their new values); none when
// the edit changes nothing. The edit ends here whatever happens: on a failure the row keeps the
// values it had.
struct Query::StagedStore {
    UpdateSpec spec;
    std::vector<int> changed;
    std::vector<std::optional<Currency>> pending;
};

std::optional<Query::StagedStore> Query::stage() {
    Impl& d = *impl_;
    if (!d.open)
        raiseClosed(name_);
    if (!d.editing)
        return std::nullopt;

    StagedStore staged;
    staged.pending = std::move(d.pending);
    d.pending.assign(d.columns.size(), std::nullopt);
    d.editing = false;

    staged.changed = changedColumns(*this, d, staged.pending);
    const std::vector<int>& changed = staged.changed;
    if (changed.empty())
        return std::nullopt;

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

    auto known = d.primaryKeys.find({database, table});
    if (known == d.primaryKeys.end())
        known = d.primaryKeys.emplace(std::pair{database, table}, primaryKeyOf(m, database, table))
                    .first;
    const Identity identity = identifyingColumns(d, first, known->second);
    if (identity.columns.empty())
        throw DatabaseError("SQL Error: The row cannot be identified; nothing was written");

    // A table of the connection's own database is named without it: the database name is the
    // operator's text, which reaches the server only as a connection setting.
    UpdateSpec& spec = staged.spec;
    spec.database = database == connection_.database() ? std::string() : database;
    spec.table = table;
    spec.byPrimaryKey = identity.byPrimaryKey;
    for (int i : changed) {
        spec.changes.push_back(
            {d.columns[i].orgName, amountText(*staged.pending[i], -1), boundValueOf(d, i)});
    }
    for (int i : identity.columns) {
        // A changed column is named by the value read among the changes.
        if (std::find(changed.begin(), changed.end(), i) == changed.end())
            spec.identity.emplace_back(d.columns[i].orgName, boundValueOf(d, i));
    }
    return staged;
}

void Query::markStored(const StagedStore& staged) {
    Impl& d = *impl_;
    auto& rowValues = d.stored[d.row];
    if (rowValues.empty())
        rowValues.assign(d.columns.size(), std::nullopt);
    for (int i : staged.changed) rowValues[i] = staged.pending[i];
}

void Query::post() {
    const std::optional<StagedStore> staged = stage();
    if (!staged)
        return;
    storeRow(connection_, staged->spec);
    markStored(*staged);
}

std::optional<UpdateSpec> Query::stageStore() {
    std::optional<StagedStore> staged = stage();
    if (!staged)
        return std::nullopt;
    markStored(*staged);
    return std::move(staged->spec);
}

void storeRow(Connection& connection, const UpdateSpec& store) {
    MYSQL* m = connection.handle();
    connection.finishStreaming();
    const UpdateStatement statement = buildUpdate(store);
    StmtPtr update = prepare(m, statement.sql);
    ParameterBinds params(statement.values.size());
    bindAll(params, statement.values);
    params.apply(update.get());
    if (mysql_stmt_execute(update.get()))
        raiseStmt(update.get());
    // The connection reports the rows the update matched: none means that another client
    // changed or deleted the row, or the value stored, since it was read.
    if (mysql_stmt_affected_rows(update.get()) == 0)
        throw DatabaseError(kRowNotFound, DatabaseError::Kind::Conflict);
}

}  // namespace conferez::db
