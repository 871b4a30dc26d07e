#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "form/Controller.h"
#include "form/Form.h"
#include "form/FrontEnd.h"
#include "form/Progress.h"

namespace conferez::form {

// A window built from the form table, whatever its toolkit: the front end's calls on the form
// itself (its inputs, the figures with their colours and hints, the IAT option, the buttons'
// states, a day put in, the progress line and "Parar") said once as what each control of the
// table shows, and the controller behind its buttons. A toolkit builds the controls, gives the few
// operations below on each of them (found by its row in kControls), and shows the boxes and
// dialogs.
class FormWindow : public FrontEnd {
  public:
    FormWindow(const FormWindow&) = delete;
    FormWindow& operator=(const FormWindow&) = delete;

    Controller& controller() { return controller_; }
    DatabaseObjects& database() { return controller_.database(); }
    PassState& state() { return controller_.state(); }
    // Where "Mês" hands its page; the toolkit's own unless set. Not owned.
    void setPageOpener(PageOpener* opener) { controller_.setPageOpener(opener); }
    // The correction journal "Corrigir" writes; the user's own (defaultJournalFile()) unless set.
    void setJournalFile(std::filesystem::path file) { controller_.setJournalFile(std::move(file)); }
    std::filesystem::path journalFile() const { return controller_.journalFile(); }

    // The front end, on the form's controls.
    FormInputs inputs() override;
    void showFigure(PairIndex pair, Figure figure, const Currency& amount) override;
    void showColour(PairIndex pair, Colour colour) override;
    void showOtherMode(PairIndex pair, const std::string& hint) override;
    void focusDate() override;
    void setIatMode(IatMode iatMode) override;
    // The IAT option's caption says why (iatReasonCaption); its hint, the mode and the reason.
    void showIatChoice(const IatChoice& choice) override;
    void enableButtons(bool detalhes, bool desfazer) override;
    void showDay(const std::string& serial, const CalendarDate& date) override;
    // The amounts empty, the differences "0,00", no colour and no hint, as the form opens.
    void clearFigures() override;
    // The progress line and "Parar", with the events that came meanwhile handled: a click on
    // "Parar", Esc or closing the window is seen here.
    bool showProgress(const std::string& line) override;
    // The window's events while a step runs on its own thread; a stop asked is said once. A wait
    // for the server longer than a moment with no progress line shows kWaitingLine and "Parar".
    bool waitForEvents() override;
    // The wait cursor, and when the wait began.
    void showWaitCursor(bool shown) override;

  protected:
    // opener: the toolkit's page opener, kept for "Mês" and not used before a click.
    explicit FormWindow(PageOpener* opener) : controller_(*this, opener) {}

    // The connection's initial settings with the configured default password (which the
    // connection takes too), shown in the controls. Nothing connects here.
    void showInitialInputs(const std::string& defaultPassword);
    // A click on a button of the table: "Parar" asks the long step to stop, every other button
    // runs its step.
    void clicked(Role button);
    // "Parar", Esc or closing the window: while a long step runs, it stops before its next day.
    // Whether one runs (and so took the request).
    bool askToStop();

    // The toolkit's side, each control by its row in the table.
    // An edit's text; a date picker's day (none when it holds none); whether a radio item or
    // check box is checked.
    virtual std::string controlText(std::size_t row) const = 0;
    virtual std::optional<CalendarDate> controlDate(std::size_t row) const = 0;
    virtual bool isControlChecked(std::size_t row) const = 0;
    // An edit's or a line's text, a group's caption; a difference label keeps its right edge,
    // however long it grows.
    virtual void setControlText(std::size_t row, const std::string& text) = 0;
    virtual void setControlDate(std::size_t row, const CalendarDate& date) = 0;
    virtual void checkControl(std::size_t row, bool checked) = 0;
    virtual void setControlColour(std::size_t row, Rgb colour) = 0;  // of its text
    // What shows when the pointer rests on it.
    virtual void setControlHint(std::size_t row, const std::string& hint) = 0;
    virtual void enableControl(std::size_t row, bool enabled) = 0;
    virtual void showControl(std::size_t row, bool shown) = 0;
    virtual void focusControl(std::size_t row) = 0;
    // Handles the events that came while a long step holds the event loop.
    virtual void handlePendingEvents() = 0;
    // Handles the window's events until one came or wake() was called, for `milliseconds` at
    // most.
    virtual void waitForWindowEvents(int milliseconds) = 0;
    // The toolkit's wait cursor over the window, on or off.
    virtual void setWaitCursor(bool shown) = 0;

  private:
    // A stop asked, said once.
    bool takeStop();

    Controller controller_;
    bool progressShown_ = false;
    bool stopAsked_ = false;
    bool stepRunning_ = false;  // a click's step runs
    bool waitingLineShown_ = false;
    std::optional<std::chrono::steady_clock::time_point> waitingSince_;  // the wait cursor's
};

// How long a wait goes before the line shows it, with "Parar".
inline constexpr std::chrono::milliseconds kWaitingLineAfter{800};

}  // namespace conferez::form
