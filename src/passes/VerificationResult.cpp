#include "passes/VerificationResult.h"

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

bool VerificationResult::agrees() const {
    if (!complete)
        return false;
    for (const PairResult& pair : pairs) {
        if (pair.colour != Colour::Green)
            return false;
    }
    return true;
}

bool VerificationResult::agreesInOtherModeOnly() const {
    if (!complete || !otherModeAvailable || agrees())
        return false;
    for (const PairResult& pair : otherMode) {
        if (pair.colour != Colour::Green)
            return false;
    }
    return true;
}

}  // namespace conferez
