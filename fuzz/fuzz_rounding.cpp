// The rounding core and the truncation over arbitrary doubles and digit counts: errors only where
// promised and with the promised texts; every result finite, of the sign of its value, within
// the step of the digit count of it, with no more decimals than asked for; exact halves of small
// amounts go to the even neighbour; the truncation cuts the value's decimal text; with two
// decimals the exact integer path, wherever it takes a value, gives the 80-bit path's double.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzCheck.h"
#include "arithmetic/Currency.h"
#include "arithmetic/DecimalText.h"
#include "arithmetic/ExactTwoDecimals.h"
#include "arithmetic/RoundingCore.h"
#include "arithmetic/TwoDecimals.h"

namespace {

constexpr double k2To63 = 9223372036854775808.0;

std::string story(double x, int digitCount) {
    return fuzz::show(x) + " to " + std::to_string(digitCount) + " digits ('" +
           (std::isfinite(x) ? conferez::decimalText(x) : std::string("not finite")) + "')";
}

bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameSignOrZero(double result, double x) {
    return result == 0 || std::signbit(result) == std::signbit(x);
}

// 10^-decimals in extended.
long double step(int decimals) {
    return std::pow(10.0L, -static_cast<long double>(decimals));
}

void checkRounding(double x, std::int8_t digitCount) {
    const int decimals = digitCount < 0 ? -digitCount : digitCount;
    const std::string about = story(x, digitCount);
    double r = 0;
    try {
        r = conferez::roundToDecimals(x, digitCount, conferez::kRoundingTolerance);
    } catch (const conferez::ArithmeticError& e) {
        FUZZ_CHECK(std::string(e.what()) == conferez::kInvalidFloatingPointOperation, about);
        FUZZ_CHECK(!std::isfinite(x) || std::fabs(x) >= k2To63 || decimals > 8, about);
        // The operation of the window wraps the same error.
        if (digitCount == -2) {
            try {
                (void)conferez::Arredondamento(digitCount, x);
                FUZZ_CHECK(false, about);
            } catch (const conferez::ArithmeticError& w) {
                FUZZ_CHECK(std::string(w.what()) == std::string("TCalculo.Arredondamento: \r") +
                                                        conferez::kInvalidFloatingPointOperation,
                           about);
            }
        }
        return;
    }
    FUZZ_CHECK(std::isfinite(r), about + " gave " + fuzz::show(r));
    FUZZ_CHECK(sameSignOrZero(r, x), about + " gave " + fuzz::show(r));
    // The exact integer path, where it takes the value, gives the 80-bit path's double.
    double exact = 0;
    if (decimals == 2 && conferez::roundTwoDecimalsExactly(x, exact)) {
        FUZZ_CHECK(sameBits(exact, r),
                   about + " gave " + fuzz::show(r) + ", the integer path " + fuzz::show(exact));
    }
    const long double slack = 4.0L * fuzz::ulp(std::fmax(std::fabs(x), std::fabs(r)));
    FUZZ_CHECK(std::fabs((long double)r - x) <= step(decimals) * 0.500001L + slack,
               about + " gave " + fuzz::show(r));

    if (decimals <= 8 && std::fabs(x) < 1e6) {
        const std::string shown = conferez::decimalText(r);
        FUZZ_CHECK(fuzz::decimalPlaces(shown) <= decimals, about + " gave '" + shown + "'");
    }

    // Amounts small enough that their binary error stays far below the nine-decimal rounding:
    // the value of their decimal text decides, and an exact half goes to the even neighbour.
    if (decimals <= 2 && std::fabs(x) < 16384) {
        const std::string text = conferez::decimalText(x);
        const long double v = std::fabs(fuzz::libraryValue(text));
        const long double scaled = v / step(decimals);
        const long double below = std::floor(scaled);
        const long double dropped = scaled - below;
        long double expected = -1;
        if (fuzz::decimalPlaces(text) == decimals + 1 && text.back() == '5') {
            expected = std::fmod(below, 2.0L) == 0 ? below : below + 1;
        } else if (std::fabs(dropped - 0.5L) > 1e-6L) {
            expected = dropped < 0.5L ? below : below + 1;
        }
        if (expected >= 0) {
            const long double got = std::fabs((long double)r) / step(decimals);
            FUZZ_CHECK(std::fabs(got - expected) < 1e-6L,
                       about + " gave '" + conferez::decimalText(r) + "'");
        }
    }

    if (std::fabs(x) < 1e9) {
        const double nine = conferez::roundToNineDecimals(std::fabs(x));
        FUZZ_CHECK(std::fabs((long double)nine - std::fabs(x)) <= 0.5e-9L + 2 * fuzz::ulp(x),
                   about + " nine decimals " + fuzz::show(nine));
    }
}

void checkTruncation(double x, std::int8_t digitCount) {
    const int decimals = digitCount < 0 ? -digitCount : digitCount;
    const std::string about = story(x, digitCount);
    conferez::Variant result;
    try {
        result = conferez::Truncamento(digitCount, x);
    } catch (const conferez::ArithmeticError& e) {
        FUZZ_CHECK(!std::isfinite(x), about + ": " + e.what());
        FUZZ_CHECK(std::string(e.what()) == std::string("TCalculo.Truncamento: \r") +
                                                conferez::kInvalidFloatingPointOperation,
                   about);
        return;
    }
    FUZZ_CHECK(result.kind() == conferez::Variant::Kind::Double, about);
    const double r = result.dbl();
    FUZZ_CHECK(std::isfinite(r), about + " gave " + fuzz::show(r));
    FUZZ_CHECK(sameSignOrZero(r, x), about + " gave " + fuzz::show(r));
    if (decimals == 2) {
        const double extended = conferez::truncateThroughText(x, digitCount);
        FUZZ_CHECK(sameBits(extended, r),
                   about + " gave " + fuzz::show(r) + ", the 80-bit path " + fuzz::show(extended));
    }

    // The value of the 15-digit text, cut toward zero: never larger, less by under one step.
    const std::string text = conferez::decimalText(x);
    const long double v = fuzz::libraryValue(text);
    if (!std::isfinite(static_cast<double>(v)))
        return;  // 15 digits of the largest doubles: the value is kept as it is
    const long double slack = 4.0L * fuzz::ulp(std::fabs(x));
    FUZZ_CHECK(std::fabs((long double)r) <= std::fabs(v) + slack, about + " gave " + fuzz::show(r));
    FUZZ_CHECK(std::fabs(v) - std::fabs((long double)r) < step(decimals) * 1.000001L + slack,
               about + " gave " + fuzz::show(r));

    // A plain text is cut where the digit count says, and the result shows exactly what is left.
    if (text.find('E') == std::string::npos) {
        std::string cut = text;
        const std::size_t comma = cut.find(',');
        if (comma != std::string::npos) {
            cut.resize(std::min(cut.size(), comma + 1 + decimals));
            while (cut.back() == '0') cut.pop_back();
            if (cut.back() == ',')
                cut.pop_back();
        }
        if (cut == "-0" || cut == "-")
            cut = "0";
        FUZZ_CHECK(conferez::decimalText(r) == cut,
                   about + " gave '" + conferez::decimalText(r) + "', expected '" + cut + "'");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < sizeof(double) + 1)
        return 0;
    const double x = fuzz::doubleAt(data);
    const auto digitCount = static_cast<std::int8_t>(data[sizeof(double)]);
    checkRounding(x, digitCount);
    checkTruncation(x, digitCount);
    // The digit count of the passes, for every value.
    if (digitCount != -2) {
        checkRounding(x, -2);
        checkTruncation(x, -2);
    }
    return 0;
}
