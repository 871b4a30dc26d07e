#pragma once

#include <cstdint>

#include "arithmetic/Currency.h"

namespace conferez {

// The colour a sales total takes: green when it equals the printer's total, yellow when the
// printer recorded less than the items add up to, red when it recorded more.
enum class Colour { Green, Yellow, Red };

// The one rule, for the window, the command line and the reports alike.
constexpr Colour colourOf(Currency ecf, Currency sales) {
    return ecf == sales ? Colour::Green : ecf < sales ? Colour::Yellow : Colour::Red;
}

const char* colourName(Colour colour);  // "green", "yellow", "red": for programs

// A colour as a window paints it.
struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
inline constexpr Rgb kGreen{0, 128, 0};
inline constexpr Rgb kYellow{255, 255, 0};
inline constexpr Rgb kRed{255, 0, 0};

Rgb rgb(Colour colour);

}  // namespace conferez
