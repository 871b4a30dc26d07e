#include "passes/UnitPriceSearch.h"

#include <algorithm>
#include <limits>

namespace conferez::correction {
namespace {

__extension__ typedef __int128 Int128;

// The decimals the search keeps of a number.
constexpr int kMostDecimals = 9;

// Raised by the checked arithmetic below: the numbers are beyond what the search works with.
struct TooLarge {};

Int128 mul(Int128 a, Int128 b) {
    Int128 r = 0;
    if (__builtin_mul_overflow(a, b, &r))
        throw TooLarge{};
    return r;
}

Int128 add(Int128 a, Int128 b) {
    Int128 r = 0;
    if (__builtin_add_overflow(a, b, &r))
        throw TooLarge{};
    return r;
}

Int128 pow10(int n) {
    Int128 r = 1;
    for (int i = 0; i < n; ++i) r = mul(r, 10);
    return r;
}

Int128 magnitude(Int128 x) {
    return x < 0 ? -x : x;
}

// Rounds towards minus infinity, for a positive divisor.
Int128 floorDiv(Int128 a, Int128 b) {
    Int128 q = a / b;
    if (a % b != 0 && a < 0)
        --q;
    return q;
}

Int128 ceilDiv(Int128 a, Int128 b) {
    return -floorDiv(-a, b);
}

}  // namespace

std::optional<ExactDecimal> parseExactDecimal(std::string_view text) {
    std::size_t n = 0;
    bool negative = false;
    if (n < text.size() && (text[n] == '-' || text[n] == '+'))
        negative = text[n++] == '-';
    ExactDecimal d;
    bool digits = false;
    bool point = false;
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 10;
    for (; n < text.size(); ++n) {
        const char c = text[n];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            return std::nullopt;
        digits = true;
        if (point && d.scale == kMostDecimals)
            continue;
        if (d.units > kLimit)
            return std::nullopt;
        d.units = d.units * 10 + (c - '0');
        if (point)
            ++d.scale;
    }
    if (!digits)
        return std::nullopt;
    if (negative)
        d.units = -d.units;
    return d;
}

std::vector<Currency> unitPriceCandidates(ExactDecimal valUn, ExactDecimal qtde,
                                          Currency difference, int scale) {
    if (qtde.units <= 0 || scale < 0 || scale > kUnitPriceDecimals)
        return {};
    try {
        // t = valUn + difference / qtde = tNum / den, exactly; a price of the scale is k / 10^s.
        const Int128 V = valUn.units, Q = qtde.units, D = difference.count();
        const Int128 den = mul(mul(pow10(valUn.scale), pow10(4)), Q);
        const Int128 tNum =
            add(mul(mul(V, pow10(4)), Q), mul(mul(D, pow10(qtde.scale)), pow10(valUn.scale)));
        const Int128 t = mul(tNum, pow10(scale));  // k is at t when k * den == t
        const Int128 centre = floorDiv(t, den);
        // A cent over the quantity, in steps of the scale, and one more step each side.
        const Int128 reach = ceilDiv(mul(pow10(scale), pow10(qtde.scale)), mul(100, Q)) + 1;

        struct Candidate {
            Int128 k, fromTarget, fromOld;
        };
        std::vector<Candidate> found;
        const Int128 oldScaled = mul(V, pow10(scale));  // k is at valUn when k * 10^a == this
        for (Int128 k = centre - reach; k <= centre + reach + 1; ++k) {
            found.push_back({k, magnitude(add(mul(k, den), -t)),
                             magnitude(add(mul(k, pow10(valUn.scale)), -oldScaled))});
        }
        std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
            if (a.fromTarget != b.fromTarget)
                return a.fromTarget < b.fromTarget;
            if (a.fromOld != b.fromOld)
                return a.fromOld < b.fromOld;
            return a.k < b.k;
        });
        std::vector<Currency> prices;
        const Int128 toCount = pow10(4 - scale);
        for (const Candidate& c : found) {
            const Int128 count = mul(c.k, toCount);
            if (count > std::numeric_limits<std::int64_t>::max() ||
                count < std::numeric_limits<std::int64_t>::min())
                throw TooLarge{};
            prices.push_back(Currency::fromCount(static_cast<std::int64_t>(count)));
        }
        return prices;
    } catch (const TooLarge&) {
        return {};
    }
}

}  // namespace conferez::correction
