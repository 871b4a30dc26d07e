#include "passes/VerificationResult.h"

namespace conferez {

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
