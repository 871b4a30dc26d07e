#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "arithmetic/Currency.h"

// Which new unit prices can move an item's amount by a difference.
namespace conferez::correction {

// A decimal number exactly: `units` of 10^-scale.
struct ExactDecimal {
    std::int64_t units = 0;
    int scale = 0;

    bool operator==(const ExactDecimal&) const = default;
};

// A number as the server writes it ("-12.3400", "5", ".5"); none for anything else or for more
// digits than the search works with. Decimals beyond the ninth are dropped: a double's shortest
// text may carry seventeen, and the search only needs where the price lies.
std::optional<ExactDecimal> parseExactDecimal(std::string_view text);

// The most decimals a fiscal coupon's unit price carries.
inline constexpr int kUnitPriceDecimals = 3;

// The unit prices of `scale` decimals (0 to kUnitPriceDecimals) that may move the amount of an
// item of quantity `qtde` (1 or more) and unit price `valUn` by `difference`, in the order the
// correction tries them (an amount that is a column's value itself, a discount or an increase, is
// a price of quantity 1): nearest to valUn + difference / qtde first, of two equally near the one
// nearer valUn. An amount brought to two decimals moves by a cent when the quantity times the
// price moves by a cent, so every price that can give the moved amount lies within a cent over
// the quantity of that point: the list holds every price of the scale in that reach (and one step
// beyond on each side, for the arithmetic's last bit), zero and below included: the correction
// takes the first that gives the amount, and none where that one is not above zero.
std::vector<Currency> unitPriceCandidates(ExactDecimal valUn, ExactDecimal qtde,
                                          Currency difference, int scale);

}  // namespace conferez::correction
