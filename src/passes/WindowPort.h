#pragma once

#include <optional>
#include <string>

#include "arithmetic/Currency.h"
#include "database/ConnectionSettings.h"
#include "passes/CalendarDate.h"
#include "passes/Colour.h"
#include "passes/IatMode.h"
#include "passes/Pairs.h"

namespace conferez {

// What the operator has set on the window when a pass starts, read once as one value.
struct FormInputs {
    // Host name, user, password and database as typed. The port, socket and time-outs are no
    // settings of the window: the connection keeps its own across reconnections.
    db::ConnectionSettings connection;
    std::string serial;  // as typed, blanks included
    // The movement date; none where the front end has no day (the command line without --date).
    std::optional<CalendarDate> date;
    IatMode iatMode = IatMode::Rounding;
    bool missingCoupons = false;
};

// The three amounts the window shows for each pair.
enum class Figure { PrinterTotal, SalesTotal, Difference };

// What the passes may do with a front end: read the inputs of a click, and show what they found
// as they find it. The Qt window and the Windows window implement it with their controls; the
// command line and the tests without any. The passes decide from values only: nothing shown is
// ever read back.
class WindowPort {
  public:
    virtual ~WindowPort() = default;

    virtual FormInputs inputs() = 0;

    virtual void showFigure(PairIndex pair, Figure figure, const Currency& amount) = 0;
    // The colour of a pair's sales total.
    virtual void showColour(PairIndex pair, Colour colour) = 0;
    // The other IAT mode's difference of a pair as a person reads it ("Truncamento: 0,01"),
    // shown when the pointer rests on the difference; empty for none.
    virtual void showOtherMode(PairIndex pair, const std::string& hint) = 0;
    // A modal message titled with the program's name and one OK button; returns once closed.
    virtual void showMessage(const std::string& message) = 0;
    // The keyboard focus back on the date, for the next day to check.
    virtual void focusDate() = 0;
};

}  // namespace conferez
