/*
 * Adds the five amounts of an item row to the totals of both IAT modes. The column positions are
 * looked up once per result; each row's amounts are then reduced and added one at a time, the
 * selected mode first.
 */
#include "passes/ItemAmounts.h"

#include <exception>

#include "arithmetic/TwoDecimals.h"
#include "arithmetic/Variant.h"

namespace conferez {

void addItemAmount(Currency& total, double amount, IatMode iat) {
    // Zero in either mode, and adding it leaves the total as it is: most items have no discount,
    // increase or cancellation.
    if (amount == 0)
        return;
    // Each amount is reduced before the sum, not after: two items of 1.006 give 2.02 when rounded
    // and 2.00 when truncated.
    const Variant reduced =
        iat == IatMode::Rounding ? Arredondamento(-2, amount) : Truncamento(-2, amount);
    total = toCurrency(mixedSum(Variant(total), reduced));
}

std::array<int, kPairCount> itemAmountColumns(const db::Query& rows) {
    std::array<int, kPairCount> columns;
    for (int k = 0; k < kPairCount; ++k) columns[k] = rows.fieldIndex(kPairs[k].salesColumn);
    return columns;
}

void addItemAmounts(const db::Query& rows, const std::array<int, kPairCount>& columns,
                    IatMode selectedIatMode, BothModes& totals) {
    const IatMode other = otherIatMode(selectedIatMode);
    // A reference into `totals`, so a failure outlasts the row: later rows skip the other mode,
    // whose sums stay partial.
    bool& otherFailed =
        other == IatMode::Rounding ? totals.roundingFailed : totals.truncationFailed;
    for (int k = 0; k < kPairCount; ++k) {
        const double amount = rows.asFloat(columns[k]);
        addItemAmount(totals.mode(selectedIatMode)[k], amount, selectedIatMode);
        if (otherFailed)
            continue;
        try {
            addItemAmount(totals.mode(other)[k], amount, other);
        } catch (const std::exception&) {
            otherFailed = true;
        }
    }
}

}  // namespace conferez
