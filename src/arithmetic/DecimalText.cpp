#include "arithmetic/DecimalText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "arithmetic/Currency.h"
#include "arithmetic/ExtendedInteger.h"

namespace conferez {
namespace {

static_assert(std::numeric_limits<long double>::digits == 64,
              "decimal texts need 80-bit extended precision (64-bit significand)");

// Every power the decimal text of a double can ask for (18 - E lies in -290 .. 341) and far more
// decimals than any text the truncation reads.
constexpr int kSmallestTabled = -400;
constexpr int kLargestTabled = 400;

long double parsePowerOfTen(int exponent) {
    // The C library's conversion is correctly rounded to nearest; so is the table built with it.
    char text[16];
    std::snprintf(text, sizeof text, "1e%d", exponent);
    return std::strtold(text, nullptr);
}

struct PowerTable {
    long double values[kLargestTabled - kSmallestTabled + 1];
    PowerTable() {
        for (int k = kSmallestTabled; k <= kLargestTabled; ++k) {
            values[k - kSmallestTabled] = parsePowerOfTen(k);
        }
    }
};

const PowerTable& powerTable() {
    static const PowerTable table;
    return table;
}

constexpr std::uint64_t kPow10[] = {1ull,
                                    10ull,
                                    100ull,
                                    1000ull,
                                    10000ull,
                                    100000ull,
                                    1000000ull,
                                    10000000ull,
                                    100000000ull,
                                    1000000000ull,
                                    10000000000ull,
                                    100000000000ull,
                                    1000000000000ull,
                                    10000000000000ull,
                                    100000000000000ull,
                                    1000000000000000ull,
                                    10000000000000000ull,
                                    100000000000000000ull,
                                    1000000000000000000ull};

// The extended product |x| * 10^(18 - estimate), rounded to the nearest whole number, ties to
// even (rintl in the to-nearest mode, which this program never changes).
long double scaledToInteger(long double magnitude, int estimate) {
    return std::rintl(magnitude * powerOfTen(18 - estimate));
}

char* writeUnsigned(unsigned value, char* out) {
    char reversed[12];
    int n = 0;
    do {
        reversed[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) {
        *out++ = reversed[--n];
    }
    return out;
}

[[noreturn]] void notAValidNumber(std::string_view text) {
    std::string message;
    message.reserve(text.size() + 40);
    message += '\'';
    message += text;
    message += "' is not a valid floating point value";
    throw ArithmeticError(message);
}

}  // namespace

long double powerOfTen(int exponent) {
    if (exponent >= kSmallestTabled && exponent <= kLargestTabled) {
        return powerTable().values[exponent - kSmallestTabled];
    }
    return parsePowerOfTen(exponent);
}

DecimalDigits decimalDigits(double x) {
    DecimalDigits d;
    d.negative = std::signbit(x);
    const long double magnitude = std::fabs(static_cast<long double>(x));

    // A first estimate of the digits before the point from the binary exponent (e log10 2 with
    // log10 2 ~ 19728 / 2^16), so M should get 18 digits. The estimate may be one short, which the
    // division by ten repairs; for two binary exponents (-877 and -681) it is one too many, which
    // would leave M with 17 digits and the text with a leading zero: then scale once more.
    const int binaryExponent = std::ilogb(x);
    int estimate = ((binaryExponent * 19728) >> 16) + 1;
    long double m = scaledToInteger(magnitude, estimate);
    if (m < 1e17L) {
        --estimate;
        m = scaledToInteger(magnitude, estimate);
    }
    if (m >= 1e18L) {
        m = std::rintl(m / 10.0L);
        ++estimate;
    }
    const std::uint64_t eighteen = wholeValue(m);

    // Only the 16th digit decides the cut to 15 (the 17th and 18th are ignored).
    std::uint64_t digits = eighteen / 1000;
    int count = 15;
    if ((eighteen / 100) % 10 >= 5) {
        ++digits;
        if (digits == kPow10[15]) {
            digits = 1;
            count = 1;
            ++estimate;
        }
    }
    while (digits % 10 == 0) {
        digits /= 10;
        --count;
    }
    d.digits = digits;
    d.count = count;
    d.exponent = estimate;
    return d;
}

std::size_t writeDecimalText(double x, char* buf) {
    if (x == 0) {
        buf[0] = '0';
        buf[1] = '\0';
        return 1;
    }
    return writeDecimalText(decimalDigits(x), buf);
}

std::size_t writeDecimalText(const DecimalDigits& d, char* buf) {
    char digitChars[16];
    {
        std::uint64_t rest = d.digits;
        for (int i = d.count - 1; i >= 0; --i) {
            digitChars[i] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        }
    }
    char* out = buf;
    if (d.negative) {
        *out++ = '-';
    }
    if (takesExponentForm(d)) {
        *out++ = digitChars[0];
        if (d.count > 1) {
            *out++ = ',';
            for (int i = 1; i < d.count; ++i) {
                *out++ = digitChars[i];
            }
        }
        *out++ = 'E';
        const int power = d.exponent - 1;
        if (power < 0) {
            *out++ = '-';
        }
        out = writeUnsigned(static_cast<unsigned>(power < 0 ? -power : power), out);
    } else if (d.exponent <= 0) {
        *out++ = '0';
        *out++ = ',';
        for (int i = 0; i < -d.exponent; ++i) {
            *out++ = '0';
        }
        for (int i = 0; i < d.count; ++i) {
            *out++ = digitChars[i];
        }
    } else {
        for (int i = 0; i < d.exponent; ++i) {
            *out++ = i < d.count ? digitChars[i] : '0';
        }
        if (d.count > d.exponent) {
            *out++ = ',';
            for (int i = d.exponent; i < d.count; ++i) {
                *out++ = digitChars[i];
            }
        }
    }
    *out = '\0';
    return static_cast<std::size_t>(out - buf);
}

std::string decimalText(double x) {
    char buf[kDecimalTextCapacity];
    return std::string(buf, writeDecimalText(x, buf));
}

namespace {

// The digits of a number, gathered as its whole value without the comma. Each step is
// whole * 10 + digit in extended precision. While the whole number stays below 2^64 every such
// step is exact, so it is gathered as an integer until then: the same value, without a chain of
// extended operations per digit.
class WholeDigits {
  public:
    void add(unsigned digit) {
        if (!inExtended_ && exact_ <= kExactLimit) {
            exact_ = exact_ * 10 + digit;
            return;
        }
        if (!inExtended_) {
            whole_ = static_cast<long double>(exact_);
            inExtended_ = true;
        }
        whole_ = whole_ * 10.0L + static_cast<long double>(digit);
    }

