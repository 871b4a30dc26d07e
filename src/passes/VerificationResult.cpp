/*
 * Draws conclusions from the fields of a VerificationResult and words them for the operator,
 * changing nothing in it. The member functions decide whether the totals agree and under which IAT
 * mode. correctionBar turns those answers into one reason against correcting, and
 * correctionBarText picks the matching message for it.
 */
#include "passes/VerificationResult.h"

#include <algorithm>

namespace conferez {

bool VerificationResult::agrees() const {
    // A PairResult starts out Green, so without this test a result no pass has filled in would
    // count as agreeing.
    if (!complete || !reductionFound)
        return false;
    for (const PairResult& pair : pairs) {
        if (pair.colour != Colour::Green)
            return false;
    }
    return true;
}

std::optional<IatMode> VerificationResult::modeThatAloneAgrees() const {
    if (!complete || !reductionFound || !otherModeAvailable)
        return std::nullopt;
    const bool other = std::all_of(otherMode.begin(), otherMode.end(),
                                   [](const PairResult& p) { return p.colour == Colour::Green; });
    // Equal answers mean both modes agree or neither does, so nothing singles one out. If the
    // selected mode has a pair that is not Green and the other mode has none, the other mode is
    // returned.
    if (agrees() == other)
        return std::nullopt;
    return agrees() ? iatMode : otherIatMode();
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

std::string noReductionText(const std::string& serial, const CalendarDate& date) {
    return "Nenhuma redução Z do número de série \"" + serial + "\" em " + date.displayText() +
           ": nada foi verificado. Confira o número de série, letra por letra e sem espaço antes "
           "ou depois, e a data do movimento; a redução Z desse dia pode ainda não estar no "
           "banco.";
}

std::string noReductionText(const VerificationResult& result) {
    // The result must hold a date: dereferencing an empty optional is undefined.
    return noReductionText(result.serial, *result.date);
}

std::string severalReductionsText(const VerificationResult& result) {
    if (result.reductionsOfDay < 2)
        return {};
    return "Há " + std::to_string(result.reductionsOfDay) + " reduções Z do número de série \"" +
           result.serial + "\" em " + result.date->displayText() +
           ": foi usada a de menor idReducao (" + std::to_string(result.idReducao) +
           "). Confira as outras no banco.";
}

std::string otherModeText(const VerificationResult& result) {
    return std::string("Todos os totais conferem em ") + iatName(result.otherIatMode()) +
           " e não em " + iatName(result.iatMode) +
           ": confira a configuração de IAT da impressora.";
}

CorrectionBar correctionBar(const VerificationResult& result) {
    // Tested first because agreesInOtherModeOnly does not look at reductionFound: a day without a
    // reduction whose other-mode pairs are all Green would otherwise be put down to the IAT
    // setting.
    if (result.complete && !result.reductionFound)
        return CorrectionBar::NoReduction;
    if (result.agreesInOtherModeOnly())
        return CorrectionBar::OtherIatMode;
    return CorrectionBar::None;
}

std::string correctionBarText(const VerificationResult& result) {
    switch (correctionBar(result)) {
        case CorrectionBar::NoReduction:
            return noReductionText(result);
        case CorrectionBar::OtherIatMode:
            return otherModeText(result);
        case CorrectionBar::None:
            break;
    }
    return {};
}

const char* correctionBarName(CorrectionBar bar) {
    switch (bar) {
        case CorrectionBar::NoReduction:
            return "no-reduction";
        case CorrectionBar::OtherIatMode:
            return "iat-mode";
        case CorrectionBar::None:
            break;
    }
    return "";
}

}  // namespace conferez
