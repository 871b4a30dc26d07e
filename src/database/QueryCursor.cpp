// The query object's cursor: running the statement, the current row, moving through a held result
// and streaming a forward-only one.

#include <mysql.h>

#include "database/Query.h"
#include "database/QueryImpl.h"

namespace conferez::db {

// Runs a prepared query and keeps one current row in the column buffers. open() executes, binds
// the buffers and fetches the first row, after which next(), first() and seek() refill the same
// buffers. A stored result can be walked freely, while a forward-only one is read as it arrives
// and registers itself with the connection until its end. Rows copied with keepRow() can replace a
// finished forward-only result, and from then on moves copy from memory instead of fetching.
// Closing drops the result but leaves the prepared statement for the next open().
void detail::raiseClosed(const std::string& name) {
    throw DatabaseError(name + ": Cannot perform this operation on a closed query");
}

using namespace detail;

// The statement handle stays. `open` is tested because until open() sets it the ResultGuard there
// owns the freeing.
void Query::Impl::dropResult() noexcept {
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
    primaryKeys.clear();
    kept.clear();
    keptRowsHeld = false;
}

// `r` must be a valid index into `kept`; the callers check it. Assigning the text can move the
// buffer away from the address in resultBinds, so no fetch may follow, which is why each move
// tests keptRowsHeld first.
void Query::Impl::loadKept(std::int64_t r) {
    const std::vector<KeptValue>& values = kept[static_cast<std::size_t>(r)];
    for (std::size_t i = 0; i < columns.size(); ++i) {
        Column& c = columns[i];
        const KeptValue& v = values[i];
        c.integer = v.integer;
        c.number = v.number;
        c.text = v.text;
        c.length = v.length;
        c.isNull = v.isNull;
    }
    row = r;
    eof = false;
}

bool Query::Impl::fetch() {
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
    for (std::size_t i = 0; i < columns.size(); ++i) {
        Column& c = columns[i];
        if (!c.error || c.isNull || c.length <= c.text.size())
            continue;
        // A value of 5000 bytes met with a 1025-byte buffer grows it to 5001, and later rows keep
        // the larger buffer.
        c.text.resize(c.length + 1);
        MYSQL_BIND& b = resultBinds[i];
        b.buffer = c.text.data();
        b.buffer_length = c.text.size();
        // Reads the column of the current row again from offset 0, so the row itself does not
        // advance.
        if (mysql_stmt_fetch_column(stmt.get(), &b, static_cast<unsigned>(i), 0)) {
            raiseStmt(stmt.get());
        }
        rebind = true;
    }
    // The statement works from its own copy of the binds, which still has the old buffer
    // addresses; the next fetch would write into released memory without this.
    if (rebind && mysql_stmt_bind_result(stmt.get(), resultBinds.data())) {
        raiseStmt(stmt.get());
    }
    return true;
}

void Query::open() {
    if (impl_->open)
        return;
    Impl& d = *impl_;
    prepareWithParameters();
    MYSQL_STMT* stmt = d.stmt.get();
    const bool streaming = d.forwardOnly;
    my_bool updateMaxLength = streaming ? 0 : 1;
    // Must be set before the result is stored: it makes the client work out each column's
    // max_length, which describeColumns uses as the buffer size.
    mysql_stmt_attr_set(stmt, STMT_ATTR_UPDATE_MAX_LENGTH, &updateMaxLength);
    if (mysql_stmt_execute(stmt))
        raiseStmt(stmt);
    // Until `open` is set, dropResult would not free this result, so the guard does it for the
    // throws in between.
    ResultGuard guard(stmt);
    if (mysql_stmt_field_count(stmt) == 0) {
        throw DatabaseError("SQL Error: The statement returns no rows");
    }
    if (!streaming && mysql_stmt_store_result(stmt))
        raiseStmt(stmt);
    ResultPtr meta(mysql_stmt_result_metadata(stmt));
    if (!meta)
        raiseStmt(stmt);

    const unsigned count = mysql_num_fields(meta.get());
    std::vector<Column> columns;
    std::vector<MYSQL_BIND> binds;
    describeColumns(mysql_fetch_fields(meta.get()), count, streaming, columns, binds);
    if (mysql_stmt_bind_result(stmt, binds.data()))
        raiseStmt(stmt);

    // Moving a vector hands over its storage, so the addresses just bound stay valid; copying
    // would leave them pointing into the local vectors.
    d.columns = std::move(columns);
    d.resultBinds = std::move(binds);
    d.resultForwardOnly = streaming;
    d.rowCount = streaming ? -1 : static_cast<std::int64_t>(mysql_stmt_num_rows(stmt));
    d.pending.assign(count, std::nullopt);
    d.open = true;
    guard.release();
    if (streaming)
        connection_.setStreaming(this);
    try {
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
        // A failed first fetch leaves the query closed rather than open without a row.
        close();
        throw;
    }
}

void Query::close() {
    // connectionGone is tested first because connection_ must not be used once the connection is
    // destroyed.
    if (!impl_->connectionGone && connection_.isStreaming(this))
        connection_.setStreaming(nullptr);
    impl_->dropResult();
}

void Query::closeFromConnection() noexcept {
    if (!impl_->connectionGone && connection_.isStreaming(this))
        connection_.setStreaming(nullptr);
    impl_->dropResult();
    // A prepared statement does not outlive its connection.
    impl_->stmt.reset();
}

// The flag is set last, since closeFromConnection skips unregistering from the connection once it
// is true.
void Query::connectionDestroyed() noexcept {
    closeFromConnection();
    impl_->connectionGone = true;
}

void Query::holdRemainingRows() {
    if (connection_.isStreaming(this))
        connection_.finishStreaming();
}

// Each call appends the current row, so calling it twice on one row keeps that row twice.
void Query::keepRow() {
    Impl& d = *impl_;
    if (!d.open)
        raiseClosed(name_);
    if (!d.resultForwardOnly || d.row < 0)
        throw DatabaseError(name_ + ": Only a row of a forward-only result can be kept");
    std::vector<Impl::KeptValue>& values = d.kept.emplace_back(d.columns.size());
    for (std::size_t i = 0; i < d.columns.size(); ++i) {
        const Column& c = d.columns[i];
        Impl::KeptValue& v = values[i];
        v.integer = c.integer;
        v.number = c.number;
        v.isNull = c.isNull;
        v.length = c.length;
        const std::string_view text = c.textView();
        v.text.assign(text.begin(), text.end());
    }
}

void Query::holdKeptRows() {
    Impl& d = *impl_;
    if (!d.open)
        raiseClosed(name_);
    if (!d.resultForwardOnly || !d.eof)
        throw DatabaseError(name_ +
                            ": Kept rows are held once the result has been read to its end");
    if (connection_.isStreaming(this))
        connection_.setStreaming(nullptr);
    mysql_stmt_free_result(d.stmt.get());
    d.resultForwardOnly = false;
    d.keptRowsHeld = true;
    d.rowCount = static_cast<std::int64_t>(d.kept.size());
    d.editing = false;
    // Stored amounts are keyed by row number, and kept rows are numbered anew: keeping rows 4 and
    // 7 makes them rows 0 and 1.
    d.stored.clear();
    d.row = -1;
    d.eof = true;
    if (d.rowCount > 0)
        d.loadKept(0);
}

void Query::finishStreaming() {
    // The rows not yet read are taken in at once; the walk goes on from the current row.
    if (impl_->open && impl_->stmt && mysql_stmt_store_result(impl_->stmt.get())) {
        // The error is taken before close(), which works on the same statement handle.
        DatabaseError error = stmtError(impl_->stmt.get());
        close();
        throw error;
    }
}

bool Query::isOpen() const {
    return impl_->open;
}

std::int64_t Query::recordCount() const {
    if (!impl_->open)
        return 0;
    if (impl_->resultForwardOnly) {
        throw DatabaseError(name_ + ": The number of rows of a forward-only result is not known");
    }
    return impl_->rowCount;
}

void Query::first() {
    Impl& d = *impl_;
    if (!d.open)
        raiseClosed(name_);
    if (d.resultForwardOnly) {
        // Staying on row 0 is allowed until next() has run past it; a one-row result already at
        // its end is refused. An empty result returns quietly.
        if (d.row <= 0 && !(d.eof && d.row == 0))
            return;
        throw DatabaseError(name_ + ": A forward-only result cannot go back to its first row");
    }
    d.editing = false;
    if (d.rowCount == 0)
        return;
    if (d.keptRowsHeld) {
        d.loadKept(0);
        return;
    }
    // Seeking only sets the position in the stored rows; the fetch after it fills the buffers.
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
    // At the end further calls change nothing. After three rows `row` stays 2, so the reads still
    // return the last row.
    if (d.eof)
        return;
    d.editing = false;
    if (d.keptRowsHeld) {
        if (d.row + 1 < d.rowCount)
            d.loadKept(d.row + 1);
        else
            d.eof = true;
        return;
    }
    if (d.fetch()) {
        ++d.row;
    } else {
        // The last row stays current, as it was before the move.
        d.eof = true;
        if (connection_.isStreaming(this))
            connection_.setStreaming(nullptr);
    }
}

// The fetch also moves the client's position on, so next() continues with the row after this one.
void Query::seek(std::int64_t row) {
    Impl& d = *impl_;
    if (!d.open)
        raiseClosed(name_);
    if (d.resultForwardOnly)
        throw DatabaseError(name_ + ": A forward-only result cannot move to a row");
    if (row < 0 || row >= d.rowCount)
        throw DatabaseError(name_ + ": The result has no row " + std::to_string(row));
    d.editing = false;
    if (d.keptRowsHeld) {
        d.loadKept(row);
        return;
    }
    mysql_stmt_data_seek(d.stmt.get(), static_cast<unsigned long long>(row));
    if (!d.fetch())
        throw DatabaseError(name_ + ": The result has no row " + std::to_string(row));
    d.row = row;
    d.eof = false;
}

bool Query::eof() const {
    return impl_->eof;
}

// Runs the statement again and returns to the first row whose values all equal those of the row
// that was current, or to the first row if none does. The values are copied before close(), which
// clears the columns.
void Query::refresh() {
    Impl& d = *impl_;
    if (!d.open)
        raiseClosed(name_);
    if (d.resultForwardOnly || d.keptRowsHeld) {
        throw DatabaseError(name_ + ": A forward-only result cannot be run again");
    }
    std::vector<Variant> old;
    if (d.row >= 0) {
        for (int i = 0; i < static_cast<int>(d.columns.size()); ++i) old.push_back(value(i));
    }
    close();
    open();
    if (old.empty() || d.rowCount == 0)
        return;
    // open() has already fetched row 0, so each pass compares before it fetches the next row.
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
    first();
}

}  // namespace conferez::db
