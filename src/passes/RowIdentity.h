#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "arithmetic/Variant.h"
#include "journal/Journal.h"
#include "passes/PassState.h"

// A journaled store's row, found again in `itens` by the identity the journal keeps: the
// statements that settle and undo a store name the row with these.
namespace conferez {

// The table every journaled correction store names.
inline constexpr const char* kCorrectedTable = "itens";

// The row identity of a journaled store without its changed column, as an SQL condition on
// `itens` whose parameters ":k0", ":k1" ... take `values`. Raises for a store whose table or
// columns are not those the correction writes: the journal's names never reach the SQL unchecked.
// Where the identity names every column (a table without a primary key), a column that a later
// store of the same run wrote into the same row may hold either its value before or after that
// store: `runStores` are the stores of the run.
std::string identityCondition(const journal::Store& store, std::vector<Variant>& values,
                              const std::vector<journal::Store>& runStores = {});
// The changed column's name as the statements spell it; raises for a store that is not one of a
// column the correction writes.
std::string storedColumnName(const journal::Store& store);
// The value a store wrote, in ten-thousandths, as the server holds it.
std::int64_t newCount(const journal::Store& store);
// Whether the identity names every column (a table without a primary key).
bool identityIsWholeRow(const journal::Store& store);
// What the row holds now, in the journal's terms.
journal::StoreState rowState(DatabaseObjects& db, const journal::Store& store,
                             const std::vector<journal::Store>& runStores = {});

}  // namespace conferez
