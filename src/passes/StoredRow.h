#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "arithmetic/Variant.h"
#include "database/Connection.h"
#include "database/UpdateStatement.h"
#include "passes/CorrectionPass.h"

// A row of `itens` that a store names by every column (a table without a primary key), found
// again once stored: the row as the server then holds it, with whatever a shop's trigger derived
// from the store (a subTotal kept by the shop's own rule). What the trigger wrote is the store's
// own: the later stores of the step and the journal name the row as it then stands.
namespace conferez::correction {

// The rows of the store's movement as the server holds them, each column's exact text (none for
// a null), read in the locked step: nothing but the step's own stores changes them until it ends.
using MovementRows = std::vector<std::vector<std::optional<std::string>>>;

// The row a store wrote, as the server holds it, in sql::kItemColumns' order: as ItemStore::row
// holds a row, and as a store names it.
struct StoredRow {
    std::vector<std::pair<std::string, Variant>> values;
    std::vector<db::BoundValue> bound;
};

// The rows of the movement of the store's row. Raises the database's error.
MovementRows readMovementRows(db::Connection& connection, const PlannedStore& store);

// The row the store wrote: the one row of its movement that was not there before it (`before`,
// read just before it was sent). None where the rows changed otherwise, which no locked step lets
// happen (a user who may not lock the tables): the row is then named as it was read. Raises the
// database's error.
std::optional<StoredRow> readStoredRow(db::Connection& connection, const PlannedStore& store,
                                       const MovementRows& before);

// After stores[stored] wrote `row`: each later store of the same row names it as it now stands,
// but for the columns that stores between them change.
void followStoredRow(std::vector<PlannedStore>& stores, std::size_t stored, const StoredRow& row);

}  // namespace conferez::correction
