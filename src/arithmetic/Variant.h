#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "arithmetic/Currency.h"

namespace conferez {

// A dynamically typed value: the way column values and the results of the two-decimal
// operations travel. Its kind is read when it is used.
class Variant {
  public:
    enum class Kind { Null, Integer, Double, Currency, Text };

    Variant() = default;
    Variant(std::int64_t v) : value_(v) {}
    Variant(int v) : value_(static_cast<std::int64_t>(v)) {}
    Variant(double v) : value_(v) {}
    Variant(Currency v) : value_(v) {}
    Variant(std::string v) : value_(std::move(v)) {}
    Variant(const char* v) : value_(std::string(v)) {}

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    bool isNull() const { return kind() == Kind::Null; }

    // The content of the given kind; only valid when kind() says so.
    std::int64_t integer() const { return std::get<std::int64_t>(value_); }
    double dbl() const { return std::get<double>(value_); }
    Currency currency() const { return std::get<Currency>(value_); }
    const std::string& text() const { return std::get<std::string>(value_); }

    // The name the conversion errors give this kind: Null, Int64, Double, Currency, String.
    static const char* typeName(Kind kind);

    friend bool operator==(const Variant&, const Variant&) = default;

  private:
    std::variant<std::monostate, std::int64_t, double, Currency, std::string> value_;
};

// Conversions with the errors the operator sees:
// "Could not convert variant of type (Null) into type (Currency)" and the like.
Currency toCurrency(const Variant& v);
double toDouble(const Variant& v);

// A double or whole number and a currency amount added, in either order: the number is taken
// to the nearest ten-thousandth and the counts are added exactly. A null operand gives null.
// Two operands of which neither is a currency amount are added as numbers (doubles in extended
// precision, whole numbers exactly).
Variant mixedSum(const Variant& a, const Variant& b);
// The same for a currency amount and a double, without the variants: toCurrency of the above.
Currency mixedSum(Currency a, double b);

}  // namespace conferez
