#pragma once

#include <string>

#include "arithmetic/Currency.h"

namespace conferez {

// One change the correction walk makes (or, in a dry run, would make) to an item row.
struct ItemCorrection {
    std::string idItem;  // the row's identifier as text, for reports
    std::string idMovimentacao;
    std::string column;  // "valUn", "valDesconto" or "valAcrecimo"
    Currency oldValue;
    Currency newValue;

    bool operator==(const ItemCorrection&) const = default;
};

// Where a store stands once the pass knows it for good.
enum class StoreOutcome {
    Written,     // the server confirmed it (after COMMIT where the stores share a transaction)
    NotWritten,  // the server refused it, or rolled it back with the rest of its transaction
    Conflict,    // the row no longer held the value read: nothing was overwritten
    Unknown,     // the answer was lost: the server may hold it; only reading the row can tell
};

const char* storeOutcomeName(StoreOutcome outcome);  // "written", ...: for programs
// "gravado", "não gravado", or why the value may not be there: what a person reads beside a store.
const char* storeOutcomeWords(StoreOutcome outcome);

// A store sent whose value the server did not confirm.
struct UnwrittenStore {
    ItemCorrection change;
    StoreOutcome outcome = StoreOutcome::NotWritten;
};

}  // namespace conferez
