#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "passes/ItemAmounts.h"
#include "passes/PassState.h"
#include "passes/VerificationResult.h"
#include "passes/WindowPort.h"

namespace conferez {

// One fiscal coupon of the reduction, with its items summed under both IAT modes.
struct CouponLine {
    std::string idMovimentacao;
    std::int32_t ccf = 0;  // 0 for a null CCF
    bool ccfNull = false;
    std::int32_t coo = 0;
    std::string stMov;
    int itemCount = 0;
    BothModes totals;
};

// Why an item can explain a difference; an item may have several reasons.
enum ItemReason : unsigned {
    kModesDiffer = 1,          // rounding and truncation give it different amounts
    kNullAmount = 2,           // qtde, valUn, valAcrecimo or valDesconto is null: it adds 0
    kCancelledItemInSale = 4,  // marked "S" in an "E" coupon: a cancellation
    kCouponNotASale = 8,       // its coupon's status is not "E": every item counts as cancelled
};

struct ItemLine {
    std::string idItem;
    std::string idMovimentacao;
    std::int32_t ccf = 0;
    // Its coupon's CCF is null, or its coupon is none of the reduction's: it has no CCF to show.
    bool ccfNull = true;
    std::int32_t coo = 0;
    std::string stMov;
    std::string cancelado;
    // As the database holds them; empty for a null.
    std::string qtde, valUn, valAcrecimo, valDesconto;
    unsigned reasons = 0;
    BothModes amounts;  // this item alone
};

// A movement of the printer in the COO range that no total counts: an "M" movement, a document
// that is not a fiscal coupon, or one whose status or kind is not known.
struct LeftOutMovement {
    std::string idMovimentacao;
    std::int32_t ccf = 0;
    std::int32_t coo = 0;
    std::string stMov;
    std::string tpNota;
    bool ccfNull = false;  // the CCF read as 0 is a null
};

struct Explanation {
    VerificationResult verification;
    std::vector<CouponLine> coupons;  // CCF order
    std::vector<ItemLine> items;      // those with a reason, CCF order
    std::vector<LeftOutMovement> leftOut;
};

// A verification pass, then the reduction's coupons and the items and movements that can
// explain a difference. Reads only. Raises what the statements raise.
Explanation explainReduction(WindowPort& window, DatabaseObjects& db, PassState& state);

}  // namespace conferez
