#pragma once

// The exact integer path of the two-decimal operations against the 80-bit path, bit for bit:
// shared by the strided test and the exhaustive program (bench/ExhaustiveTwoDecimals.cpp).

#include <cstdint>
#include <cstring>

#include "arithmetic/ExactTwoDecimals.h"
#include "arithmetic/TwoDecimals.h"

namespace conferez::agreement {

struct Disagreement {
    double value = 0;
    bool rounding = false;  // else truncation
    double exact = 0;
    double extended = 0;
};

struct Tally {
    std::uint64_t checked = 0;    // value and mode pairs
    std::uint64_t exactPath = 0;  // of them, those the integer path took
    std::uint64_t disagreements = 0;
    Disagreement first[8];
    int kept = 0;

    void add(const Tally& other) {
        checked += other.checked;
        exactPath += other.exactPath;
        disagreements += other.disagreements;
        for (int i = 0; i < other.kept && kept < 8; ++i) {
            first[kept++] = other.first[i];
        }
    }
};

inline bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline void note(Tally& tally, double value, bool rounding, double exact, double extended) {
    ++tally.disagreements;
    if (tally.kept < 8) {
        tally.first[tally.kept++] = {value, rounding, exact, extended};
    }
}

// Both modes for one value; the 80-bit path only where the integer path gave a double.
inline void check(double value, Tally& tally) {
    tally.checked += 2;
    double exact = 0;
    if (roundTwoDecimalsExactly(value, exact)) {
        ++tally.exactPath;
        const double extended = roundThroughExtended(value, -2);
        if (!sameBits(exact, extended)) {
            note(tally, value, true, exact, extended);
        }
    }
    if (truncateTwoDecimalsExactly(value, exact)) {
        ++tally.exactPath;
        const double extended = truncateThroughText(value, -2);
        if (!sameBits(exact, extended)) {
            note(tally, value, false, exact, extended);
        }
    }
}

// The amounts count / 10^decimals (each the double nearest to its decimal) for count = first,
// first + step, ... below limit, each with both signs.
inline void checkAmounts(int decimals, std::uint64_t first, std::uint64_t limit, std::uint64_t step,
                         Tally& tally) {
    double scale = 1;
    for (int i = 0; i < decimals; ++i) {
        scale *= 10;
    }
    for (std::uint64_t count = first; count < limit; count += step) {
        const double amount = static_cast<double>(count) / scale;
        check(amount, tally);
        check(-amount, tally);
    }
}

}  // namespace conferez::agreement
