#include "passes/ItemAmounts.h"

#include <exception>

#include "arithmetic/TwoDecimals.h"
#include "arithmetic/Variant.h"

namespace conferez {

void addItemAmount(Currency& total, double amount, bool rounding) {
    // Zero in either mode, and adding it leaves the total as it is: most items have no discount,
    // increase or cancellation.
    if (amount == 0)
        return;
    const Variant reduced = rounding ? Arredondamento(-2, amount) : Truncamento(-2, amount);
    total = toCurrency(mixedSum(Variant(total), reduced));
}

std::array<int, kPairCount> itemAmountColumns(const db::Query& rows) {
    std::array<int, kPairCount> columns;
    for (int k = 0; k < kPairCount; ++k) columns[k] = rows.fieldIndex(kPairs[k].salesColumn);
    return columns;
}

void addItemAmounts(const db::Query& rows, const std::array<int, kPairCount>& columns,
                    int selectedIatIndex, BothModes& totals) {
    const int selected = selectedIatIndex == 0 ? 0 : 1;
    const int other = 1 - selected;
    bool& otherFailed = other == 0 ? totals.roundingFailed : totals.truncationFailed;
    for (int k = 0; k < kPairCount; ++k) {
        const double amount = rows.asFloat(columns[k]);
        addItemAmount(totals.mode(selected)[k], amount, selected == 0);
        if (otherFailed)
            continue;
        try {
            addItemAmount(totals.mode(other)[k], amount, other == 0);
        } catch (const std::exception&) {
            otherFailed = true;
        }
    }
}

const char* iatCaption(int iatIndex) {
    return iatIndex == 0 ? "Arredondamento" : "Truncamento";
}

}  // namespace conferez
