#pragma once

// The internals the query object's files share: the client handle owners, the column model, the
// parameter binds and the state behind Query. Not for use outside this layer.

#include <mysql.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/Query.h"

namespace conferez::db {

namespace detail {

struct StmtDeleter {
    void operator()(MYSQL_STMT* s) const { mysql_stmt_close(s); }
};
using StmtPtr = std::unique_ptr<MYSQL_STMT, StmtDeleter>;

struct ResultDeleter {
    void operator()(MYSQL_RES* r) const { mysql_free_result(r); }
};
using ResultPtr = std::unique_ptr<MYSQL_RES, ResultDeleter>;

// Frees the result of an executed statement unless the result is taken over.
class ResultGuard {
  public:
    explicit ResultGuard(MYSQL_STMT* stmt) : stmt_(stmt) {}
    ~ResultGuard() {
        if (stmt_)
            mysql_stmt_free_result(stmt_);
    }
    ResultGuard(const ResultGuard&) = delete;
    ResultGuard& operator=(const ResultGuard&) = delete;
    void release() { stmt_ = nullptr; }

  private:
    MYSQL_STMT* stmt_;
};

// Statements and their errors (QueryStatement.cpp).
DatabaseError stmtError(MYSQL_STMT* stmt);
[[noreturn]] void raiseStmt(MYSQL_STMT* stmt);
StmtPtr prepare(MYSQL* m, const std::string& sql);

// An amount as a decimal number with a point and `decimals` decimals (rounded half away from
// zero below four, as the server stores a DECIMAL); decimals < 0 gives the shortest exact text.
std::string amountText(Currency amount, int decimals);

// Parameter values bound for one execution; the storage outlives mysql_stmt_execute.
class ParameterBinds {
  public:
    explicit ParameterBinds(std::size_t n) : binds_(n), integers_(n), numbers_(n), texts_(n) {}

    void bindNull(std::size_t i) { binds_[i].buffer_type = MYSQL_TYPE_NULL; }
    void bindInteger(std::size_t i, long long v, bool isUnsigned = false) {
        integers_[i] = v;
        binds_[i].buffer_type = MYSQL_TYPE_LONGLONG;
        binds_[i].buffer = &integers_[i];
        binds_[i].is_unsigned = isUnsigned;
    }
    void bindDouble(std::size_t i, double v) {
        numbers_[i] = v;
        binds_[i].buffer_type = MYSQL_TYPE_DOUBLE;
        binds_[i].buffer = &numbers_[i];
    }
    void bindText(std::size_t i, std::string v, enum_field_types type = MYSQL_TYPE_STRING) {
        texts_[i] = std::move(v);
        binds_[i].buffer_type = type;
        binds_[i].buffer = texts_[i].data();
        binds_[i].buffer_length = texts_[i].size();
    }
    void bind(std::size_t i, const Variant& v);
    void apply(MYSQL_STMT* stmt);

  private:
    std::vector<MYSQL_BIND> binds_;
    std::vector<long long> integers_;
    std::vector<double> numbers_;
    std::vector<std::string> texts_;
};

// The column model (QueryColumns.cpp).
enum class ColumnKind { Integer, Float, Decimal, Text };

struct Column {
    std::string name;
    std::string orgName;
    std::string orgTable;
    std::string table;  // as the statement names it (its alias): one instance of orgTable
    std::string db;
    enum_field_types type = MYSQL_TYPE_NULL;
    ColumnKind kind = ColumnKind::Text;
    bool isUnsigned = false;
    bool isBlob = false;
    int decimals = 0;

    // Result buffers, bound once per result.
    long long integer = 0;
    double number = 0;
    std::vector<char> text;
    unsigned long length = 0;
    my_bool isNull = 1;
    my_bool error = 0;

    std::string_view textView() const {
        return std::string_view(text.data(), std::min<std::size_t>(length, text.size()));
    }
};

// The columns of a result as the server describes them, each with the result buffer bound to it.
void describeColumns(const MYSQL_FIELD* fields, unsigned count, bool streaming,
                     std::vector<Column>& columns, std::vector<MYSQL_BIND>& binds);

// The nearest double to a decimal text of the server; false when it is not a number.
bool parseDouble(const char* text, std::size_t length, double& out);
// An amount to a whole number, half away from zero, as the server stores it in an integer column.
std::int64_t amountToWhole(Currency amount);
// The double a FLOAT or DOUBLE column holds once a store gives it `amount`: for a FLOAT, the
// single-precision number nearest the double of the amount's text.
double heldDouble(const Column& column, Currency amount);
// The column at `index` of an open result, or the "not found" error of the query `name`.
const Column& columnAt(const std::string& name, const std::vector<Column>& columns, bool open,
                       int index);

// The cursor (QueryCursor.cpp).
[[noreturn]] void raiseClosed(const std::string& name);

}  // namespace detail

struct Query::Impl {
    // The values bound to the statement: the client reads them when the statement runs.
    std::optional<detail::ParameterBinds> params;
    std::string sql;
    std::string preparedSql;
    // The distinct parameter names, their values, and the parameter of each placeholder.
    std::vector<std::string> parameterNames;
    std::vector<Variant> parameterValues;
    std::vector<std::size_t> placeholders;
    bool forwardOnly = false;
    bool connectionGone = false;

    detail::StmtPtr stmt;  // prepared once per statement text and connection
    bool open = false;
    bool resultForwardOnly = false;
    std::vector<detail::Column> columns;
    std::vector<MYSQL_BIND> resultBinds;
    std::int64_t rowCount = 0;
    std::int64_t row = -1;  // the current row, -1 while the result has none
    bool eof = true;

    bool editing = false;
    std::vector<std::optional<Currency>> pending;
    // Values stored by post, per row: the result keeps what the server had when it was read.
    std::map<std::int64_t, std::vector<std::optional<Currency>>> stored;
    // The primary key columns of the tables stored into, looked up once per result: keyed by
    // database and table.
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> primaryKeys;

    // The values of a column in a row kept as read (Query::keepRow).
    struct KeptValue {
        long long integer = 0;
        double number = 0;
        std::vector<char> text;
        unsigned long length = 0;
        my_bool isNull = 1;
    };
    // The rows a forward-only result kept; once held (Query::holdKeptRows), the result is these.
    std::vector<std::vector<KeptValue>> kept;
    bool keptRowsHeld = false;

    // Puts kept row `r` into the columns, as a fetch would.
    void loadKept(std::int64_t r);

    const std::optional<Currency>* overrideOf(int index) const {
        if (editing && pending[index])
            return &pending[index];
        if (stored.empty())
            return nullptr;
        const auto it = stored.find(row);
        if (it == stored.end() || !it->second[index])
            return nullptr;
        return &it->second[index];
    }

    void dropResult() noexcept;
    bool fetch();
};

}  // namespace conferez::db
