#pragma once

// What the controller's steps share, in the files that hold them (Controller.cpp, and the month's
// and Desfazer's steps in ControllerMonth.cpp and ControllerUndo.cpp): what a step cut off says,
// how an error takes a line more, the coupons that name the rows, the form's day, and a window
// port on the form without the missing coupons' scan.

#include <exception>
#include <string>
#include <vector>

#include "form/FrontEnd.h"
#include "passes/PassState.h"
#include "passes/QuietWindow.h"
#include "passes/WindowPort.h"
#include "reports/UndoTable.h"

namespace conferez::form::steps {

// What a step cut off by the operator says in the error box; the cut never falls in a step's
// stores, so a step that sent none wrote nothing.
inline constexpr const char* kInterrupted =
    "Interrompido a pedido: a espera pelo servidor foi cortada.";
inline constexpr const char* kNothingWritten = " Nenhum valor foi gravado.";
// Why the form shows no figures after a step that wrote or put back.
inline constexpr const char* kFiguresCleared =
    "Os totais da tela foram apagados: o dia da tela não pôde ser lido de novo do servidor depois "
    "deste passo. Clique em Filtrar para vê-lo.";

// The error, with a line more when there is one; the line alone without an error.
[[noreturn]] void raiseWith(const std::exception_ptr& error, const std::string& more);
// The same where there is an error or a line; nothing otherwise.
void raiseIfAny(const std::exception_ptr& error, const std::string& more);

// The coupons of the items a step's rows name, for the rows' names; none when they cannot be read
// (the rows are then named without them).
reports::ItemCoupons couponsIfReadable(DatabaseObjects& db, const std::vector<std::string>& items);

// The form's day, which a window always shows.
const CalendarDate& formDay(const FormInputs& in);

// Whatever ends the step, its progress line goes with it.
struct ProgressEnd {
    FrontEnd& front;
    ~ProgressEnd() { front.showProgress({}); }
};

// The form's inputs without the missing coupons' scan: a form shown again after a step has its
// figures, not the coupon messages the operator has already read.
class QuietDay : public WindowPort {
  public:
    explicit QuietDay(WindowPort& form) : form_(form) {}
    FormInputs inputs() override { return stepInputs(form_); }
    void showFigure(PairIndex pair, Figure figure, const Currency& amount) override {
        form_.showFigure(pair, figure, amount);
    }
    void showColour(PairIndex pair, Colour colour) override { form_.showColour(pair, colour); }
    void showOtherMode(PairIndex pair, const std::string& hint) override {
        form_.showOtherMode(pair, hint);
    }
    void showMessage(const std::string& message) override { form_.showMessage(message); }
    void focusDate() override { form_.focusDate(); }

  private:
    WindowPort& form_;
};

}  // namespace conferez::form::steps
