#include "passes/MissingCoupons.h"

#include "passes/Statements.h"

namespace conferez {

void MissingCouponScan::check(std::int32_t counter) {
    // 64-bit so that a negative counter after a positive one cannot overflow.
    const std::int64_t p = previous_;
    if (enabled_ && p > 0 && std::int64_t{counter} - p > 1) {
        std::string message(prefix_);
        message += std::to_string(p + 1);
        message += " Está faltando.";
        if (rows_)
            rows_->holdRemainingRows();
        messages_.push_back(message);
        window_.showMessage(message);
    }
    previous_ = counter;
}

void runCouponScan(WindowPort& window, db::Query& coupons, const std::string& numFabricacao,
                   std::int32_t cooInicial, std::int32_t cooFinal, bool missingCouponFlag,
                   std::vector<std::string>& messages) {
    coupons.setSQL(sql::couponCountersQuery());
    // Streamed like the item walk: a day of many coupons is read once, never held.
    coupons.setForwardOnly(true);
    coupons.setParam("numFabricacao", Variant(numFabricacao));
    coupons.setParam("cooInicial", Variant(cooInicial));
    coupons.setParam("cooFinal", Variant(cooFinal));
    coupons.open();

    MissingCouponScan scan(window, missingCouponFlag, kCouponScanPrefix, messages, &coupons);
    const int ccf = coupons.fieldIndex("CCF");
    for (coupons.first(); !coupons.eof(); coupons.next()) scan.check(coupons.asInteger(ccf));
}

}  // namespace conferez
