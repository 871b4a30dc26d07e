#pragma once

#include <array>

#include "arithmetic/Currency.h"
#include "database/Query.h"
#include "passes/IatMode.h"
#include "passes/Pairs.h"

namespace conferez {

// The readers of the five item amounts of the item statements (sql::itemQuery), in kPairs order
// and under the names of the sales totals, and of the same amounts in parts: what the server
// decides of the item once (situacaoItem: kItemSold for an item that counts towards discounts,
// increases and net sale, kItemCancelled for one that counts as cancelled, 0 for neither), the
// item gross as TotalBruto, and the discount, increase and net of a sold item (descontoItem,
// acrescimoItem, liquidoItem), each 0 where the five-amount form has 0.
inline constexpr int kItemCancelled = 1;
inline constexpr int kItemSold = 2;

// Where the parts are in a result, resolved once per result.
struct ItemPartColumns {
    int situation, gross, discount, increase, net;
};
ItemPartColumns itemPartColumns(const db::Query& rows);

// The current row's five amounts from its parts, in kPairs order; reads only the parts that the
// item's situation uses.
std::array<double, kPairCount> itemAmountsOf(const db::Query& rows, const ItemPartColumns& columns);

// Adds one item amount to a sales total: the amount brought to two decimals on its own under
// the IAT mode, then added as the verification pass adds it.
void addItemAmount(Currency& total, double amount, IatMode iat);

using Totals = std::array<Currency, kPairCount>;

// Totals under both IAT modes, summed from the same rows.
struct BothModes {
    Totals rounding{};
    Totals truncation{};
    // A mode that was not selected and whose two-decimal operation failed on some item: its
    // totals mean nothing. The selected mode's errors are raised instead.
    bool roundingFailed = false;
    bool truncationFailed = false;

    const Totals& mode(IatMode iat) const {
        return iat == IatMode::Rounding ? rounding : truncation;
    }
    Totals& mode(IatMode iat) { return iat == IatMode::Rounding ? rounding : truncation; }
    bool failed(IatMode iat) const {
        return iat == IatMode::Rounding ? roundingFailed : truncationFailed;
    }
};

// Where the five amounts are in a result, resolved once per result.
std::array<int, kPairCount> itemAmountColumns(const db::Query& rows);

// The current row's five amounts, each added to both sets of totals by addItemAmount. Raises
// what the reads and the selected mode's two-decimal operation raise; an error of the other mode
// only marks it failed.
void addItemAmounts(const db::Query& rows, const std::array<int, kPairCount>& columns,
                    IatMode selectedIatMode, BothModes& totals);
// The same for an item's five amounts as read (itemAmountsOf).
void addItemAmounts(const std::array<double, kPairCount>& amounts, IatMode selectedIatMode,
                    BothModes& totals);

}  // namespace conferez
