// The query object's statement: its text and named parameters, the prepared handle, and the values
// bound to it.

#include <mysql.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "database/Connection.h"
#include "database/Query.h"
#include "database/QueryImpl.h"
#include "database/SqlParameters.h"

namespace conferez::db {

// Holds the statement's text, its named parameters and the prepared handle, and turns client
// errors into DatabaseError. setSQL() parses the text into placeholders and distinct names and
// clears their values, so setParam() must come after it. open() and execSQL() then call
// prepareWithParameters(), which prepares the handle if there is none and binds the current
// values. Names are compared without regard to case, here and in the column lookup.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

namespace detail {

DatabaseError stmtError(MYSQL_STMT* stmt) {
    // errno is saved first because the calls that follow may change it.
    const int systemErrno = errno;
    const char* text = mysql_stmt_error(stmt);
    unsigned number = mysql_stmt_errno(stmt);
    // A line to the server lost while rows stream in is reported on the connection only.
    if (number == 0 && (!text || !*text) && stmt->mysql) {
        text = mysql_error(stmt->mysql);
        number = mysql_errno(stmt->mysql);
    }
    return DatabaseError(clientErrorText(number, text ? text : "", -1, systemErrno),
                         clientErrorKind(number), number);
}

void raiseStmt(MYSQL_STMT* stmt) {
    throw stmtError(stmt);
}

namespace {
// For failures that leave no statement handle to ask, such as mysql_stmt_init returning null.
[[noreturn]] void raiseClient(MYSQL* m) {
    const int systemErrno = errno;
    const unsigned number = mysql_errno(m);
    throw DatabaseError(clientErrorText(number, mysql_error(m), -1, systemErrno),
                        clientErrorKind(number), number);
}
}  // namespace

std::string amountText(Currency amount, int decimals) {
    std::int64_t count = amount.count();
    const bool negative = count < 0;
    // Negating in unsigned arithmetic keeps the smallest 64-bit count valid, whose positive value
    // does not fit the signed type.
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(count) : count;
    int digits = 4;
    if (decimals >= 0 && decimals < 4) {
        std::uint64_t divisor = 1;
        for (int i = decimals; i < 4; ++i) divisor *= 10;
        // Half the divisor is added to the bare magnitude, so halves move away from zero for both
        // signs. With two decimals the divisor is 100: a count of 12345 gives 123 and the text
        // "1.23", and 12350 gives 124 and "1.24".
        magnitude = (magnitude + divisor / 2) / divisor;
        digits = decimals;
    }
    std::uint64_t scale = 1;
    for (int i = 0; i < digits; ++i) scale *= 10;
    std::string whole = std::to_string(magnitude / scale);
    std::string fraction = std::to_string(magnitude % scale);
    fraction.insert(0, static_cast<std::size_t>(digits) - fraction.size(), '0');
    if (decimals < 0) {
        while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    } else if (decimals > 4) {
        // The amount itself has only four decimals, so the rest are zeros: 2.5 with six decimals
        // becomes "2.500000".
        fraction.append(static_cast<std::size_t>(decimals - 4), '0');
    }
    // The sign is decided after rounding, so a count of -4 with two decimals gives "0.00" and not
    // "-0.00".
    std::string text = negative && (magnitude != 0) ? "-" : "";
    text += whole;
    if (!fraction.empty())
        text += "." + fraction;
    return text;
}

void ParameterBinds::bind(std::size_t i, const Variant& v) {
    switch (v.kind()) {
        case Variant::Kind::Null:
            return bindNull(i);
        case Variant::Kind::Integer:
            return bindInteger(i, v.integer());
        case Variant::Kind::Double:
            return bindDouble(i, v.dbl());
        case Variant::Kind::Currency:
            // Sent as decimal text instead of a double, so the amount reaches the server without
            // binary rounding.
            return bindText(i, amountText(v.currency(), -1), MYSQL_TYPE_NEWDECIMAL);
        case Variant::Kind::Text:
            return bindText(i, v.text());
    }
}

void ParameterBinds::apply(MYSQL_STMT* stmt) {
    // The lengths must point at stable storage; the texts do not move after binding.
    for (std::size_t i = 0; i < binds_.size(); ++i) {
        if (binds_[i].buffer_type == MYSQL_TYPE_STRING ||
            binds_[i].buffer_type == MYSQL_TYPE_NEWDECIMAL) {
            binds_[i].length = &binds_[i].buffer_length;
        }
    }
    if (!binds_.empty() && mysql_stmt_bind_param(stmt, binds_.data()))
        raiseStmt(stmt);
}

// On failure the owner closes the handle while the exception leaves, after the error has been read
// from it.
StmtPtr prepare(MYSQL* m, const std::string& sql) {
    StmtPtr stmt(mysql_stmt_init(m));
    if (!stmt)
        raiseClient(m);
    if (mysql_stmt_prepare(stmt.get(), sql.data(), sql.size()))
        raiseStmt(stmt.get());
    return stmt;
}

}  // namespace detail

using namespace detail;

Query::Query(Connection& connection, std::string name)
    : connection_(connection), name_(std::move(name)), impl_(std::make_unique<Impl>()) {
    connection_.attach(this);
}

// The statement is closed while the connection can still be used, and only then does the query
// detach. Both steps leave a connection that is already gone alone.
Query::~Query() {
    closeFromConnection();
    if (!impl_->connectionGone)
        connection_.detach(this);
}

void Query::setSQL(std::string sql) {
    close();
    // The handle was prepared for the old text; dropping it makes the next run prepare the new
    // one.
    impl_->stmt.reset();
    ParsedStatement parsed = parseParameters(sql);
    impl_->sql = std::move(sql);
    impl_->preparedSql = std::move(parsed.sql);
    impl_->parameterNames.clear();
    impl_->placeholders.clear();
    for (const std::string& p : parsed.parameters) {
        const auto it = std::find_if(impl_->parameterNames.begin(), impl_->parameterNames.end(),
                                     [&](const std::string& n) { return equalsIgnoreCase(n, p); });
        // For a name not seen before, the distance to the end is the index it gets from the
        // push_back below. Parameters a, b, A give the names a, b and the placeholders 0, 1, 0.
        impl_->placeholders.push_back(it - impl_->parameterNames.begin());
        if (it == impl_->parameterNames.end())
            impl_->parameterNames.push_back(p);
    }
    impl_->parameterValues.assign(impl_->parameterNames.size(), Variant());
}

const std::string& Query::sql() const {
    return impl_->sql;
}

// One value serves every placeholder of that name. It is bound at the next run, so a result
// already open does not change.
void Query::setParam(std::string_view name, Variant value) {
    for (std::size_t i = 0; i < impl_->parameterNames.size(); ++i) {
        if (equalsIgnoreCase(impl_->parameterNames[i], name)) {
            impl_->parameterValues[i] = std::move(value);
            return;
        }
    }
    throw DatabaseError(name_ + ": Parameter '" + std::string(name) + "' not found");
}

// Read by the next open(); a result already open keeps the mode it was opened with.
void Query::setForwardOnly(bool on) {
    impl_->forwardOnly = on;
}

void Query::prepareWithParameters() {
    Impl& d = *impl_;
    if (d.connectionGone)
        throw DatabaseError("SQL Error: The connection is not open");
    MYSQL* m = connection_.handle();
    // The client protocol takes no new command while rows of another result are still waiting on
    // the connection, so they are dealt with before preparing or executing.
    connection_.finishStreaming();
    if (!d.stmt)
        d.stmt = prepare(m, d.preparedSql);
    MYSQL_STMT* stmt = d.stmt.get();
    // mysql_stmt_bind_param reads as many binds as the statement has parameters, so a smaller
    // array would be read past its end.
    if (mysql_stmt_param_count(stmt) != d.placeholders.size())
        throw DatabaseError("SQL Error: The statement's parameters do not match its text");
    // The binds live in the Impl because the client library reads the values only at execution,
    // after this method has returned. emplace discards those of the previous run.
    ParameterBinds& params = d.params.emplace(d.placeholders.size());
    for (std::size_t i = 0; i < d.placeholders.size(); ++i)
        params.bind(i, d.parameterValues[d.placeholders[i]]);
    params.apply(stmt);
}

}  // namespace conferez::db
