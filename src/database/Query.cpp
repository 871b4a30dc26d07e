/*
 * Runs a parameterised query as a prepared statement, walks its rows and stores changed amounts
 * back with an UPDATE. setSQL finds the parameters, setParam fills them, and open binds, executes
 * and sets up the column buffers; fetch fills these with the current row, which the typed getters
 * convert. A result is held whole on the client or streamed, and a streaming one keeps the
 * connection busy, so open and post have it finished before they send a statement. Amounts set
 * between edit and post, and those posted, lie in an overlay that the getters consult before the
 * buffers.
 */
#include "database/Query.h"

#include <mysql.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>

#include "database/SqlParameters.h"

namespace conferez::db {

namespace {

// unique_ptr does not call its deleter on a null pointer, so none is tested for here.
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
    // Called once Impl::open is set: from then on dropResult frees the result, and the guard would
    // take it away from under the reader.
    void release() { stmt_ = nullptr; }

private:
    MYSQL_STMT* stmt_;
};

const char* const kRowNotFound =
    "SQL Error: Row not found: it was changed or deleted by another user; nothing was written";

DatabaseError stmtError(MYSQL_STMT* stmt) {
    const char* text = mysql_stmt_error(stmt);
    unsigned code = mysql_stmt_errno(stmt);
    // A line to the server lost while rows stream in is reported on the connection only.
    if (code == 0 && (!text || !*text) && stmt->mysql) {
        text = mysql_error(stmt->mysql);
        code = mysql_errno(stmt->mysql);
    }
    return DatabaseError(std::string("SQL Error: ") + (text ? text : ""), code);
}

[[noreturn]] void raiseStmt(MYSQL_STMT* stmt) {
    throw stmtError(stmt);
}

[[noreturn]] void raiseClient(MYSQL* m) {
    throw DatabaseError(std::string("SQL Error: ") + mysql_error(m), mysql_errno(m));
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    // Compares byte by byte. The casts are needed because tolower is undefined for a negative
    // char, which the bytes of accented letters can be.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// A backtick within the name is doubled, which is how the server reads one inside a quoted name,
// so the name cannot end its own quotes.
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

// An amount as a decimal number with a point and `decimals` decimals (rounded half away from
// zero below four, as the server stores a DECIMAL); decimals < 0 gives the shortest exact text.
std::string amountText(Currency amount, int decimals) {
    std::int64_t count = amount.count();
    const bool negative = count < 0;
    // Negated as unsigned, because the lowest 64-bit value has no positive counterpart.
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(count) : count;
    int digits = 4;
    if (decimals >= 0 && decimals < 4) {
        // The count is in ten-thousandths. 1.005 at two decimals: the count is 10050 and the
        // divisor 100, and (10050 + 50) / 100 gives 101, that is 1.01. Working on the magnitude
        // makes -1.005 give -1.01 in the same way.
        std::uint64_t divisor = 1;
        for (int i = decimals; i < 4; ++i) divisor *= 10;
        magnitude = (magnitude + divisor / 2) / divisor;
        digits = decimals;
    }
    std::uint64_t scale = 1;
    for (int i = 0; i < digits; ++i) scale *= 10;
    std::string whole = std::to_string(magnitude / scale);
    std::string fraction = std::to_string(magnitude % scale);
    fraction.insert(0, static_cast<std::size_t>(digits) - fraction.size(), '0');
    // The shortest text drops trailing zeros and, when nothing is left, the point too: 1.5000
    // becomes 1.5 and 2.0000 becomes 2.
    if (decimals < 0) {
        while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    } else if (decimals > 4) {
        // An amount has four decimals, so a wider scale is filled with zeros: 1.5 at six decimals
        // is 1.500000.
        fraction.append(static_cast<std::size_t>(decimals - 4), '0');
    }
    // The sign is chosen after the rounding, so -0.004 at two decimals is 0.00 and not -0.00.
    std::string text = negative && (magnitude != 0) ? "-" : "";
    text += whole;
    if (!fraction.empty())
        text += "." + fraction;
    return text;
}

// The nearest double to a decimal text of the server; false when it is not a number.
bool parseDouble(const char* text, std::size_t length, double& out) {
    const char* end = text + length;
    // from_chars expects a point whatever the locale. Requiring the parse to reach the end refuses
    // a text such as 12abc, of which only the start is a number.
    const auto [ptr, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && ptr == end;
}

[[noreturn]] void notAnInteger(std::string_view text) {
    throw DatabaseError("'" + std::string(text) + "' is not a valid integer value");
}

std::int32_t toInt32(std::int64_t v) {
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max()) {
        notAnInteger(std::to_string(v));
    }
    return static_cast<std::int32_t>(v);
}

std::int32_t doubleToInt32(double d) {
    // In the default rounding mode a half goes to the even neighbour, 2.5 to 2 and 3.5 to 4,
    // unlike amountToWhole, which goes away from zero.
    const double r = std::nearbyint(d);
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused as well.
    if (!(r >= std::numeric_limits<std::int32_t>::min() &&
          r <= std::numeric_limits<std::int32_t>::max())) {
        char buf[64];
        const auto res = std::to_chars(buf, buf + sizeof buf, d);
        notAnInteger(std::string_view(buf, res.ptr - buf));
    }
    return static_cast<std::int32_t>(r);
}

// An amount to a whole number, half away from zero, as the server stores it in an integer column.
std::int64_t amountToWhole(Currency amount) {
    // Division truncates toward zero, so the remainder has the sign of the amount. For 2.5 the
    // quotient is 2 and twice the remainder reaches the scale, which gives 3; -2.5 gives -3 and
    // 2.4999 stays 2.
    const std::int64_t q = amount.count() / Currency::kScale;
    const std::int64_t r = amount.count() % Currency::kScale;
    if (r * 2 >= Currency::kScale)
        return q + 1;
    if (r * 2 <= -Currency::kScale)
        return q - 1;
    return q;
}

enum class ColumnKind { Integer, Float, Decimal, Text };

// What the server says of a result column, together with the buffers that the client library
// writes its value into. The library holds pointers to these fields, so a Column must stay at its
// address while it is bound.
struct Column {
    std::string name;
    // The column, table and database behind any alias, which post needs to write back. They are
    // empty for an expression such as a sum.
    std::string orgName;
    std::string orgTable;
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
        // The length is that of the whole value, which may exceed a buffer too small for it; the
        // minimum keeps the view inside the buffer.
        return std::string_view(text.data(), std::min<std::size_t>(length, text.size()));
    }
};

// Decides the buffer a column is read into and how the getters convert it. What is not listed,
// dates and times included, is taken as the text that the client library makes of it.
ColumnKind kindOf(enum_field_types type) {
    switch (type) {
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_LONGLONG:
        case MYSQL_TYPE_YEAR:
            return ColumnKind::Integer;
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
            return ColumnKind::Float;
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL:
            return ColumnKind::Decimal;
        default:
            return ColumnKind::Text;
    }
}

// TEXT columns are reported with the blob types too, so post leaves them out as well when it
// identifies a row by its columns.
bool isBlobType(enum_field_types type) {
    switch (type) {
        case MYSQL_TYPE_TINY_BLOB:
        case MYSQL_TYPE_MEDIUM_BLOB:
        case MYSQL_TYPE_LONG_BLOB:
        case MYSQL_TYPE_BLOB:
        case MYSQL_TYPE_GEOMETRY:
        case MYSQL_TYPE_JSON:
            return true;
        default:
            return false;
    }
}

// Parameter values bound for one execution; the storage outlives mysql_stmt_execute.
class ParameterBinds {
public:
    // The vectors get their full size here and are not resized, since the binds hold pointers into
    // them. Each position must be bound before apply.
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
        // Taken after the move, because a short string keeps its characters inside the object and
        // their address changes with it.
        binds_[i].buffer = texts_[i].data();
        binds_[i].buffer_length = texts_[i].size();
    }
    void bind(std::size_t i, const Variant& v) {
        switch (v.kind()) {
            case Variant::Kind::Null:
                return bindNull(i);
            case Variant::Kind::Integer:
                return bindInteger(i, v.integer());
            case Variant::Kind::Double:
                return bindDouble(i, v.dbl());
            case Variant::Kind::Currency:
                // Sent as decimal text and not as a double, so that the server gets the exact
                // digits: 0.1 has no exact double.
                return bindText(i, amountText(v.currency(), -1), MYSQL_TYPE_NEWDECIMAL);
            case Variant::Kind::Text:
                return bindText(i, v.text());
        }
    }
    void apply(MYSQL_STMT* stmt) {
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

private:
    std::vector<MYSQL_BIND> binds_;
    std::vector<long long> integers_;
    std::vector<double> numbers_;
    std::vector<std::string> texts_;
};

StmtPtr prepare(MYSQL* m, const std::string& sql) {
    // The pointer owns the handle before the statement is prepared, so a failure below closes it,
    // after raiseStmt has read the error from it.
    StmtPtr stmt(mysql_stmt_init(m));
    if (!stmt)
        raiseClient(m);
    if (mysql_stmt_prepare(stmt.get(), sql.data(), sql.size()))
        raiseStmt(stmt.get());
    return stmt;
}

// The primary key columns of a table as the server reports them; empty when it has none.
std::vector<std::string> primaryKeyOf(MYSQL* m, const std::string& database,
                                      const std::string& table) {
    // The server names a primary key's constraint PRIMARY in every table, so no other name need be
    // looked for. The columns come in key order.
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
    // Declared after the statement and so destroyed before it: the result is freed while the
    // handle still exists, also when a fetch raises.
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

// The state lies in three layers with different lives: the text and parameters last until the next
// setSQL, the prepared statement until the text changes or the connection closes, and the result
// with its position and edits until dropResult.
struct Query::Impl {
    std::string sql;
    std::string preparedSql;
    // The distinct parameter names, their values, and the parameter of each placeholder.
    std::vector<std::string> parameterNames;
    std::vector<Variant> parameterValues;
    // Indexes into parameterNames and parameterValues, one for each placeholder in the order of
    // the text.
    std::vector<std::size_t> placeholders;
    // The wish for the next open; resultForwardOnly tells how the present result was opened, so
    // changing this one does not disturb a walk under way.
    bool forwardOnly = false;
    // Set by connectionDestroyed; close and the destructor then leave connection_ alone.
    bool connectionGone = false;

    StmtPtr stmt;  // prepared once per statement text and connection
    bool open = false;
    bool resultForwardOnly = false;
    std::vector<Column> columns;
    std::vector<MYSQL_BIND> resultBinds;
    // -1 for a streaming result, whose count is not known.
    std::int64_t rowCount = 0;
    std::int64_t row = -1;  // the current row, -1 while the result has none
    bool eof = true;

    bool editing = false;
    // One entry for each result column, empty where nothing was set. It counts only while editing
    // is true.
    std::vector<std::optional<Currency>> pending;
    // Values stored by post, per row: the result keeps what the server had when it was read.
    std::map<std::int64_t, std::vector<std::optional<Currency>>> stored;

    // The amount that stands in place of the buffer's value: first what is being edited, then what
    // post stored for this row, else null. Each getter asks here before it looks at isNull, so an
    // amount set on a NULL column is seen.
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

    void dropResult() noexcept {
        // The open flag says whether there is a result to free. The prepared statement stays, so
        // the next open need not prepare it again.
        if (stmt && open)
            mysql_stmt_free_result(stmt.get());
        open = false;
        columns.clear();
        resultBinds.clear();
        rowCount = 0;
        row = -1;
        eof = true;
        editing = false;
        pending.clear();
        stored.clear();
    }

    bool fetch() {
        const int rc = mysql_stmt_fetch(stmt.get());
        if (rc == 0)
            return true;
        if (rc == MYSQL_NO_DATA)
            return false;
        if (rc != MYSQL_DATA_TRUNCATED)
            raiseStmt(stmt.get());
        // A text longer than its buffer (only in a streaming result, where the longest value is
        // not known beforehand): grow the buffer and take the whole value.
        bool rebind = false;
        // Takes a 5000 byte text in a 1025 byte buffer: the first fetch reports the length 5000,
        // the buffer grows to 5001, and the column is read again from its offset 0. Larger buffers
        // are kept for the rows that follow.
        for (std::size_t i = 0; i < columns.size(); ++i) {
            Column& c = columns[i];
            if (!c.error || c.isNull || c.length <= c.text.size())
                continue;
            c.text.resize(c.length + 1);
            MYSQL_BIND& b = resultBinds[i];
            b.buffer = c.text.data();
            b.buffer_length = c.text.size();
            if (mysql_stmt_fetch_column(stmt.get(), &b, static_cast<unsigned>(i), 0)) {
                raiseStmt(stmt.get());
            }
            rebind = true;
        }
        // The statement works from its own copy of the binds; without this the next row would be
        // written to the old buffers, which the resize has freed.
        if (rebind && mysql_stmt_bind_result(stmt.get(), resultBinds.data())) {
            raiseStmt(stmt.get());
        }
        return true;
    }
};

Query::Query(Connection& connection, std::string name)
    : connection_(connection), name_(std::move(name)), impl_(std::make_unique<Impl>()) {
    // The connection keeps a pointer to this query from here on, until detach in the destructor or
    // the connection's own end.
    connection_.attach(this);
}

Query::~Query() {
    closeFromConnection();
    if (!impl_->connectionGone)
        connection_.detach(this);
}

void Query::setSQL(std::string sql) {
    // The old result and statement go first, as their binds and parameter count belong to the old
    // text.
    close();
    impl_->stmt.reset();
    ParsedStatement parsed = parseParameters(sql);
    impl_->sql = std::move(sql);
    impl_->preparedSql = std::move(parsed.sql);
    impl_->parameterNames.clear();
    impl_->placeholders.clear();
    for (const std::string& p : parsed.parameters) {
        const auto it = std::find_if(impl_->parameterNames.begin(), impl_->parameterNames.end(),
                                     [&](const std::string& n) { return equalsIgnoreCase(n, p); });
        // The index is taken before the name is added, and for a new name it is the place that
        // name is about to get. The names a, b, A give the placeholders 0, 1, 0, so one setParam
        // serves both uses of a.
        impl_->placeholders.push_back(it - impl_->parameterNames.begin());
        if (it == impl_->parameterNames.end())
            impl_->parameterNames.push_back(p);
    }
    // Values set for the former text are dropped; parameters must be set after setSQL.
    impl_->parameterValues.assign(impl_->parameterNames.size(), Variant());
}

const std::string& Query::sql() const {
    return impl_->sql;
}

void Query::setParam(std::string_view name, Variant value) {
    for (std::size_t i = 0; i < impl_->parameterNames.size(); ++i) {
        // The value is only kept here and is bound by open, so an open result does not change
        // until it is closed and opened again, or refreshed.
        if (equalsIgnoreCase(impl_->parameterNames[i], name)) {
            impl_->parameterValues[i] = std::move(value);
            return;
        }
    }
    throw DatabaseError(name_ + ": Parameter '" + std::string(name) + "' not found");
}

void Query::setForwardOnly(bool on) {
    impl_->forwardOnly = on;
}

void Query::open() {
    // An open query stays on its row and does not take up new parameter values.
    if (impl_->open)
        return;
    Impl& d = *impl_;
    if (d.connectionGone)
        throw DatabaseError("SQL Error: The connection is not open");
    MYSQL* m = connection_.handle();
    // The protocol allows no new statement while rows are still streaming in on the connection, so
    // a query under way must take in its remaining rows first.
    connection_.finishStreaming();
    if (!d.stmt)
        d.stmt = prepare(m, d.preparedSql);
    MYSQL_STMT* stmt = d.stmt.get();
    // The library reads as many binds as the server counted placeholders. If parseParameters
    // counted otherwise, it would read past the array or leave values unused.
    if (mysql_stmt_param_count(stmt) != d.placeholders.size()) {
        throw DatabaseError("SQL Error: The statement's parameters do not match its text");
    }
    ParameterBinds params(d.placeholders.size());
    for (std::size_t i = 0; i < d.placeholders.size(); ++i) {
        params.bind(i, d.parameterValues[d.placeholders[i]]);
    }
    params.apply(stmt);
    const bool streaming = d.forwardOnly;
    // Asks the library to work out the longest value of each column while it stores the result, so
    // it must be set before mysql_stmt_store_result. Streaming rows are not seen beforehand, so
    // there it is off.
    my_bool updateMaxLength = streaming ? 0 : 1;
    mysql_stmt_attr_set(stmt, STMT_ATTR_UPDATE_MAX_LENGTH, &updateMaxLength);
    if (mysql_stmt_execute(stmt))
        raiseStmt(stmt);
    // Until the result is taken over further down, any raise must free it, or the connection could
    // not be used for the next statement.
    ResultGuard guard(stmt);
    // Tested after the execution, so a statement without a result, such as an INSERT, has already
    // run when this raises.
    if (mysql_stmt_field_count(stmt) == 0) {
        throw DatabaseError("SQL Error: The statement returns no rows");
    }
    if (!streaming && mysql_stmt_store_result(stmt))
        raiseStmt(stmt);
    // Asked for after the result is stored, because max_length is filled in by then and sizes the
    // text buffers below.
    ResultPtr meta(mysql_stmt_result_metadata(stmt));
    if (!meta)
        raiseStmt(stmt);

    const unsigned count = mysql_num_fields(meta.get());
    const MYSQL_FIELD* fields = mysql_fetch_fields(meta.get());
    // Sized once, before addresses of its elements are handed to the binds.
    std::vector<Column> columns(count);
    std::vector<MYSQL_BIND> binds(count);
    for (unsigned i = 0; i < count; ++i) {
        const MYSQL_FIELD& f = fields[i];
        Column& c = columns[i];
        c.name.assign(f.name, f.name_length);
        c.orgName.assign(f.org_name, f.org_name_length);
        c.orgTable.assign(f.org_table, f.org_table_length);
        c.db.assign(f.db, f.db_length);
        c.type = f.type;
        c.kind = kindOf(f.type);
        c.isUnsigned = (f.flags & UNSIGNED_FLAG) != 0;
        c.isBlob = isBlobType(f.type);
        c.decimals = static_cast<int>(f.decimals);
        MYSQL_BIND& b = binds[i];
        b.is_null = &c.isNull;
        b.error = &c.error;
        b.length = &c.length;
        switch (c.kind) {
            case ColumnKind::Integer:
                b.buffer_type = MYSQL_TYPE_LONGLONG;
                b.buffer = &c.integer;
                b.is_unsigned = c.isUnsigned;
                break;
            case ColumnKind::Float:
                b.buffer_type = MYSQL_TYPE_DOUBLE;
                b.buffer = &c.number;
                break;
            case ColumnKind::Decimal:
            case ColumnKind::Text: {
                // A stored result knows its longest value; a streaming one grows on demand.
                std::size_t size = streaming ? std::min<std::size_t>(f.length, 1024)
                                             : static_cast<std::size_t>(f.max_length);
                // With a longest value of 5 bytes a stored text gets 17, the minimum of 16 and one
                // more, and a decimal 97. A streaming text declared at 4000 bytes starts with 1025
                // and grows in fetch.
                if (c.kind == ColumnKind::Decimal)
                    size = std::max<std::size_t>(size, 96);
                c.text.resize(std::max<std::size_t>(size, 16) + 1);
                b.buffer_type = MYSQL_TYPE_STRING;
                b.buffer = c.text.data();
                b.buffer_length = c.text.size();
                break;
            }
        }
    }
    if (mysql_stmt_bind_result(stmt, binds.data()))
        raiseStmt(stmt);

    // Moving a vector hands over its storage without moving the elements, so the addresses bound
    // above stay valid; a copy would leave the library writing into the local one.
    d.columns = std::move(columns);
    d.resultBinds = std::move(binds);
    d.resultForwardOnly = streaming;
    d.rowCount = streaming ? -1 : static_cast<std::int64_t>(mysql_stmt_num_rows(stmt));
    d.pending.assign(count, std::nullopt);
    d.open = true;
    // Comes after open is set, so that at each moment exactly one of the guard and dropResult is
    // due to free the result.
    guard.release();
    // Registered before the first fetch; if that raises, close takes the registration back.
    if (streaming)
        connection_.setStreaming(this);
    try {
        // The first row is read at once, so an open query stands on row 0, or is at its end when
        // there are no rows.
        if (d.fetch()) {
            d.row = 0;
            d.eof = false;
        } else {
            d.row = -1;
            d.eof = true;
            if (streaming)
                connection_.setStreaming(nullptr);
        }
    } catch (...) {
        close();
        throw;
    }
}

void Query::close() {
    // Done before the result is dropped, so the connection does not go on regarding this query as
    // the one that streams.
    if (!impl_->connectionGone && connection_.isStreaming(this))
        connection_.setStreaming(nullptr);
    impl_->dropResult();
}

void Query::closeFromConnection() noexcept {
    if (!impl_->connectionGone && connection_.isStreaming(this))
        connection_.setStreaming(nullptr);
    // The result is freed before the statement below is closed, since freeing it needs the handle.
    impl_->dropResult();
    // A prepared statement does not outlive its connection.
    impl_->stmt.reset();
}

void Query::connectionDestroyed() noexcept {
    // Goes first, while the connection may still be called; the flag is set after it and bars
    // later calls.
    closeFromConnection();
    impl_->connectionGone = true;
}

void Query::holdRemainingRows() {
    // Does nothing unless this query is the one streaming.
    if (connection_.isStreaming(this))
        connection_.finishStreaming();
}

void Query::finishStreaming() {
    // The rows not yet read are taken in at once; the walk goes on from the current row.
    if (impl_->open && impl_->stmt && mysql_stmt_store_result(impl_->stmt.get())) {
        // Read before close, because freeing the result can clear the error held by the statement.
        DatabaseError error = stmtError(impl_->stmt.get());
        close();
        throw error;
    }
}

bool Query::isOpen() const {
    return impl_->open;
}

std::int64_t Query::recordCount() const {
    // A closed query counts no rows, while a forward-only one raises, so the internal -1 does not
    // get out.
    if (!impl_->open)
        return 0;
    if (impl_->resultForwardOnly) {
        throw DatabaseError(name_ + ": The number of rows of a forward-only result is not known");
    }
    return impl_->rowCount;
}

namespace {
[[noreturn]] void raiseClosed(const std::string& name) {
    throw DatabaseError(name + ": Cannot perform this operation on a closed query");
}
}  // namespace

void Query::first() {
    Impl& d = *impl_;
    if (!d.open)
        raiseClosed(name_);
    if (d.resultForwardOnly) {
        // Nothing to do on an empty result or while still on the first row. Once next has met the
        // end, even a single-row result raises, since its rows cannot be read again.
        if (d.row <= 0 && !(d.eof && d.row == 0))
            return;
        throw DatabaseError(name_ + ": A forward-only result cannot go back to its first row");
    }
    d.editing = false;
    if (d.rowCount == 0)
        return;
    // Seeking only moves the position; the fetch below is what brings the row into the buffers.
    mysql_stmt_data_seek(d.stmt.get(), 0);
    if (d.fetch()) {
        d.row = 0;
        d.eof = false;
    }
}

void Query::next() {
    Impl& d = *impl_;
    if (!d.open)
        raiseClosed(name_);
    if (d.eof)
        return;
    // Amounts set but not posted are given up by the move.
    d.editing = false;
    if (d.fetch()) {
        ++d.row;
    } else {
        // The last row stays current, as it was before the move.
        d.eof = true;
        // With the last row read the connection is free again, so other statements need not wait
        // for this query.
        if (connection_.isStreaming(this))
            connection_.setStreaming(nullptr);
    }
}

bool Query::eof() const {
    return impl_->eof;
}

void Query::refresh() {
    Impl& d = *impl_;
    if (!d.open)
        raiseClosed(name_);
    if (d.resultForwardOnly) {
        throw DatabaseError(name_ + ": A forward-only result cannot be run again");
    }
    // Taken through value, so amounts already posted are part of the picture and match what the
    // server now returns for the row.
    std::vector<Variant> old;
    if (d.row >= 0) {
        for (int i = 0; i < static_cast<int>(d.columns.size()); ++i) old.push_back(value(i));
    }
    close();
    open();
    if (old.empty() || d.rowCount == 0)
        return;
    // Looks for the first row equal in all columns to the one that was current. open has already
    // loaded row 0, so the comparison comes before the fetch, and the last row is recognised by r
    // + 1 reaching the count. Of equal rows the earliest is taken.
    for (std::int64_t r = 0;; ++r) {
        bool same = old.size() == d.columns.size();
        for (int i = 0; same && i < static_cast<int>(d.columns.size()); ++i) {
            same = value(i) == old[i];
        }
        if (same)
            return;
        if (r + 1 >= d.rowCount || !d.fetch())
            break;
        d.row = r + 1;
    }
    // The former row was changed or is gone, so the walk starts over at the top.
    first();
}

int Query::fieldIndex(std::string_view column) const {
    const Impl& d = *impl_;
    // Column names are known only while a result is open, so on a closed query any name ends in
    // the error below. Of two columns with the same name the first is found.
    if (d.open) {
        for (std::size_t i = 0; i < d.columns.size(); ++i) {
            if (equalsIgnoreCase(d.columns[i].name, column))
                return static_cast<int>(i);
        }
    }
    throw DatabaseError(name_ + ": Field '" + std::string(column) + "' not found");
}

namespace {
// The column at `index` of an open result, or the "not found" error of the query.
const Column& columnAt(const std::string& name, const std::vector<Column>& columns, bool open,
                       int index) {
    if (!open || index < 0 || index >= static_cast<int>(columns.size())) {
        throw DatabaseError(name + ": Field '" + std::to_string(index) + "' not found");
    }
    return columns[index];
}
}  // namespace

std::int32_t Query::asInteger(int index) const {
    const Impl& d = *impl_;
    const Column& c = columnAt(name_, d.columns, d.open, index);
    if (const auto* o = d.overrideOf(index))
        return toInt32(amountToWhole(**o));
    // NULL and a result without rows both read as zero; value tells NULL from zero.
    if (d.row < 0 || c.isNull)
        return 0;
    switch (c.kind) {
        case ColumnKind::Integer:
            // An unsigned value lies in the signed buffer bit for bit: the largest 64-bit one
            // would look like -1 and pass toInt32, so it is compared as unsigned first.
            if (c.isUnsigned &&
                static_cast<unsigned long long>(c.integer) >
                    static_cast<unsigned long long>(std::numeric_limits<std::int32_t>::max())) {
                notAnInteger(std::to_string(static_cast<unsigned long long>(c.integer)));
            }
            return toInt32(c.integer);
        case ColumnKind::Float:
            return doubleToInt32(c.number);
        case ColumnKind::Decimal:
        case ColumnKind::Text: {
            const std::string_view text = c.textView();
            std::int64_t v = 0;
            // A whole number is parsed as such. A decimal 2.75 stops at the point, goes on to
            // parseDouble and gives 3, while the same characters in a text column raise.
            const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
            if (ec == std::errc() && ptr == text.data() + text.size())
                return toInt32(v);
            double number = 0;
            if (c.kind == ColumnKind::Decimal && parseDouble(text.data(), text.size(), number)) {
                return doubleToInt32(number);
            }
            notAnInteger(text);
        }
    }
    return 0;
}

Currency Query::asCurrency(int index) const {
    const Impl& d = *impl_;
    const Column& c = columnAt(name_, d.columns, d.open, index);
    if (const auto* o = d.overrideOf(index))
        return **o;
    if (d.row < 0 || c.isNull)
        return Currency();
    switch (c.kind) {
        case ColumnKind::Integer:
            return Currency::fromDouble(
                c.isUnsigned ? static_cast<double>(static_cast<unsigned long long>(c.integer))
                             : static_cast<double>(c.integer));
        case ColumnKind::Float:
            return Currency::fromDouble(c.number);
        case ColumnKind::Decimal: {
            double number = 0;
            const std::string_view text = c.textView();
            // The server writes decimals with a point, so the plain parse is tried first; what it
            // refuses goes through the general conversion of a text.
            if (parseDouble(text.data(), text.size(), number))
                return Currency::fromDouble(number);
            return toCurrency(Variant(std::string(text)));
        }
        case ColumnKind::Text:
            return toCurrency(Variant(std::string(c.textView())));
    }
    return Currency();
}

double Query::asFloat(int index) const {
    const Impl& d = *impl_;
    const Column& c = columnAt(name_, d.columns, d.open, index);
    if (const auto* o = d.overrideOf(index))
        return (*o)->toDouble();
    if (d.row < 0 || c.isNull)
        return toDouble(Variant());
    switch (c.kind) {
        case ColumnKind::Integer:
            return c.isUnsigned ? static_cast<double>(static_cast<unsigned long long>(c.integer))
                                : static_cast<double>(c.integer);
        case ColumnKind::Float:
            return c.number;
        case ColumnKind::Decimal: {
            double number = 0;
            const std::string_view text = c.textView();
            if (parseDouble(text.data(), text.size(), number))
                return number;
            return toDouble(Variant(std::string(text)));
        }
        case ColumnKind::Text:
            return toDouble(Variant(std::string(c.textView())));
    }
    return 0;
}

std::string Query::asString(int index) const {
    const Impl& d = *impl_;
    const Column& c = columnAt(name_, d.columns, d.open, index);
    if (const auto* o = d.overrideOf(index)) {
        // Written as the server would send the column back: 12.5 reads 13 in an integer column,
        // 12.50 in a DECIMAL with two decimals, and 12.5 elsewhere.
        switch (c.kind) {
            case ColumnKind::Integer:
                return std::to_string(amountToWhole(**o));
            case ColumnKind::Decimal:
                return amountText(**o, c.decimals);
            default:
                return amountText(**o, -1);
        }
    }
    if (d.row < 0 || c.isNull)
        return std::string();
    char buf[64];
    switch (c.kind) {
        case ColumnKind::Integer:
            return c.isUnsigned ? std::to_string(static_cast<unsigned long long>(c.integer))
                                : std::to_string(c.integer);
        case ColumnKind::Float: {
            // Gives the shortest text that reads back as the same double, so 0.1 is shown as 0.1.
            const auto res = std::to_chars(buf, buf + sizeof buf, c.number);
            return std::string(buf, res.ptr);
        }
        case ColumnKind::Decimal:
        case ColumnKind::Text:
            return std::string(c.textView());
    }
    return std::string();
}

Variant Query::value(int index) const {
    const Impl& d = *impl_;
    const Column& c = columnAt(name_, d.columns, d.open, index);
    if (const auto* o = d.overrideOf(index)) {
        // The kinds returned are those the same column gives from its buffer, so a comparison such
        // as the one in refresh does not fail because of the overlay.
        switch (c.kind) {
            case ColumnKind::Integer:
                return Variant(amountToWhole(**o));
            case ColumnKind::Text:
                return Variant(asString(index));
            default:
                return Variant((*o)->toDouble());
        }
    }
    if (d.row < 0 || c.isNull)
        return Variant();
    switch (c.kind) {
        case ColumnKind::Integer:
            // An unsigned value above the signed range appears negative here; it goes out as a
            // double, which holds its size though not its last digits.
            if (c.isUnsigned && c.integer < 0) {
                return Variant(static_cast<double>(static_cast<unsigned long long>(c.integer)));
            }
            return Variant(static_cast<std::int64_t>(c.integer));
        case ColumnKind::Float:
            return Variant(c.number);
        case ColumnKind::Decimal:
            return Variant(asFloat(index));
        case ColumnKind::Text:
            return Variant(std::string(c.textView()));
    }
    return Variant();
}

std::int32_t Query::asInteger(std::string_view column) const {
    return asInteger(fieldIndex(column));
}
Currency Query::asCurrency(std::string_view column) const {
    return asCurrency(fieldIndex(column));
}
double Query::asFloat(std::string_view column) const {
    return asFloat(fieldIndex(column));
}
std::string Query::asString(std::string_view column) const {
    return asString(fieldIndex(column));
}
Variant Query::value(std::string_view column) const {
    return value(fieldIndex(column));
}

void Query::edit() {
    Impl& d = *impl_;
    if (!d.open)
        raiseClosed(name_);
    if (d.row < 0)
        throw DatabaseError(name_ + ": Cannot edit: the result has no row");
    // A second call keeps the amounts already set.
    if (d.editing)
        return;
    // Starts with nothing set, whatever an edit given up by a move left here.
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
        // 7.5 is held as 8, so what is read back before post is already the rounded amount.
        // Columns of the float and text kinds keep the amount as given.
        amount = Currency::fromCount(amountToWhole(amount) * Currency::kScale);
    } else if (c.kind == ColumnKind::Decimal && c.decimals < 4) {
        double rounded = 0;
        // At two decimals 10.005 becomes the text 10.01, and the amount is made from that again.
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
        // A NULL reads as zero in asCurrency, so without this test storing 0 over NULL would count
        // as no change. Editing is already off here, so the comparison sees the buffers and
        // earlier stores and not the new amounts.
        const bool wasNull = d.columns[i].isNull && !d.overrideOf(i);
        if (wasNull || asCurrency(i) != *pending[i])
            changed.push_back(i);
    }
    if (changed.empty())
        return;

    const Column& first = d.columns[changed.front()];
    // One UPDATE names one table, so the changed columns must come from the same one, and an
    // expression, which has no table, cannot be written.
    for (int i : changed) {
        const Column& c = d.columns[i];
        if (c.orgTable.empty() || c.orgName.empty() || c.orgTable != first.orgTable ||
            c.db != first.db) {
            throw DatabaseError(name_ + ": Field '" + c.name + "' cannot be stored");
        }
    }
    const std::string database = first.db.empty() ? connection_.database() : first.db;
    const std::string& table = first.orgTable;

    MYSQL* m = connection_.handle();
    // The rows streaming in may be this query's own. They are taken in without disturbing the
    // current row's buffers, from which the WHERE clause is built below.
    connection_.finishStreaming();

    // The row is identified by the primary key when the result holds all of it, else by every
    // column of the table that the result holds, blobs left out.
    auto columnOfTable = [&](std::string_view orgName) -> int {
        for (int i = 0; i < static_cast<int>(d.columns.size()); ++i) {
            const Column& c = d.columns[i];
            if (c.orgTable == table && c.db == first.db && equalsIgnoreCase(c.orgName, orgName)) {
                return i;
            }
        }
        return -1;
    };
    std::vector<int> identifying;
    const std::vector<std::string> key = primaryKeyOf(m, database, table);
    // A key held in part would match several rows: when the key is (a, b) and the result has only
    // a, the list is emptied and the columns of the table are used in its place.
    for (const std::string& k : key) {
        const int i = columnOfTable(k);
        if (i < 0) {
            identifying.clear();
            break;
        }
        identifying.push_back(i);
    }
    if (key.empty() || identifying.empty()) {
        identifying.clear();
        for (int i = 0; i < static_cast<int>(d.columns.size()); ++i) {
            const Column& c = d.columns[i];
            // The last test keeps a column selected twice from entering the WHERE clause twice.
            if (c.orgTable == table && c.db == first.db && !c.orgName.empty() && !c.isBlob &&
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
    std::string sql = "UPDATE " +
                      (database == connection_.database() ? std::string()
                                                          : quoteIdentifier(database) + ".") +
                      quoteIdentifier(table) + " SET ";
    // Must count exactly what the two loops below bind, since a NULL is written as IS NULL and
    // takes no parameter. Two changed columns and three identifying ones, one of them NULL, make 2
    // + 2 = 4.
    std::size_t parameterCount = changed.size();
    for (int i : identifying) {
        if (d.overrideOf(i) || !d.columns[i].isNull)
            ++parameterCount;
    }
    ParameterBinds params(parameterCount);
    std::size_t p = 0;
    // SET stands before WHERE in the text, so its parameters are bound first and p follows the
    // order of the placeholders.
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
        // After an earlier post of the same row the server holds the stored amount while the
        // buffer still has the old one, so the stored one is compared.
        if (const auto* o = d.overrideOf(i)) {
            sql += " = ?";
            params.bindText(p++, amountText(**o, -1), MYSQL_TYPE_NEWDECIMAL);
        } else if (c.isNull) {
            sql += " IS NULL";
        } else {
            sql += " = ?";
            switch (c.kind) {
                case ColumnKind::Integer:
                    // The sign flag goes with the value, or an unsigned one above the signed range
                    // would be sent as negative.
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
    // One row at most, even where a table without a key holds two equal rows.
    sql += " LIMIT 1";

    StmtPtr update = prepare(m, sql);
    params.apply(update.get());
    if (mysql_stmt_execute(update.get()))
        raiseStmt(update.get());
    // The connection reports the rows the update matched: none means that another client
    // changed or deleted the row since it was read.
    if (mysql_stmt_affected_rows(update.get()) == 0)
        throw DatabaseError(kRowNotFound);

    // Reached only when the update went through. Amounts of several posts on one row add up here
    // by column, and the row shows them again when first and next come back to it, until the
    // result is dropped.
    auto& rowValues = d.stored[d.row];
    if (rowValues.empty())
        rowValues.assign(d.columns.size(), std::nullopt);
    for (int i : changed) rowValues[i] = pending[i];
}

}  // namespace conferez::db
