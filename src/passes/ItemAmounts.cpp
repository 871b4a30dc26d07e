#include "passes/ItemAmounts.h"

#include "arithmetic/Variant.h"
#include "arithmetic/uCalculo.h"

namespace conferez {

void addItemAmount(Currency& total, double amount, bool rounding) {
    const Variant reduced =
        rounding ? TCalculo::Arredondamento(-2, amount) : TCalculo::Truncamento(-2, amount);
    total = toCurrency(mixedSum(Variant(total), reduced));
}

}  // namespace conferez
