#include "passes/MissingCoupons.h"

namespace conferez {

namespace {

constexpr const char* kCouponQuery =
    "SELECT CCF FROM movimentacao"
    " WHERE tpNota = 'CF' AND numFabricacao = :numFabricacao AND stMov <> 'M'"
    " AND numNF BETWEEN :cooInicial AND :cooFinal"
    " ORDER BY CCF";

}  // namespace

void MissingCouponScan::check(std::int32_t counter, std::string_view prefix) {
    // 64-bit so that a negative counter after a positive one cannot overflow.
    const std::int64_t p = previous_;
    if (enabled_ && p > 0 && std::int64_t{counter} - p > 1) {
        std::string message(prefix);
        message += std::to_string(p + 1);
        message += " Está faltando.";
        if (rows_)
            rows_->holdRemainingRows();
        window_.showMessage(message);
    }
    previous_ = counter;
}

void runCouponScan(WindowPort& window, db::Query& ZQuery3, const std::string& numFabricacao,
                   std::int32_t cooInicial, std::int32_t cooFinal, bool missingCouponFlag) {
    ZQuery3.setSQL(kCouponQuery);
    // Streamed like the item walk: a day of many coupons is read once, never held.
    ZQuery3.setForwardOnly(true);
    ZQuery3.setParam("numFabricacao", Variant(numFabricacao));
    ZQuery3.setParam("cooInicial", Variant(cooInicial));
    ZQuery3.setParam("cooFinal", Variant(cooFinal));
    ZQuery3.open();

    MissingCouponScan scan(window, missingCouponFlag, &ZQuery3);
    scan.start();
    const int ccf = ZQuery3.fieldIndex("CCF");
    for (ZQuery3.first(); !ZQuery3.eof(); ZQuery3.next()) {
        scan.check(ZQuery3.asInteger(ccf), kCouponScanPrefix);
    }
}

}  // namespace conferez
