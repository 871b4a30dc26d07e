// The query object running a statement that returns no rows.

#include <mysql.h>

#include "database/Query.h"
#include "database/QueryImpl.h"

namespace conferez::db {

using namespace detail;

std::int64_t Query::execSQL() {
    close();
    prepareWithParameters();
    MYSQL_STMT* stmt = impl_->stmt.get();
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
