#pragma once

#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "passes/CalendarDate.h"

// What a scenario finds wrong, kept for the test framework that runs it to report: the scenarios
// the two windows share run under Qt Test and under GoogleTest, and neither framework's macros
// can be used in code both compile.
namespace conferez::scenarios {

struct Failure {
    std::string file;
    int line;
    std::string message;
};

// Raised by a requirement that failed: the scenario ends there, since what follows would read
// what is not there. The runner catches it.
struct Stopped {};

inline std::string shown(const std::string& text) {
    return '"' + text + '"';
}
inline std::string shown(const char* text) {
    return shown(std::string(text));
}
inline std::string shown(bool value) {
    return value ? "true" : "false";
}
inline std::string shown(const CalendarDate& date) {
    return date.isoText();
}
template <class T>
requires std::is_arithmetic_v<T> std::string shown(T value) {
    return std::to_string(value);
}
template <class T>
requires std::is_enum_v<T> std::string shown(T value) {
    return std::to_string(static_cast<long long>(value));
}
template <class T>
std::string shown(const std::vector<T>& values) {
    std::string out = "{";
    for (std::size_t k = 0; k < values.size(); ++k) out += (k ? ", " : "") + shown(values[k]);
    return out + "}";
}
template <class T>
std::string shown(const std::optional<T>& value) {
    return value ? shown(*value) : "none";
}

class Checks {
  public:
    using Where = std::source_location;

    // Whether `actual` is `expected`; when not, a failure that shows both.
    template <class Actual, class Expected>
    bool equal(const Actual& actual, const Expected& expected, std::string_view what = {},
               Where where = Where::current()) {
        if (actual == expected)
            return true;
        fail(std::string(what) + (what.empty() ? "" : ": ") + shown(actual) + ", expected " +
                 shown(expected),
             where);
        return false;
    }
    bool that(bool condition, std::string_view what, Where where = Where::current()) {
        if (!condition)
            fail(std::string(what), where);
        return condition;
    }
    // As equal() and that(), but a failure ends the scenario.
    template <class Actual, class Expected>
    void requireEqual(const Actual& actual, const Expected& expected, std::string_view what = {},
                      Where where = Where::current()) {
        if (!equal(actual, expected, what, where))
            throw Stopped{};
    }
    void require(bool condition, std::string_view what, Where where = Where::current()) {
        if (!that(condition, what, where))
            throw Stopped{};
    }

    void fail(std::string message, Where where = Where::current()) {
        failures_.push_back({where.file_name(), int(where.line()), std::move(message)});
    }
    const std::vector<Failure>& failures() const { return failures_; }

  private:
    std::vector<Failure> failures_;
};

}  // namespace conferez::scenarios
