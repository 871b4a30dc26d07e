/*
 * Carries out the front end's calls by finding each control's row in the form table by role (and
 * pair) and passing that row to the toolkit's virtual operations. Inputs travel both ways through
 * one role-to-field mapping, so reading and filling the form can't disagree. The long-step half
 * shares a few flags: a click marks a step as running, a stop request is stored, and showProgress
 * or waitForEvents hands it to the step once by returning false.
 */
#include "form/FormWindow.h"

#include <array>

namespace conferez::form {

namespace {

// The edits whose text is an input of a pass, and where each one's text goes.
constexpr std::array<Role, 5> kTextInputs{Role::HostName, Role::User, Role::Password,
                                          Role::Database, Role::Serial};

// Returns a reference so that the same mapping serves reading and writing. Serial is the default
// case, so a role added to kTextInputs needs its own case or it would overwrite the serial number.
std::string& textInput(FormInputs& in, Role role) {
    switch (role) {
        case Role::HostName:
            return in.connection.hostName;
        case Role::User:
            return in.connection.user;
        case Role::Password:
            return in.connection.password;
        case Role::Database:
            return in.connection.database;
        default:
            return in.serial;
    }
}

// The control that shows a figure of a pair.
constexpr Role roleOf(Figure figure) {
    return figure == Figure::PrinterTotal ? Role::PrinterTotal
           : figure == Figure::SalesTotal ? Role::SalesTotal
                                          : Role::Difference;
}

}  // namespace

FormInputs FormWindow::inputs() {
    FormInputs in;
    for (Role role : kTextInputs) textInput(in, role) = controlText(indexOf(role));
    in.date = controlDate(indexOf(Role::Date));
    // Only the Rounding item is asked; with neither item checked the mode is Truncation.
    in.iatMode =
        isControlChecked(indexOf(Role::Rounding)) ? IatMode::Rounding : IatMode::Truncation;
    in.missingCoupons = isControlChecked(indexOf(Role::MissingCoupons));
    return in;
}

void FormWindow::showInitialInputs(const std::string& defaultPassword) {
    FormInputs in = controller_.initialInputs(defaultPassword);
    for (Role role : kTextInputs) setControlText(indexOf(role), textInput(in, role));
    // Without an initial date the picker keeps the day it already shows.
    if (in.date)
        setControlDate(indexOf(Role::Date), *in.date);
    setIatMode(in.iatMode);
    checkControl(indexOf(Role::MissingCoupons), in.missingCoupons);
}

void FormWindow::showFigure(PairIndex pair, Figure figure, const Currency& amount) {
    setControlText(indexOf(roleOf(figure), pair), amount.text());
}

void FormWindow::showColour(PairIndex pair, Colour colour) {
    setControlColour(indexOf(Role::SalesTotal, pair), rgb(colour));
}

void FormWindow::showOtherMode(PairIndex pair, const std::string& hint) {
    setControlHint(indexOf(Role::Difference, pair), hint);
}

void FormWindow::focusDate() {
    focusControl(indexOf(Role::Date));
}

// Both items are set explicitly, so the result doesn't rest on the toolkit unchecking the other
// one.
void FormWindow::setIatMode(IatMode iatMode) {
    checkControl(indexOf(Role::Rounding), iatMode == IatMode::Rounding);
    checkControl(indexOf(Role::Truncation), iatMode == IatMode::Truncation);
}

void FormWindow::showIatChoice(const IatChoice& choice) {
    const std::size_t group = indexOf(Role::IatGroup);
    setControlText(group, iatReasonCaption(choice));
    // The table's hint is appended as a C string, so the IatGroup row must keep a non-null hint.
    setControlHint(group, std::string(iatCaption(choice.mode)) + ": " +
                              iatSourceWords(choice.source, kIatChosenWords) + ". " +
                              kControls[group].hint);
}

void FormWindow::enableButtons(bool detalhes, bool desfazer) {
    enableControl(indexOf(Role::Detalhes), detalhes);
    enableControl(indexOf(Role::Desfazer), desfazer);
}

void FormWindow::showDay(const std::string& serial, const CalendarDate& date) {
    setControlText(indexOf(Role::Serial), serial);
    setControlDate(indexOf(Role::Date), date);
}

void FormWindow::clearFigures() {
    for (int pair = 0; pair < kPairCount; ++pair) {
        setControlText(indexOf(Role::PrinterTotal, pair), {});
        setControlText(indexOf(Role::SalesTotal, pair), {});
        setControlColour(indexOf(Role::SalesTotal, pair), Rgb{0, 0, 0});
        setControlText(indexOf(Role::Difference, pair), kInitialDifference);
        setControlHint(indexOf(Role::Difference, pair), {});
    }
}

bool FormWindow::showProgress(const std::string& line) {
    progressShown_ = !line.empty();
    // A line from the step takes over from the waiting line, so the end of the wait cursor no
    // longer removes it.
    waitingLineShown_ = false;
    setControlText(indexOf(Role::Progress), line);
    showControl(indexOf(Role::Progress), progressShown_);
    showControl(indexOf(Role::Parar), progressShown_);
    // An empty line ends the progress display and drops a stop not yet taken, so it can't reach a
    // later step.
    if (!progressShown_) {
        stopAsked_ = false;
        return true;
    }
    // Events are handled after "Parar" is shown, so a click on it counts in this same call.
    handlePendingEvents();
    return !takeStop();
}

bool FormWindow::waitForEvents() {
    // A quarter of 800 ms is 200 ms, so a quiet wait is rechecked often enough to show the line
    // soon after it is due.
    waitForWindowEvents(int(kWaitingLineAfter.count() / 4));
    if (waitingSince_ && !progressShown_ &&
        std::chrono::steady_clock::now() - *waitingSince_ >= kWaitingLineAfter) {
        setControlText(indexOf(Role::Progress), kWaitingLine);
        showControl(indexOf(Role::Progress), true);
        showControl(indexOf(Role::Parar), true);
        progressShown_ = waitingLineShown_ = true;
    }
    return !takeStop();
}

void FormWindow::showWaitCursor(bool shown) {
    if (shown)
        waitingSince_ = std::chrono::steady_clock::now();
    else
        waitingSince_.reset();
    // A box or dialog opens, or the step is over: the wait is not the server's any more.
    if (!shown && waitingLineShown_)
        showProgress({});
    setWaitCursor(shown);
}

void FormWindow::clicked(Role button) {
    if (button == Role::Parar) {
        askToStop();
        return;
    }
    // A click while a step runs (the window handles its events meanwhile) is no step of its own.
    if (stepRunning_)
        return;
    stepRunning_ = true;
    controller_.click(button);
    stepRunning_ = false;
    // A stop the step never took ends with it.
    stopAsked_ = false;
    if (waitingLineShown_)
        showProgress({});
}

// A request while nothing runs is not stored, and false tells the caller so.
bool FormWindow::askToStop() {
    const bool running = progressShown_ || stepRunning_;
    if (running)
        stopAsked_ = true;
    return running;
}

bool FormWindow::takeStop() {
    const bool asked = stopAsked_;
    stopAsked_ = false;
    return asked;
}

}  // namespace conferez::form
