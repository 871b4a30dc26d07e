/*
 * Stands in for the window during the passes and sorts what they show into one PassView for each
 * verification. missingCouponsChecked opens a view, setText and showMessage fill the state, and
 * focusDate copies the final values and colours into the view and closes it. Messages are filed by
 * whether a pass is open and whether it has written an amount yet.
 */
#include "cli/ConsoleWindow.h"

#include <algorithm>
#include <utility>

namespace conferez::cli {

namespace {

// The three arrays run in parallel: position k is the same pair in each, and focusDate relies on
// that order.
constexpr std::array<Control, 5> kEcfEdits{Control::edtVBECF, Control::edtCanECF,
                                           Control::edtDescECF, Control::edtAcresECF,
                                           Control::edtLiquidoECF};
constexpr std::array<Control, 5> kSalesEdits{Control::edtVB, Control::edtCan, Control::edtDesc,
                                             Control::edtAcres, Control::edtLiquido};
constexpr std::array<Control, 5> kDifferenceLabels{Control::lVB, Control::lCanc, Control::lDesc,
                                                   Control::lAcres, Control::lLiquido};

bool isAmountControl(Control c) {
    const auto in = [c](const std::array<Control, 5>& controls) {
        return std::find(controls.begin(), controls.end(), c) != controls.end();
    };
    return in(kEcfEdits) || in(kSalesEdits) || in(kDifferenceLabels);
}

std::string colourName(Rgb colour) {
    if (colour == kGreen)
        return "green";
    if (colour == kYellow)
        return "yellow";
    if (colour == kRed)
        return "red";
    // A colour other than these three gives an empty name, which agrees() counts as not agreeing.
    return "";
}

}  // namespace

// A pass that stopped before focusDate has empty colours in its pairs, so it does not agree.
bool PassView::agrees() const {
    return std::all_of(pairs.begin(), pairs.end(),
                       [](const PairView& p) { return p.colour == "green"; });
}

ConsoleWindow::ConsoleWindow(WindowInputs inputs) : inputs_(std::move(inputs)) {
    // The window's initial captions, so that a read before any pass sees what the window would.
    for (Control c : kDifferenceLabels) texts_[c] = "0,00";
}

std::string ConsoleWindow::text(Control c) {
    switch (c) {
        case Control::edtHostNameDestino:
            return inputs_.hostName;
        case Control::edtUsuarioDestino:
            return inputs_.user;
        case Control::edtSenhaDestino:
            return inputs_.password;
        case Control::edtDBDestino:
            return inputs_.database;
        case Control::edtNumero:
            return inputs_.serial;
        // A control never written reads as an empty text.
        default:
            return texts_[c];
    }
}

void ConsoleWindow::setText(Control c, const std::string& text) {
    texts_[c] = text;
    // The first amount written in a pass marks the point after which its messages count as coming
    // after the values.
    if (inPass_ && isAmountControl(c))
        valuesShown_ = true;
}

void ConsoleWindow::setTextColor(Control c, Rgb colour) {
    colours_[c] = colour;
}

void ConsoleWindow::showMessage(const std::string& message) {
    if (!inPass_) {
        otherMessages_.push_back(message);
    } else if (valuesShown_) {
        passes_.back().messagesAfter.push_back(message);
    } else {
        passes_.back().messagesBefore.push_back(message);
    }
}

bool ConsoleWindow::missingCouponsChecked() {
    // The view is added before inPass_ is set, since showMessage writes to the last view whenever
    // a pass is open.
    passes_.emplace_back();
    inPass_ = true;
    valuesShown_ = false;
    return inputs_.missingCoupons;
}

void ConsoleWindow::focusDate() {
    if (!inPass_)
        return;
    PassView& pass = passes_.back();
    for (std::size_t k = 0; k < pass.pairs.size(); ++k) {
        pass.pairs[k].ecf = texts_[kEcfEdits[k]];
        pass.pairs[k].sales = texts_[kSalesEdits[k]];
        pass.pairs[k].difference = texts_[kDifferenceLabels[k]];
        // The pair's colour is that of its sales edit; colours set on other controls are kept but
        // not reported.
        pass.pairs[k].colour = colourName(colours_[kSalesEdits[k]]);
    }
    pass.completed = true;
    inPass_ = false;
}

}  // namespace conferez::cli
