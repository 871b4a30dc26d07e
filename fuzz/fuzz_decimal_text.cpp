// The decimal text of any double, and the currency text of any amount: the text has the promised
// shape, stays within its buffer, and reads back to the same text (15 significant digits survive
// a trip through a double); the amount's text reads back to the same amount.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "arithmetic/Currency.h"
#include "arithmetic/DecimalText.h"
#include "arithmetic/Variant.h"

namespace {

bool hasShape(const std::string& t) {
    // [-]digits[,digits][E[-]digits], no leading zero but for "0,..." and "0".
    std::size_t i = 0;
    if (i < t.size() && t[i] == '-')
        ++i;
    const std::size_t firstDigit = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == firstDigit)
        return false;
    if (t[firstDigit] == '0' && i - firstDigit > 1)
        return false;
    if (i < t.size() && t[i] == ',') {
        const std::size_t start = ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        if (i == start || t[i - 1] == '0')
            return false;  // no trailing zeros
    }
    if (i < t.size() && t[i] == 'E') {
        ++i;
        if (i < t.size() && t[i] == '-')
            ++i;
        const std::size_t start = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        if (i == start)
            return false;
    }
    return i == t.size();
}

int significantDigits(const std::string& t) {
    int n = 0;
    bool leading = true;
    for (char c : t) {
        if (c == 'E')
            break;
        if (c >= '1' && c <= '9')
            leading = false;
        if (c >= '0' && c <= '9' && !leading)
            ++n;
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < sizeof(double))
        return 0;
    const double x = fuzz::doubleAt(data);

    if (std::isfinite(x)) {
        char buffer[conferez::kDecimalTextCapacity + 8];
        std::memset(buffer, 0x7f, sizeof buffer);
        const std::size_t length = conferez::writeDecimalText(x, buffer);
        FUZZ_CHECK(length < conferez::kDecimalTextCapacity && buffer[length] == '\0' &&
                       buffer[conferez::kDecimalTextCapacity] == 0x7f,
                   fuzz::show(x));
        const std::string text(buffer, length);
        FUZZ_CHECK(text == conferez::decimalText(x), fuzz::show(x));
        FUZZ_CHECK(hasShape(text), "text '" + text + "' of " + fuzz::show(x));
        FUZZ_CHECK(significantDigits(text) <= 15, "text '" + text + "' of " + fuzz::show(x));

        // Within half a unit of the 15th significant digit of x (a little more: the digits are cut
        // from 18 rounded ones), except where 15 digits of the largest doubles leave the range.
        const long double shown = fuzz::libraryValue(text);
        if (std::isfinite(static_cast<double>(shown))) {
            const long double unit15 =
                x == 0 ? 0
                       : std::pow(10.0L, std::floor(std::log10(std::fabs((long double)x))) - 14);
            FUZZ_CHECK(std::fabs(shown - x) <= unit15 * 0.5006L,
                       "text '" + text + "' of " + fuzz::show(x));
            const double back = static_cast<double>(shown);
            FUZZ_CHECK(conferez::decimalText(back) == text,
                       "text '" + text + "' of " + fuzz::show(x) + " read back as " +
                           fuzz::show(back) + " gives '" + conferez::decimalText(back) + "'");
        }
        if (text.find('E') == std::string::npos) {
            long double read = 0;
            FUZZ_CHECK(conferez::readDecimalText(text, read), "text '" + text + "'");
            FUZZ_CHECK(conferez::decimalText(static_cast<double>(read)) == text,
                       "text '" + text + "' read by the program as " + fuzz::show(read));
        }
    }

    // Any count: its text reads back as the same amount.
    std::int64_t count;
    std::memcpy(&count, data, sizeof count);
    const conferez::Currency amount = conferez::Currency::fromCount(count);
    const std::string text = amount.text();
    FUZZ_CHECK(conferez::toCurrency(conferez::Variant(text)) == amount,
               "amount text '" + text + "'");
    return 0;
}
