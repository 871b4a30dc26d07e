/*
 * Passes calls from a step to the window, so that a step running on a thread of its own can use
 * the same FrontEnd interface as one running on the window's thread. Each override wraps the
 * matching window call in a lambda and gives it to on(), which hands it to StepThread::onWindow();
 * the answer comes back by the same path. The class holds no state of its own beyond the two
 * references, so a new FrontEnd method needs just one more override of this shape.
 */
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "form/FrontEnd.h"
#include "form/StepThread.h"

namespace conferez::form {

// The front end as a step on its own thread (StepThread) sees it: each call is made on the
// window's thread, and returns what the window answered.
class WindowCalls : public FrontEnd {
  public:
    // Neither object is owned: the window and the thread must both outlive this adapter.
    WindowCalls(FrontEnd& window, StepThread& thread) : window_(window), thread_(thread) {}

    FormInputs inputs() override {
        // The lambdas capture by reference, arguments included, so they hold good just as long as
        // the override has not returned. onWindow() must therefore have run the call before it
        // returns.
        return on([&] { return window_.inputs(); });
    }
    void showFigure(PairIndex pair, Figure figure, const Currency& amount) override {
        on([&] { window_.showFigure(pair, figure, amount); });
    }
    void showColour(PairIndex pair, Colour colour) override {
        on([&] { window_.showColour(pair, colour); });
    }
    void showOtherMode(PairIndex pair, const std::string& hint) override {
        on([&] { window_.showOtherMode(pair, hint); });
    }
    void showMessage(const std::string& message) override {
        on([&] { window_.showMessage(message); });
    }
    void focusDate() override {
        on([&] { window_.focusDate(); });
    }
    void showDetails(const reports::DetailsTable& table) override {
        on([&] { window_.showDetails(table); });
    }
    UndoAnswer confirmUndo(const UndoQuestion& question) override {
        return on([&] { return window_.confirmUndo(question); });
    }
    void setIatMode(IatMode iatMode) override {
        on([&] { window_.setIatMode(iatMode); });
    }
    void showIatChoice(const IatChoice& choice) override {
        on([&] { window_.showIatChoice(choice); });
    }
    void enableButtons(bool detalhes, bool desfazer) override {
        on([&] { window_.enableButtons(detalhes, desfazer); });
    }
    void showWaitCursor(bool shown) override {
        on([&] { window_.showWaitCursor(shown); });
    }
    void showError(const std::string& text) override {
        on([&] { window_.showError(text); });
    }
    void clearFigures() override {
        on([&] { window_.clearFigures(); });
    }
    void showPrinters(const std::vector<std::string>& serials) override {
        on([&] { window_.showPrinters(serials); });
    }
    void showDay(const std::string& serial, const CalendarDate& date) override {
        on([&] { window_.showDay(serial, date); });
    }
    bool showProgress(const std::string& line) override {
        // The window's bool has to reach the step, hence the return here and in the lambda.
        return on([&] { return window_.showProgress(line); });
    }
    MonthChoice showMonth(const MonthView& view, bool firstShow) override {
        return on([&] { return window_.showMonth(view, firstShow); });
    }
    bool confirmMonthCorrection(const std::string& question,
                                const std::vector<MonthCorrectionRow>& rows) override {
        return on([&] { return window_.confirmMonthCorrection(question, rows); });
    }
    void showMonthResult(const std::string& summary, const MonthCorrectionResult& result) override {
        on([&] { window_.showMonthResult(summary, result); });
    }

  private:
    // The return type is the lambda's own, so one template serves the calls that answer and those
    // returning void. Call& is used because the type is worked out for the call as a named object.
    template <class Call>
    auto on(Call&& call) -> std::invoke_result_t<Call&> {
        return thread_.onWindow(std::forward<Call>(call));
    }

    FrontEnd& window_;
    StepThread& thread_;
};

}  // namespace conferez::form
