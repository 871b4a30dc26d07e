#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/Query.h"
#include "passes/WindowPort.h"

namespace conferez {

inline constexpr std::string_view kItemScanPrefix = "Os itens ou o Cupom CCF :";
inline constexpr std::string_view kCouponScanPrefix = "CCF :";

// One scan over coupon counters (CCF) in ascending order. When the operator asked for missing
// coupons, a jump of more than one between two rows names the first number missing from the gap
// in a modal message, also kept in `messages`; the scan goes on once the operator has closed it.
// A counter of 0 or below (a null reads as 0) is never the start of a gap, and neither is the
// first row.
class MissingCouponScan {
  public:
    // `rows` is the result being scanned: a message waits on the operator, and a result still
    // streaming from the server would hold it (and, on some engines, its read locks) meanwhile.
    MissingCouponScan(WindowPort& window, bool missingCouponFlag, std::string_view prefix,
                      std::vector<std::string>& messages, db::Query* rows = nullptr)
        : window_(window),
          enabled_(missingCouponFlag),
          prefix_(prefix),
          messages_(messages),
          rows_(rows) {}

    void check(std::int32_t counter);

  private:
    WindowPort& window_;
    bool enabled_;
    std::string_view prefix_;
    std::vector<std::string>& messages_;
    db::Query* rows_;
    std::int32_t previous_ = 0;
};

// The coupons themselves (one row per fiscal coupon of the printer in the COO range, "M"
// movements left out) scanned for gaps with the prefix "CCF :". Leaves the query open at its end.
void runCouponScan(WindowPort& window, db::Query& coupons, const std::string& numFabricacao,
                   std::int32_t cooInicial, std::int32_t cooFinal, bool missingCouponFlag,
                   std::vector<std::string>& messages);

}  // namespace conferez
