#pragma once

namespace conferez {

// The two-decimal rounding and truncation of the amounts that dominate a sales database
// (products and sums of a few decimals: up to six decimals, below 2^24) in integer arithmetic.
// Each gives exactly the double of the 80-bit path (Arredondamento with the tolerance 0.00001,
// Truncamento through the decimal text) and true, or false when the value lies outside the
// domain where that is proven; the caller then takes the 80-bit path. ExactTwoDecimals.cpp says
// why they agree. Neither raises.
bool roundTwoDecimalsExactly(double value, double& result);
bool truncateTwoDecimalsExactly(double value, double& result);

}  // namespace conferez
