#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "arithmetic/Currency.h"
#include "arithmetic/Variant.h"
#include "database/Connection.h"
#include "database/UpdateStatement.h"

namespace conferez::db {

// Names (of columns, parameters, engines) compare as the server compares them: without regard
// to the case of their ASCII letters.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// A query object (ZQuery1 ...): a statement with named ":parameters" and, once opened, a result
// with a current row. Values reach the server only as bound parameters of a prepared statement.
class Query {
  public:
    Query(Connection& connection, std::string name);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    const std::string& name() const { return name_; }

    // Replaces the statement; closes the object (even for the same text). The named parameters
    // are taken from the new text, none with a value yet (sent as null).
    void setSQL(std::string sql);
    const std::string& sql() const;
    void setParam(std::string_view name, Variant value);

    // A forward-only result streams its rows from the server instead of holding them all; the
    // number of rows and "run again" are then not available. Off by default; kept across setSQL.
    void setForwardOnly(bool on);
    // Takes the rows of a forward-only result that the server has not yet sent into the client
    // at once, so that the server is free (no result half sent, no read lock held) while the
    // caller waits, on the operator for instance; the walk goes on from the current row. Does
    // nothing for a held result.
    void holdRemainingRows();
    // Keeps the current row of a forward-only result as read, for holdKeptRows: a walk over a
    // whole day keeps the few rows it decides with, and holds no other.
    void keepRow();
    // Once a forward-only result has been read to its end: the result becomes a held result of
    // the rows kept, in the order they were kept, standing on the first (none when none was
    // kept); they are read, moved through, edited and stored as a held result's rows are.
    void holdKeptRows();

    void open();  // runs the statement; the current row is the first, none when empty
    // Runs a statement that returns no rows (an UPDATE) with the parameters' current values;
    // closes the object first. Returns the rows the statement matched.
    std::int64_t execSQL();
    void close();  // drops the result; the statement and parameter values stay
    bool isOpen() const;

    std::int64_t recordCount() const;
    void first();
    void next();
    bool eof() const;
    // Stands on row `row` (0 the first) of a held result; raises for a forward-only result and
    // for a row the result does not have.
    void seek(std::int64_t row);
    // Runs the statement again with the parameters' current values and stands on the row holding
    // the same values as the old current row, else on the first row.
    void refresh();

    // Position of a result column, or raises "<name>: Field '<column>' not found".
    int fieldIndex(std::string_view column) const;

    // The five reads. Null, and every column while the result has no row:
    // integer 0, currency 0, number raises, text "", value null.
    std::int32_t asInteger(std::string_view column) const;
    Currency asCurrency(std::string_view column) const;
    double asFloat(std::string_view column) const;
    std::string asString(std::string_view column) const;
    Variant value(std::string_view column) const;
    // The same by position, for walks that resolve the positions once per result.
    std::int32_t asInteger(int index) const;
    Currency asCurrency(int index) const;
    double asFloat(int index) const;
    std::string asString(int index) const;
    Variant value(int index) const;

    // How the server computes with a column: a whole number, an exact decimal, a floating-point
    // number, or text (turned into a floating-point number).
    enum class NumberKind { Whole, Exact, Approximate, Text };
    NumberKind numberKind(int index) const;
    // The decimals a column keeps: a DECIMAL's scale, 0 for a whole number, none (-1) for a
    // floating-point number or a text.
    int decimals(int index) const;
    // The value a column of the current row holds once setCurrency gave it `amount`, as a text
    // that reads back to it exactly: a DECIMAL at its own scale, a whole number, a FLOAT as the
    // double it becomes in arithmetic.
    std::string heldText(int index, Currency amount) const;
    // A column of the current row as a store names it (a DECIMAL by its digits, a FLOAT or DOUBLE
    // by its double, a null as null), with an earlier store's value where the row took one.
    BoundValue boundValue(int index) const;

    // Row editing: only changed columns are written, all of one instance of one table (a join's
    // other tables are never written); the row identified by the table's primary key (looked up
    // once per result) when the result holds all of it, else by every non-blob column of that
    // instance with LIMIT 1; one UPDATE, bound values.
    void edit();
    void setCurrency(std::string_view column, Currency amount);
    void post();
    // The store of the edit made ready and not sent: the UPDATE post() would send, which names
    // the row by the values the result read, so that it can be sent (storeRow) once the result
    // is gone. The edit ends, and the row counts as stored: a later edit of it is named by its
    // new values. None when the edit changes nothing.
    std::optional<UpdateSpec> stageStore();

    // The state behind the object: defined in QueryImpl.h, for this layer's own files only.
    struct Impl;

  private:
    friend class Connection;
    void closeFromConnection() noexcept;
    void connectionDestroyed() noexcept;
    void finishStreaming();
    // Prepares the statement when it is not yet, and binds the parameters' current values to it.
    void prepareWithParameters();
    struct StagedStore;
    std::optional<StagedStore> stage();
    void markStored(const StagedStore& staged);

    Connection& connection_;
    std::string name_;
    std::unique_ptr<Impl> impl_;
};

// Sends a store that Query::stageStore made ready. Raises the server's error, or a Conflict when
// no row holds the values the store names any more: another client changed or deleted the row,
// and nothing was overwritten.
void storeRow(Connection& connection, const UpdateSpec& store);

}  // namespace conferez::db
