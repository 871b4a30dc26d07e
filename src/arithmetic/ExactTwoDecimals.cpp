#include "arithmetic/ExactTwoDecimals.h"

#include <bit>
#include <cmath>
#include <cstdint>

// Why these give the 80-bit path's doubles.
//
// The domain. a = |value| = m * 2^-s with m the 53-bit significand, 2^-20 <= a < 2^24, and a is
// close to n / 10^6 for a whole count n of millionths: d = (a * 10^6 - n) * 2^s, a whole number
// computed exactly in 128 bits, measures the distance delta = a - n / 10^6. Whatever n the double
// estimate below picks, d is exact, so a wrong n only fails the distance test.
//
// Rounding (the rounding core with two decimals and the tolerance 0.00001), domain |delta| <=
// 2^-30.
// 1. The core's remainder S, (a mod 10) * 100 through extended steps (a / 10 below 2^21, its
//    fraction times 10, times 100, then a double), is within 6e-11 of its exact value, which is
//    S' + 100 * delta with S' = (n mod 10^7) / 10^4, a multiple of 10^-4 below 1000. The
//    nine-decimal rounding then leaves R within 1e-7 of S'.
// 2. The part of n below the cent, rest = n mod 10^4, is not 5000: the dropped part of R lies
//    10^-4 or more from one half, far beyond 1e-7. Below the half the two dropped digits are at
//    most 49 and the kept count stays; above it they are over 50, or 50 with an odd last digit,
//    or 50 with at least 0.001 after the five, far above the tolerance: one is added. A whole S'
//    may come out just below itself; its dropped digits are then 99 and the carry gives the same
//    count. So the cents are n / 10^4 rounded to nearest.
// 3. rest is 5000, a half. z = delta * 10^11 is where a lies from the half in units of the ninth
//    decimal of S (|z| <= 93.2). The nine-decimal count is then half + j, j = floor(z + 1/2 + e)
//    with |e| < 0.06 from the extended steps: j >= 0 for z >= -0.4, j < 0 for z <= -0.6; in
//    between this path declines. For every kept count and |j| <= 100, R has the dropped digits 49
//    when j < 0 (the count stays) and 50 followed by at most the tolerance when j >= 0 (the last
//    digit's parity decides: a half to the even neighbour); the test
//    ExactTwoDecimals.RemainderRoundingNearAHalf checks that finite set in full. This is where
//    91547.415 (z = -0.64) goes down, 12345678.915 (z = -90) too, 2.665 (z = +3.6e-6) to the
//    even neighbour; 97506.995 (z = -0.47) is left to the 80-bit path.
// 4. The core's result W * 10 + K / 100, with cents = 1000 W + K, is rounded to extended twice and
//    then to a double. cents / 100 is either a dyadic number, exact all along, or at least
//    2^(k-53) / 25 away from every midpoint of doubles in [2^k, 2^(k+1)) (k <= 51), far more than
//    the 2 * 2^(k-64) the two extended roundings can move it: its double is the nearest one,
//    cents / 100.0 in doubles.
//
// Truncation (the decimal text with 15 significant digits, cut after two decimals, read back),
// domain |delta| <= 0.4 * 10^-15 * a. With E digits before the point (E <= 8), the text keeps the
// multiples of 10^(E-15), a grid on which n / 10^6 lies; a is within 0.4 of its step from it and
// the text's 18-digit product errs by less than 0.006 of it, so the text shows n / 10^6 exactly
// (below 10^-4 in the exponent form, which keeps no digit: zero). Cut, it reads the cents
// n / 10^4 (truncated) over 10^0, 10^1 or 10^2, the same rational cents / 100, whose double is
// cents / 100.0 as in step 4. The sign rides along as in the text: zero keeps it.
//
// Both: a zero of either sign gives +0 in both operations, and a negative value the negated
// magnitude (a negative that comes to zero gives -0), as the 80-bit path does.

namespace conferez {
namespace {

__extension__ typedef __int128 Int128;

constexpr std::uint64_t kMillion = 1000000;

struct Millionths {
    std::uint64_t significand;  // m
    int shift;                  // s: a = m * 2^-s
    std::uint64_t count;        // n
    Int128 distance;            // d = (a * 10^6 - n) * 2^s
};

// False outside 2^-20 <= a < 2^24 (and for infinities and NaN).
inline bool nearestMillionths(double a, Millionths& x) {
    const auto bits = std::bit_cast<std::uint64_t>(a);
    const int biasedExponent = static_cast<int>(bits >> 52);
    if (biasedExponent < 1023 - 20 || biasedExponent >= 1023 + 24) {
        return false;
    }
    x.significand = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    x.shift = 1075 - biasedExponent;  // 29 to 72
    x.count = static_cast<std::uint64_t>(static_cast<std::int64_t>(a * 1e6 + 0.5));
    x.distance =
        static_cast<Int128>(x.significand) * kMillion - (static_cast<Int128>(x.count) << x.shift);
    return true;
}

inline Int128 magnitude(Int128 v) {
    return v < 0 ? -v : v;
}

// cents / 100 with the sign of a non-zero value (a negative value that comes to zero gives -0).
inline double signedCents(std::uint64_t cents, double value) {
    return std::copysign(static_cast<double>(static_cast<std::int64_t>(cents)) / 100.0, value);
}

}  // namespace

bool roundTwoDecimalsExactly(double value, double& result) {
    const double a = std::fabs(value);
    if (a == 0) {
        result = 0.0;
        return true;
    }
    Millionths x;
    if (!nearestMillionths(a, x)) {
        return false;
    }
    // |delta| <= 2^-30
    if ((magnitude(x.distance) << 30) > (static_cast<Int128>(kMillion) << x.shift)) {
        return false;
    }
    // Up from beyond the half: without a branch, as which side an amount lies on is the data's
    // coin toss.
    std::uint64_t cents = (x.count + 4999) / 10000;
    if (x.count % 10000 == 5000) [[unlikely]] {
        // 10 z * 2^s = d * 10^6
        const Int128 tenZ = x.distance * static_cast<Int128>(kMillion);
        if (tenZ >= -(static_cast<Int128>(4) << x.shift)) {
            cents += cents & 1;
        } else if (tenZ > -(static_cast<Int128>(6) << x.shift)) {
            return false;
        }
    }
    result = signedCents(cents, value);
    return true;
}

bool truncateTwoDecimalsExactly(double value, double& result) {
    const double a = std::fabs(value);
    if (a == 0) {
        result = 0.0;
        return true;
    }
    Millionths x;
    if (!nearestMillionths(a, x)) {
        return false;
    }
    // |delta| <= 0.4 * 10^-15 * a, that is |d| * 10^10 <= 4 m
    if (magnitude(x.distance) * 10000000000 > static_cast<Int128>(4) * x.significand) {
        return false;
    }
    result = signedCents(x.count / 10000, value);
    return true;
}

}  // namespace conferez
