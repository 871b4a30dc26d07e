#pragma once

#include <array>
#include <vector>

#include "arithmetic/Currency.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "passes/CorrectionPass.h"
#include "passes/IatMode.h"
#include "passes/Pairs.h"

// The correction walk: which rows take the corrections, and with what value.
namespace conferez::correction {

// The four pairs that are corrected, in the order every step treats them; the gross sale is
// neither compared nor corrected.
inline constexpr std::array<PairIndex, 4> kCorrected{kCancellations, kDiscounts, kIncreases,
                                                     kNetSale};

// What the walk corrects: each pair's printer total and sales total as the verification left
// them, and the IAT mode it summed in.
struct WalkTotals {
    std::array<Currency, kPairCount> ecf{};
    std::array<Currency, kPairCount> sales{};
    IatMode iatMode = IatMode::Rounding;
};

// What the walk decided: the stores, in the order they are to be sent, and the corrected totals
// they leave different.
struct WalkResult {
    std::vector<PlannedStore> stores;
    std::vector<UnresolvedTotal> unresolved;
};

// The walk over the day's rows that `items` holds (the correction item query, open, its rows
// held), in the query's order. Discounts and increases each take their whole difference in the
// first row that qualifies and keeps a value above zero. Cancellations take theirs in the unit
// price of the first row that qualifies and has a price of up to three decimals (and of the
// column's scale), above zero, that moves the row's amount as the verification computes it by
// exactly the difference. The net sale comes last, its difference what remains once the others
// are in (whether or not it differed before), recomputed from the rows as they leave them, and
// goes into a unit price as the cancellations do. `connection` computes the amounts of a row
// with new values as the item query does. Each store is made ready on its row, which then holds
// its new value; nothing is sent. Raises what reading a row raises, and the conversion error of
// a null amount in a row that qualifies.
WalkResult walkCorrections(db::Query& items, db::Connection& connection, const WalkTotals& totals);

}  // namespace conferez::correction
