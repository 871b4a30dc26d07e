/*
 * Finds how a row reads on the server once a store has changed it, and carries that into the
 * stores still to come. readMovementRows() takes the rows of the store's movement beforehand;
 * readStoredRow() reads them again afterwards and picks the one that was not there;
 * followStoredRow() puts its values into the later planned stores of the same row. Values read are
 * placed by their position in sql::kItemColumns, so movementItemsQuery() has to select the columns
 * in that order.
 */
#include "passes/StoredRow.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <stdexcept>

#include "database/Query.h"
#include "passes/Statements.h"

namespace conferez::correction {
namespace {

const Variant& movementOf(const PlannedStore& store) {
    for (const auto& [column, value] : store.row) {
        if (db::equalsIgnoreCase(column, "idMovimentacao"))
            return value;
    }
    throw std::logic_error("the store's row holds no idMovimentacao");
}

void openMovementRows(db::Query& rows, const PlannedStore& store) {
    rows.setSQL(sql::movementItemsQuery());
    rows.setParam("idMovimentacao", movementOf(store));
    rows.open();
}

std::vector<std::optional<std::string>> texts(const db::Query& rows) {
    std::vector<std::optional<std::string>> row;
    for (int n = 0; n < static_cast<int>(sql::kItemColumns.size()); ++n) {
        // A null becomes an empty optional, so that it never compares equal to an empty text.
        if (rows.value(n).isNull())
            row.emplace_back();
        else
            row.emplace_back(rows.asString(n));
    }
    return row;
}

std::size_t indexOf(const char* column) {
    for (std::size_t n = 0; n < sql::kItemColumns.size(); ++n) {
        if (db::equalsIgnoreCase(sql::kItemColumns[n], column))
            return n;
    }
    // One past the last position means the column is not in the list; followStoredRow() leaves
    // such a column alone.
    return sql::kItemColumns.size();
}

}  // namespace

MovementRows readMovementRows(db::Connection& connection, const PlannedStore& store) {
    db::Query rows(connection, "ZQueryItensDoCupom");
    openMovementRows(rows, store);
    MovementRows read;
    for (rows.first(); !rows.eof(); rows.next()) read.push_back(texts(rows));
    return read;
}

std::optional<StoredRow> readStoredRow(db::Connection& connection, const PlannedStore& store,
                                       const MovementRows& before) {
    db::Query rows(connection, "ZQueryItemGravado");
    openMovementRows(rows, store);
    // The rows before, as many times as each stood; a row now that is none of them is new.
    std::map<std::vector<std::optional<std::string>>, int> standing;
    for (const auto& row : before) ++standing[row];
    std::optional<std::int64_t> added;
    std::size_t addedRows = 0;
    std::int64_t n = 0;
    for (rows.first(); !rows.eof(); rows.next(), ++n) {
        const auto found = standing.find(texts(rows));
        // Each match uses up one standing copy, so duplicates are told apart by number: with A, B,
        // B before and A, B, C now, A and one B are used up and C is the added row.
        if (found != standing.end() && found->second > 0) {
            --found->second;
        } else {
            added = n;
            ++addedRows;
        }
    }
    // A store that left its row reading as before adds none, and a row inserted or deleted
    // meanwhile changes the count; in neither case can the stored row be told, so nothing is
    // returned.
    if (addedRows != 1 || rows.recordCount() != static_cast<std::int64_t>(before.size()))
        return std::nullopt;
    rows.seek(*added);
    StoredRow row;
    for (int k = 0; k < static_cast<int>(sql::kItemColumns.size()); ++k) {
        row.values.emplace_back(sql::kItemColumns[k], rows.value(k));
        row.bound.push_back(rows.boundValue(k));
    }
    return row;
}

void followStoredRow(std::vector<PlannedStore>& stores, std::size_t stored, const StoredRow& row) {
    const PlannedStore& s = stores.at(stored);
    // Columns that the stores of the row from `s` on change: a later store of the row holds its
    // own view of those written before it, and is made ready over them.
    std::vector<std::string> changed{s.change.column};
    const auto isChanged = [&](const std::string& column) {
        return std::any_of(changed.begin(), changed.end(),
                           [&](const std::string& c) { return db::equalsIgnoreCase(c, column); });
    };
    for (std::size_t k = stored + 1; k < stores.size(); ++k) {
        PlannedStore& later = stores[k];
        // Equal column counts are needed because the rows are compared position by position below.
        if (!later.update || later.update->byPrimaryKey || later.row.size() != s.row.size())
            continue;
        // The same row: it reads as `s` read it, but for the columns written since.
        bool sameRow = true;
        for (std::size_t c = 0; sameRow && c < s.row.size(); ++c) {
            if (!isChanged(s.row[c].first))
                sameRow = later.row[c].second == s.row[c].second;
        }
        if (!sameRow)
            continue;
        for (std::size_t c = 0; c < later.row.size(); ++c) {
            const std::string& column = later.row[c].first;
            const std::size_t read = indexOf(column.c_str());
            // Say stores 0, 1 and 2 change subTotal, valDesconto and valAcrecimo of one row, and
            // store 0 was just written. Store 1 takes every column as read; store 2 takes all but
            // valDesconto, where it already holds the value store 1 is to write. The column of `s`
            // itself is refreshed in both, as the row now shows what the server kept of it.
            if (read >= row.values.size() ||
                (isChanged(column) && !db::equalsIgnoreCase(column, s.change.column)))
                continue;
            later.row[c].second = row.values[read].second;
            // The update holds its own copies of the values read, apart from later.row, so they
            // have to be brought along too.
            for (auto& [name, value] : later.update->identity) {
                if (db::equalsIgnoreCase(name, column))
                    value = row.bound[read];
            }
            for (db::UpdateSpec::Change& change : later.update->changes) {
                if (db::equalsIgnoreCase(change.column, column))
                    change.read = row.bound[read];
            }
        }
        changed.push_back(later.change.column);
    }
}

}  // namespace conferez::correction
