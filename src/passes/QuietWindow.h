#pragma once

#include <string>
#include <utility>

#include "passes/WindowPort.h"

namespace conferez {

// The window port of a pass that runs without a window (a store's thread, a month's day, a batch
// undone, a benchmark, the command line): it gives the inputs it holds, shows nothing and asks
// nothing. What the passes show is in their results, and one modal box per day would stop a
// month at every day. `Port` is the window port, or a front end that adds to it.
template <class Port = WindowPort>
class QuietPort : public Port {
  public:
    explicit QuietPort(FormInputs inputs = {}) : inputs_(std::move(inputs)) {}

    FormInputs inputs() override { return inputs_; }
    void showFigure(PairIndex, Figure, const Currency&) override {}
    void showColour(PairIndex, Colour) override {}
    void showOtherMode(PairIndex, const std::string&) override {}
    void showMessage(const std::string&) override {}
    void focusDate() override {}

    // The printer, day and IAT mode that the next pass takes.
    void setDay(std::string serial, const CalendarDate& date, IatMode iatMode) {
        inputs_.serial = std::move(serial);
        inputs_.date = date;
        inputs_.iatMode = iatMode;
    }

  protected:
    FormInputs inputs_;
};

using QuietWindow = QuietPort<>;

// What a step over many days (a month corrected, a batch undone) takes from the window: its
// connection settings and IAT mode, without the missing coupon scans, which say nothing such a
// step needs and cost a read per day.
inline FormInputs stepInputs(WindowPort& window) {
    FormInputs in = window.inputs();
    in.missingCoupons = false;
    return in;
}

}  // namespace conferez
