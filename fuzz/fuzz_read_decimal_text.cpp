// Reading a text back as a number, over arbitrary bytes: it accepts exactly the texts of its
// grammar (blanks around, a sign, digits with at most one comma), never gives a non-finite value,
// agrees with the C library's correctly rounded reading, and the amount reader agrees with it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "arithmetic/Currency.h"
#include "arithmetic/DecimalText.h"
#include "arithmetic/Variant.h"

namespace {

struct Grammar {
    bool valid = false;
    int digits = 0;       // all digits, with leading zeros
    int significant = 0;  // digits after the leading zeros
};

// The grammar, written down without looking at the reader.
Grammar grammarOf(std::string_view t) {
    Grammar g;
    std::size_t i = 0, end = t.size();
    while (i < end && t[i] == ' ') ++i;
    while (end > i && t[end - 1] == ' ') --end;
    if (i < end && (t[i] == '+' || t[i] == '-'))
        ++i;
    int commas = 0;
    bool leading = true;
    for (; i < end; ++i) {
        if (t[i] == ',') {
            ++commas;
        } else if (t[i] >= '0' && t[i] <= '9') {
            ++g.digits;
            if (t[i] != '0')
                leading = false;
            if (!leading)
                ++g.significant;
        } else {
            return g;
        }
    }
    g.valid = commas <= 1 && (g.digits > 0 || commas == 1);
    return g;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Grammar grammar = grammarOf(text);

    long double value = 0;
    const bool read = conferez::readDecimalText(text, value);
    // Past about 4900 significant digits the whole number leaves the extended range: no number.
    if (grammar.significant < 4900)
        FUZZ_CHECK(read == grammar.valid, "text '" + text + "'");
    else
        FUZZ_CHECK(!read || grammar.valid, "text '" + text + "'");

    if (read) {
        FUZZ_CHECK(std::isfinite(value), "text '" + text + "' gave " + fuzz::show(value));
        // Each digit past the 19th may cost an extended rounding; the division one more.
        const long double expected = fuzz::libraryValue(text);
        const long double steps = grammar.significant > 19 ? grammar.significant - 18 : 1;
        const long double tolerance = std::fabs(expected) * steps * 0x1p-62L + 0x1p-16000L;
        FUZZ_CHECK(std::fabs(value - expected) <= tolerance,
                   "text '" + text + "' gave " + fuzz::show(value) + ", the C library " +
                       fuzz::show(expected));
        FUZZ_CHECK(conferez::decimalTextValue(text) == value, "text '" + text + "'");
    } else {
        bool raised = false;
        try {
            (void)conferez::decimalTextValue(text);
        } catch (const conferez::ArithmeticError& e) {
            // what() is a C string: a text with a NUL shows up to it.
            const std::string message = "'" + text + "' is not a valid floating point value";
            raised = std::string(e.what()) == message.substr(0, message.find('\0'));
        }
        FUZZ_CHECK(raised, "text '" + text + "'");
    }

    // The amount reader takes the same texts (and "." as well) to the nearest ten-thousandth;
    // what it accepts, the number reader reads to within half a ten-thousandth.
    if (text.find('.') == std::string::npos) {
        try {
            const conferez::Currency amount = conferez::toCurrency(conferez::Variant(text));
            FUZZ_CHECK(read, "amount from '" + text + "' that is no number");
            const long double asNumber = static_cast<long double>(amount.count()) / 10000.0L;
            FUZZ_CHECK(
                std::fabs(asNumber - value) <= 0.00005L + std::fabs(value) * 0x1p-60L,
                "text '" + text + "' amount " + amount.text() + " number " + fuzz::show(value));
        } catch (const conferez::ArithmeticError&) {
            // Not an amount: no digit, or outside the range of a count.
        }
    }
    return 0;
}
