#include "form/FormWindow.h"

#include <array>

namespace conferez::form {

namespace {

// The edits whose text is an input of a pass, and where each one's text goes.
constexpr std::array<Role, 5> kTextInputs{Role::HostName, Role::User, Role::Password,
                                          Role::Database, Role::Serial};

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
    in.iatMode =
        isControlChecked(indexOf(Role::Rounding)) ? IatMode::Rounding : IatMode::Truncation;
    in.missingCoupons = isControlChecked(indexOf(Role::MissingCoupons));
    return in;
}

void FormWindow::showInitialInputs(const std::string& defaultPassword) {
    FormInputs in = controller_.initialInputs(defaultPassword);
    for (Role role : kTextInputs) setControlText(indexOf(role), textInput(in, role));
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

void FormWindow::setIatMode(IatMode iatMode) {
    checkControl(indexOf(Role::Rounding), iatMode == IatMode::Rounding);
    checkControl(indexOf(Role::Truncation), iatMode == IatMode::Truncation);
}

void FormWindow::showIatChoice(const IatChoice& choice) {
    const std::size_t group = indexOf(Role::IatGroup);
    setControlText(group, iatReasonCaption(choice));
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

bool FormWindow::showProgress(const std::string& line) {
    progressShown_ = !line.empty();
    setControlText(indexOf(Role::Progress), line);
    showControl(indexOf(Role::Progress), progressShown_);
    showControl(indexOf(Role::Parar), progressShown_);
    if (!progressShown_) {
        stopAsked_ = false;
        return true;
    }
    handlePendingEvents();
    return !stopAsked_;
}

void FormWindow::clicked(Role button) {
    if (button == Role::Parar)
        askToStop();
    else
        controller_.click(button);
}

bool FormWindow::askToStop() {
    if (progressShown_)
        stopAsked_ = true;
    return progressShown_;
}

}  // namespace conferez::form
