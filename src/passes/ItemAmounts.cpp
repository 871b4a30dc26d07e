#include "passes/ItemAmounts.h"

#include "arithmetic/Variant.h"
#include "arithmetic/uCalculo.h"

namespace conferez {

void addItemAmount(Currency& total, double amount, bool rounding) {
    // Zero in either mode, and adding it leaves the total as it is: most items have no discount,
    // increase or cancellation.
    if (amount == 0)
        return;
    const Variant reduced =
        rounding ? TCalculo::Arredondamento(-2, amount) : TCalculo::Truncamento(-2, amount);
    total = toCurrency(mixedSum(Variant(total), reduced));
}

}  // namespace conferez
