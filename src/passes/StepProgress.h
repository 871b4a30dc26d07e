#pragma once

#include <cstddef>
#include <functional>

#include "passes/Reductions.h"

namespace conferez {

// Where a step over many days stands, before each day: `done` of `total` days, and the day next.
// The callback returns false to stop there (the window closed, Ctrl+C): every day already done
// stays whole and no other is begun.
struct MonthProgress {
    std::size_t done = 0;
    std::size_t total = 0;
    const ReductionKey* day = nullptr;
};
using MonthProgressCallback = std::function<bool(const MonthProgress&)>;

// Whether the step goes on to `day`, the next after `done` of `total`: always without a callback.
inline bool keepGoing(const MonthProgressCallback& progress, std::size_t done, std::size_t total,
                      const ReductionKey& day) {
    return !progress || progress(MonthProgress{done, total, &day});
}

}  // namespace conferez
