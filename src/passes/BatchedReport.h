#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "arithmetic/Currency.h"
#include "passes/Pairs.h"
#include "passes/PassState.h"
#include "passes/Reductions.h"
#include "passes/VerificationResult.h"

namespace conferez {

// One line of a report: what the verification pass finds for the printer and day, under both
// IAT modes.
struct ReportedReduction {
    std::string serial;
    CalendarDate date;
    bool reductionFound = false;
    std::int32_t cooInicial = 0;
    std::int32_t cooFinal = 0;
    std::array<Currency, kPairCount> ecf{};
    // The sales totals by IAT index: 0 rounding, 1 truncation.
    std::array<std::array<Currency, kPairCount>, 2> sales{};

    // The five pairs as the verification pass shows them under the IAT index.
    std::array<PairResult, kPairCount> pairs(int iatIndex) const;
    // Every pair equal under the IAT index.
    bool agrees(int iatIndex) const;
};

// The lines of the reductions `keys` (as listReductions gives them, on the connection it opened),
// in the same order, each given to `onLine` as soon as its printer is summed. Per printer, one
// statement reads its reductions in the keys' range and one more streams the items of all of
// them, summed per reduction as they arrive; the statements are prepared once for all printers.
// Raises on failure; the lines given so far stay given.
void runBatchedReport(DatabaseObjects& db, const std::vector<ReductionKey>& keys,
                      const std::function<void(const ReportedReduction&)>& onLine);

}  // namespace conferez
