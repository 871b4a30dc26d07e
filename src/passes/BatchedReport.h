#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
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
    int reductionsOfDay = 0;     // the printer's Z reductions of the day
    std::int64_t idReducao = 0;  // of the one used, the lowest
    std::int32_t cooInicial = 0;
    std::int32_t cooFinal = 0;
    std::array<Currency, kPairCount> ecf{};
    // The sales totals by IAT mode: 0 rounding, 1 truncation.
    std::array<std::array<Currency, kPairCount>, 2> sales{};
    // A mode whose two-decimal operation failed on some item of the day, with the error's text:
    // its sales totals mean nothing.
    std::array<bool, 2> failed{};
    std::array<std::string, 2> failures{};

    // The five pairs as the verification pass shows them under the IAT mode.
    std::array<PairResult, kPairCount> pairs(IatMode iatMode) const;
    // A reduction found, summed under the IAT mode without failing, and every pair equal.
    bool agrees(IatMode iatMode) const;
    bool failedIn(IatMode iatMode) const { return failed[iatMode == IatMode::Rounding ? 0 : 1]; }
};

// Z reductions that a printer's CRZ sequence says were made and that the database lacks: the
// counters from `firstCrz` to `lastCrz`, between the printer's reductions of `after` and
// `before` (a date not known when the neighbour has none).
struct MissingReductions {
    std::string serial;
    std::int64_t firstCrz = 0;
    std::int64_t lastCrz = 0;
    std::optional<CalendarDate> after;
    std::optional<CalendarDate> before;
};

// The lines of the reductions `keys` (as listReductions gives them, on the connection it opened),
// in the same order, each given to `onLine` as soon as its printer is summed, followed by the
// gaps of that printer's CRZ sequence next to its reductions in the range, given to `onGap` in
// CRZ order. Per printer, one statement reads its reductions in the keys' range (with their
// neighbours' counters) and one more streams the items of all of them, summed per reduction as
// they arrive; the statements are prepared once for all printers. Raises on failure; the lines
// given so far stay given.
void runBatchedReport(DatabaseObjects& db, const std::vector<ReductionKey>& keys,
                      const std::function<void(const ReportedReduction&)>& onLine,
                      const std::function<void(const MissingReductions&)>& onGap = {});

}  // namespace conferez
