/*
 * Gives each colour its paint value and its name for programs; whatever is neither green nor
 * yellow leaves the switch and comes out red.
 */
#include "passes/Colour.h"

namespace conferez {

Rgb rgb(Colour colour) {
    switch (colour) {
        case Colour::Green:
            return kGreen;
        case Colour::Yellow:
            return kYellow;
        case Colour::Red:
            break;
    }
    return kRed;
}

const char* colourName(Colour colour) {
    switch (colour) {
        case Colour::Green:
            return "green";
        case Colour::Yellow:
            return "yellow";
        case Colour::Red:
            break;
    }
    return "red";
}

}  // namespace conferez