    long double value() const { return inExtended_ ? whole_ : static_cast<long double>(exact_); }

  private:
    static constexpr std::uint64_t kExactLimit =
        (std::numeric_limits<std::uint64_t>::max() - 9) / 10;
    std::uint64_t exact_ = 0;
    bool inExtended_ = false;
    long double whole_ = 0.0L;
};

std::string_view withoutSpaces(std::string_view text) {
    std::size_t i = 0;
    std::size_t end = text.size();
    while (i < end && text[i] == ' ') {
        ++i;
    }
    while (end > i && text[end - 1] == ' ') {
        --end;
    }
    return text.substr(i, end - i);
}

}  // namespace

bool readDecimalText(std::string_view text, long double& value) {
    text = withoutSpaces(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    WholeDigits whole;
    bool anyDigit = false;
    bool comma = false;
    int decimals = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ',' && !comma) {
            comma = true;
        } else if (c >= '0' && c <= '9') {
            whole.add(static_cast<unsigned>(c - '0'));
            anyDigit = true;
            if (comma) {
                ++decimals;
            }
        } else {
            return false;
        }
    }
    if (!anyDigit && !comma) {
        return false;
    }
    const long double result = decimals == 0 ? whole.value() : whole.value() / powerOfTen(decimals);
    // Thousands of digits overflow the extended range: no number, rather than infinity or NaN.
    if (!std::isfinite(result)) {
        return false;
    }
    value = negative ? -result : result;
    return true;
}

long double decimalTextValue(std::string_view text) {
    long double value = 0.0L;
    if (!readDecimalText(text, value)) {
        notAValidNumber(text);
    }
    return value;
}

}  // namespace conferez
