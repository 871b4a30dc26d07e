#include "passes/ItemAmounts.h"

#include "arithmetic/Variant.h"
#include "arithmetic/uCalculo.h"

#include <exception>

namespace conferez {

std::array<int, kPairCount> itemAmountColumns(const db::Query& rows) {
    std::array<int, kPairCount> columns;
    for (int k = 0; k < kPairCount; ++k) columns[k] = rows.fieldIndex(kPairs[k].salesColumn);
    return columns;
}

namespace {

void add(Currency& total, int iatIndex, double amount) {
    const Variant reduced = iatIndex == 0 ? TCalculo::Arredondamento(-2, amount)
                                          : TCalculo::Truncamento(-2, amount);
    total = toCurrency(mixedSum(Variant(total), reduced));
}

}  // namespace

void addItemAmounts(const db::Query& rows, const std::array<int, kPairCount>& columns,
                    int selectedIatIndex, BothModes& totals) {
    const int selected = selectedIatIndex == 0 ? 0 : 1;
    const int other = 1 - selected;
    bool& otherFailed = other == 0 ? totals.roundingFailed : totals.truncationFailed;
    for (int k = 0; k < kPairCount; ++k) {
        const double amount = rows.asFloat(columns[k]);
        add(totals.mode(selected)[k], selected, amount);
        if (!otherFailed) {
            try {
                add(totals.mode(other)[k], other, amount);
            } catch (const std::exception&) {
                otherFailed = true;
            }
        }
    }
}

const char* iatCaption(int iatIndex) {
    return iatIndex == 0 ? "Arredondamento" : "Truncamento";
}

}  // namespace conferez
