#pragma once

#include <compare>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace conferez {

// An error of the arithmetic; what() is the text the operator sees.
class ArithmeticError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kInvalidFloatingPointOperation = "Invalid floating point operation";

// A money amount with exactly four decimals, held as a signed 64-bit count of ten-thousandths.
// A double becomes one once, at the nearest count; from then on everything is exact integer work,
// and every result outside the range raises instead of wrapping.
class Currency {
  public:
    static constexpr std::int64_t kScale = 10000;

    constexpr Currency() = default;
    static constexpr Currency fromCount(std::int64_t count) { return Currency(count); }

    // x * 10000 in extended precision, to the nearest count, ties to even. Raises
    // "Invalid floating point operation" for a non-finite value or one outside the range.
    static Currency fromDouble(double x);

    constexpr std::int64_t count() const { return count_; }

    // count / 10000 in extended precision, rounded once to a double.
    double toDouble() const;

    // "0"; else an optional "-", the whole part, and "," with up to four decimals, trailing
    // zeros dropped. No thousands separator: equal amounts give equal texts and only they do.
    std::string text() const;

    constexpr bool isZero() const { return count_ == 0; }
    constexpr bool isPositive() const { return count_ > 0; }

    friend Currency operator+(Currency a, Currency b);
    friend Currency operator-(Currency a, Currency b);
    Currency& operator+=(Currency b) { return *this = *this + b; }

    friend constexpr auto operator<=>(Currency a, Currency b) = default;
    friend constexpr bool operator==(Currency a, Currency b) = default;

  private:
    constexpr explicit Currency(std::int64_t count) : count_(count) {}
    std::int64_t count_ = 0;
};

// Writes the currency text into buf (at least 24 chars) without allocating; returns its length.
std::size_t writeCurrencyText(std::int64_t count, char* buf);

// The rounding of x * 10000 to the nearest count, ties to even, or false when it lies outside
// the range of a count (or x is not finite).
bool doubleToCount(double x, std::int64_t& count);

}  // namespace conferez
