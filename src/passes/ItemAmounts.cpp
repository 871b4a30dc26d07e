/*
 * Sums item rows into sales totals under rounding and truncation in the same walk. A row's five
 * amounts are read straight from their columns or rebuilt from its parts, and either way the array
 * form of addItemAmounts adds them, pair by pair. Column indexes are looked up by name beforehand,
 * so the reads per row go by number.
 */
#include "passes/ItemAmounts.h"

#include <cstdint>
#include <exception>

#include "arithmetic/TwoDecimals.h"
#include "arithmetic/Variant.h"

namespace conferez {

void addItemAmount(Currency& total, double amount, IatMode iat) {
    // Zero in either mode, and adding it leaves the total as it is: most items have no discount,
    // increase or cancellation.
    if (amount == 0)
        return;
    // Each item is reduced before it is added, so the order matters: two items of 0.006 make 0.02
    // under rounding and 0.00 under truncation, while rounding their sum would give 0.01.
    const double reduced =
        iat == IatMode::Rounding ? arredondamentoValue(-2, amount) : truncamentoValue(-2, amount);
    total = mixedSum(total, reduced);
}

std::array<int, kPairCount> itemAmountColumns(const db::Query& rows) {
    std::array<int, kPairCount> columns;
    for (int k = 0; k < kPairCount; ++k) columns[k] = rows.fieldIndex(kPairs[k].salesColumn);
    return columns;
}

ItemPartColumns itemPartColumns(const db::Query& rows) {
    // Positional: the order must stay that of ItemPartColumns' fields.
    return {rows.fieldIndex("situacaoItem"), rows.fieldIndex(kPairs[kGrossSale].salesColumn),
            rows.fieldIndex("descontoItem"), rows.fieldIndex("acrescimoItem"),
            rows.fieldIndex("liquidoItem")};
}

std::array<double, kPairCount> itemAmountsOf(const db::Query& rows,
                                             const ItemPartColumns& columns) {
    // Starts at zero, so pairs the situation doesn't use stay 0; situation 0 leaves only the
    // gross.
    std::array<double, kPairCount> amounts{};
    amounts[kGrossSale] = rows.asFloat(columns.gross);
    const std::int32_t situation = rows.asInteger(columns.situation);
    if (situation == kItemCancelled) {
        amounts[kCancellations] = amounts[kGrossSale];
    } else if (situation == kItemSold) {
        amounts[kDiscounts] = rows.asFloat(columns.discount);
        amounts[kIncreases] = rows.asFloat(columns.increase);
        amounts[kNetSale] = rows.asFloat(columns.net);
    }
    return amounts;
}

void addItemAmounts(const db::Query& rows, const std::array<int, kPairCount>& columns,
                    IatMode selectedIatMode, BothModes& totals) {
    std::array<double, kPairCount> amounts{};
    for (int k = 0; k < kPairCount; ++k) amounts[k] = rows.asFloat(columns[k]);
    addItemAmounts(amounts, selectedIatMode, totals);
}

void addItemAmounts(const std::array<double, kPairCount>& amounts, IatMode selectedIatMode,
                    BothModes& totals) {
    const IatMode other = otherIatMode(selectedIatMode);
    // A reference into totals, so a failure on one row also skips this mode on later rows.
    bool& otherFailed =
        other == IatMode::Rounding ? totals.roundingFailed : totals.truncationFailed;
    for (int k = 0; k < kPairCount; ++k) {
        const double amount = amounts[k];
        // Outside the try: an error here reaches the caller, with earlier pairs already added.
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
