// The query object running a statement that returns no rows.

#include <mysql.h>

#include "database/Query.h"
#include "database/QueryImpl.h"

namespace conferez::db {

using namespace detail;

std::int64_t Query::execSQL() {
    close();
    Impl& d = *impl_;
    if (d.connectionGone)
        throw DatabaseError("SQL Error: The connection is not open");
    MYSQL* m = connection_.handle();
    connection_.finishStreaming();
    if (!d.stmt)
        d.stmt = prepare(m, d.preparedSql);
    MYSQL_STMT* stmt = d.stmt.get();
    if (mysql_stmt_param_count(stmt) != d.placeholders.size())
        throw DatabaseError("SQL Error: The statement's parameters do not match its text");
    ParameterBinds params(d.placeholders.size());
    for (std::size_t i = 0; i < d.placeholders.size(); ++i)
        params.bind(i, d.parameterValues[d.placeholders[i]]);
    params.apply(stmt);
    if (mysql_stmt_execute(stmt))
        raiseStmt(stmt);
    if (mysql_stmt_field_count(stmt) != 0) {
        mysql_stmt_free_result(stmt);
        throw DatabaseError("SQL Error: The statement returns rows");
    }
    // The connection counts matched rows (CLIENT_FOUND_ROWS), not only the changed ones.
    return static_cast<std::int64_t>(mysql_stmt_affected_rows(stmt));
}

}  // namespace conferez::db
