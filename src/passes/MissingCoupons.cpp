#include "passes/MissingCoupons.h"

#include "passes/MovementFilter.h"

namespace conferez {

namespace {

constexpr const char* kCouponQuery =
    "SELECT m.CCF FROM movimentacao m WHERE" CONFEREZ_MOVEMENT_FILTER "ORDER BY m.CCF";

}  // namespace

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

void runCouponScan(WindowPort& window, db::Query& ZQuery3, const std::string& numFabricacao,
                   std::int32_t cooInicial, std::int32_t cooFinal, bool missingCouponFlag,
                   std::vector<std::string>& messages) {
    ZQuery3.setSQL(kCouponQuery);
    // Streamed like the item walk: a day of many coupons is read once, never held.
    ZQuery3.setForwardOnly(true);
    ZQuery3.setParam("numFabricacao", Variant(numFabricacao));
    ZQuery3.setParam("cooInicial", Variant(cooInicial));
    ZQuery3.setParam("cooFinal", Variant(cooFinal));
    ZQuery3.open();

    MissingCouponScan scan(window, missingCouponFlag, kCouponScanPrefix, messages, &ZQuery3);
    const int ccf = ZQuery3.fieldIndex("CCF");
    for (ZQuery3.first(); !ZQuery3.eof(); ZQuery3.next()) scan.check(ZQuery3.asInteger(ccf));
}

}  // namespace conferez
