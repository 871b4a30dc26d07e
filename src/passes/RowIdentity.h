#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "arithmetic/Currency.h"
#include "arithmetic/Variant.h"
#include "database/Query.h"
#include "journal/Journal.h"
#include "passes/PassState.h"

// A journaled store's row, found again in `itens` by the identity the journal keeps: the
// statements that settle and undo a store name the row with these.
namespace conferez {

// The table every journaled correction store names.
inline constexpr const char* kCorrectedTable = "itens";

// How `itens` stores the columns a correction writes, as the server describes them now: a
// journaled value is compared with a column as the column holds it. A FLOAT keeps the
// single-precision number nearest the value it was given, which no decimal equals; a DECIMAL
// keeps its own scale.
class StoredColumns {
  public:
    // Reads the columns' types: one statement, which sends no row. Raises the database's error.
    explicit StoredColumns(DatabaseObjects& db);
    // The value `column` holds once a store gives it `amount`, to bind where a statement compares
    // the column with it: a whole number, a DECIMAL at its scale, the double of a FLOAT or DOUBLE.
    Variant held(const std::string& column, Currency amount) const;
    // Whether the column holds the two amounts as one value.
    bool same(const std::string& column, Currency a, Currency b) const;

  private:
    int indexOf(const std::string& column) const;
    db::Query columns_;
};

// The row identity of a journaled store without its changed column, as an SQL condition on
// `itens` whose parameters ":k0", ":k1" ... take `values`. Raises for a store whose table or
// columns are not those the correction writes: the journal's names never reach the SQL unchecked.
// Where the identity names every column (a table without a primary key), each column may hold
// any value the row had from the store on: as the store found or left it (a column that a shop's
// trigger changed with the store is named both ways), and as each later store of the run into the
// row found or left it (`runStores`: the stores of the run; a value written, as `columns` holds
// it).
std::string identityCondition(const journal::Store& store, std::vector<Variant>& values,
                              const StoredColumns& columns,
                              const std::vector<journal::Store>& runStores = {});
// The changed column's name as the statements spell it; raises for a store that is not one of a
// column the correction writes.
std::string storedColumnName(const journal::Store& store);
// The value a store wrote, in ten-thousandths, as the server holds it.
std::int64_t newCount(const journal::Store& store);
// Whether the identity names every column (a table without a primary key).
bool identityIsWholeRow(const journal::Store& store);
// What the row holds now, in the journal's terms, each value compared as `columns` holds it.
journal::StoreState rowState(DatabaseObjects& db, const journal::Store& store,
                             const StoredColumns& columns,
                             const std::vector<journal::Store>& runStores = {});

}  // namespace conferez
