#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace conferez {

// Room for any decimal text of a double, with its terminating zero.
inline constexpr std::size_t kDecimalTextCapacity = 32;

// 10^exponent in extended precision: exact up to 10^27, otherwise the correctly rounded
// extended value (infinity or zero beyond the extended range).
long double powerOfTen(int exponent);

// The digits of a finite non-zero double cut to at most 15 significant digits:
// |x| ~ 0.d1 d2 ... d(count) x 10^exponent, with d1 non-zero and no trailing zeros in digits.
struct DecimalDigits {
    std::uint64_t digits = 0;  // d1 ... d(count) as a whole number
    int count = 0;             // 1 to 15
    int exponent = 0;          // the number of digits before the decimal point (may be <= 0)
    bool negative = false;
};
DecimalDigits decimalDigits(double x);

// Whether a text of these digits takes the exponent form (1E15, 9E-5).
constexpr bool takesExponentForm(const DecimalDigits& d) {
    return d.exponent > 15 || d.exponent < -3;
}

// The decimal text of a finite double with at most 15 significant digits, decimal comma, no
// thousands separator: "0", "-0,5", "12,345", "0,0001", "9E-5", "1,5E-5", "1E15".
// Writes into buf (at least kDecimalTextCapacity chars, terminated) without allocating and
// returns the length.
std::size_t writeDecimalText(double x, char* buf);
// The same for the digits of a non-zero double.
std::size_t writeDecimalText(const DecimalDigits& digits, char* buf);
std::string decimalText(double x);

// Reads a decimal text back as a number: blanks around, an optional sign, digits with at most
// one decimal comma. All digits are gathered as one whole number in extended precision, which
// is then divided by the exact power of ten of the number of decimals. False when the text is
// not such a number (it needs a digit or a comma).
bool readDecimalText(std::string_view text, long double& value);

// The same, raising ArithmeticError("'<text>' is not a valid floating point value").
long double decimalTextValue(std::string_view text);

}  // namespace conferez
