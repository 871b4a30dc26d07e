#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

// What the fuzz targets share: a check that stops the run with the input's story, and readers of
// the fuzzer's bytes.
namespace fuzz {

[[noreturn]] inline void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "invariant broken: %s\n  %s\n", what, detail.c_str());
    std::abort();
}

#define FUZZ_CHECK(condition, detail)           \
    do {                                        \
        if (!(condition))                       \
            ::fuzz::fail(#condition, (detail)); \
    } while (0)

inline double doubleAt(const unsigned char* data) {
    double x;
    std::memcpy(&x, data, sizeof x);
    return x;
}

inline std::string show(double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g (%a)", x, x);
    return text;
}

inline std::string show(long double x) {
    char text[80];
    std::snprintf(text, sizeof text, "%.21Lg (%La)", x, x);
    return text;
}

// The value of a decimal text with a decimal comma (and perhaps an exponent), read by the C
// library, which rounds correctly: an oracle that shares no code with the program's own reader.
inline long double libraryValue(std::string_view text) {
    std::string copy(text);
    for (char& c : copy) {
        if (c == ',')
            c = '.';
    }
    return std::strtold(copy.c_str(), nullptr);
}

// The number of decimal places that a decimal text (with a comma, perhaps "E<exponent>") needs.
inline int decimalPlaces(std::string_view text) {
    const std::size_t e = text.find('E');
    const std::string_view mantissa = text.substr(0, e);
    const std::size_t comma = mantissa.find(',');
    int places =
        comma == std::string_view::npos ? 0 : static_cast<int>(mantissa.size() - comma - 1);
    if (e != std::string_view::npos)
        places -= std::atoi(std::string(text.substr(e + 1)).c_str());
    return places < 0 ? 0 : places;
}

// The spacing of doubles at x.
inline double ulp(double x) {
    x = std::fabs(x);
    return std::nextafter(x, INFINITY) - x;
}

}  // namespace fuzz
