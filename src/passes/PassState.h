#pragma once

#include <cstdint>

#include <optional>
#include "arithmetic/Currency.h"
#include "database/Connection.h"
#include "database/Query.h"

#include "passes/Pairs.h"
#include "passes/VerificationResult.h"
#include "passes/WalkCandidates.h"

namespace conferez {

// The state that the verification pass leaves for the correction pass; owned by the form. What
// the last verification found is the one place where its COO range and its five sales totals are
// kept: cooInicial, cooFinal and TotalBruto ... TotalLiquido are names for them there.
struct PassState {
    // What the last verification pass found, and whether it ran to its end: a correction must
    // only ever write what the operator saw verified. While its item walk runs, the sales totals
    // hold the sums so far.
    VerificationResult verification;

    // Set where a dry run of the correction follows the verification at once (the command line's
    // `correct --dry-run`): the verification then keeps, as it reads the day, the first rows of
    // each corrected total in the walk's order, and the dry run decides from them without reading
    // the day again. What it kept belongs to the last verification pass; none where it kept none.
    bool keepCandidates = false;
    std::optional<correction::CandidateKeeper> candidates;

    std::int32_t& cooInicial() { return verification.cooInicial; }
    std::int32_t cooInicial() const { return verification.cooInicial; }
    std::int32_t& cooFinal() { return verification.cooFinal; }
    std::int32_t cooFinal() const { return verification.cooFinal; }

    // The sales total of a pair (kPairs order).
    Currency& salesTotal(int pair) { return verification.pairs[pair].sales; }
    const Currency& salesTotal(int pair) const { return verification.pairs[pair].sales; }
    const Currency& TotalBruto() const { return salesTotal(kGrossSale); }
    const Currency& TotalCancelamento() const { return salesTotal(kCancellations); }
    const Currency& TotalDesconto() const { return salesTotal(kDiscounts); }
    const Currency& TotalAcrescimo() const { return salesTotal(kIncreases); }
    const Currency& TotalLiquido() const { return salesTotal(kNetSale); }
};

// The database objects the form owns, shared by all passes. Each query carries, in its error
// texts, the name operators have always seen ("ZQuery2: Field ... not found").
//
// What one pass leaves open for the next:
// - reductionQuery: the verification pass leaves the printer's reduction row open on its first
//   row; the correction pass reads the printer's totals from that row (and, with no row open,
//   stops on the data layer's own error).
// - itemQuery: the items of the reduction's movements; the verification walks them streamed, the
//   correction re-opens it with its own statement and stores through it, the explanation reads
//   them for the differences.
// - couponQuery: the coupon counters the verification scans for gaps; the explanation reads the
//   coupons and the movements it leaves out through it. Nothing reads what it leaves.
// - connection: opened by each pass from the window's settings; a correction writes on the
//   connection its verification opened.
struct DatabaseObjects {
    db::Connection connection;
    db::Query itemQuery{connection, "ZQuery1"};
    db::Query reductionQuery{connection, "ZQuery2"};
    db::Query couponQuery{connection, "ZQuery3"};
};

}  // namespace conferez
