#pragma once

#include <array>
#include <vector>

#include "arithmetic/Currency.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "passes/CorrectionPass.h"
#include "passes/IatMode.h"
#include "passes/Pairs.h"
#include "passes/WalkCandidates.h"

// The correction walk: which rows take the corrections, and with what value.
namespace conferez::correction {

// The rows of the day a walk decides with, which the correction item query holds: the first rows
// (of quantity 1 or more, in the query's order) that count in each corrected total, kept as the
// day is read. A walk needs very few: the first that takes each difference.
struct Candidates {
    std::vector<unsigned> pairs;          // for each row held, the totals it was kept for (1 << k)
    std::array<bool, kPairCount> more{};  // a total had more such rows than were kept
};

// How many rows of each total are kept at first, and by how much more each time the walk needs
// more than were kept.
inline constexpr std::size_t kFirstKept = 16;
inline constexpr std::size_t kMoreKept = 16;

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
    // Every row kept for some total refused its difference while the day has more that count in
    // it: the walk is to be made again over more of the day's rows (nothing it decided holds).
    bool needsMoreRows = false;
};

// The walk over the day's rows that `items` holds (the correction item query, open, its rows
// held: those of `candidates`, each tried only for the totals it was kept for), in the query's
// order. Discounts and increases each take their whole difference in the
// first row that qualifies and keeps a value above zero. Cancellations take theirs in the unit
// price of the first row that qualifies and has a price of up to three decimals (and of the
// column's scale), above zero, that moves the row's amount as the verification computes it by
// exactly the difference. The net sale comes last, its difference what remains once the others
// are in (whether or not it differed before), recomputed from the rows as they leave them, and
// goes into a unit price as the cancellations do. `connection` computes the amounts of a row
// with new values as the item query does. Each store is made ready on its row, which then holds
// its new value; nothing is sent. Raises what reading a row raises, and the conversion error of
// a null amount in a row that qualifies.
WalkResult walkCorrections(db::Query& items, db::Connection& connection, const WalkTotals& totals,
                           const Candidates& candidates);

}  // namespace conferez::correction
