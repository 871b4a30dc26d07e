#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "form/Form.h"
#include "form/FrontEnd.h"
#include "form/MonthView.h"
#include "form/StepThread.h"
#include "form/WindowCalls.h"
#include "passes/PassState.h"
#include "passes/Undo.h"
#include "passes/WindowPort.h"

namespace conferez::form {

// The operator's buttons, run the same way for every front end: the database objects and pass
// state the passes share, the correction journal, and the page opener "Mês" hands its page to.
// Each button runs through one catch-all: the error box says what went wrong, the front end stays
// usable with whatever the step had shown, and the buttons' states follow what was found.
//
// A click's step runs on a thread of its own while the window's thread handles the window's
// events and, one at a time, what the step asks of the window (StepThread): the window stays
// drawn and takes "Parar", Esc and closing it while the step waits for the server. A stop asked
// then cuts the statement under way at once (the connection's interrupt), unless the step is
// writing: then it waits for the day's stores to end and stops the step before its next day.
// After a step that writes or puts back, the form shows the day it names as the server now has
// it, or, when that cannot be read, no figures, and the error box says why.
class Controller {
  public:
    // Made on the window's thread. opener: where "Mês" hands its page; not owned, may be null
    // where no page is ever opened.
    explicit Controller(FrontEnd& front, PageOpener* opener = nullptr);
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // What the form shows when it opens: the connection's initial settings with the configured
    // default password, which the connection takes too. Nothing connects here.
    FormInputs initialInputs(const std::string& defaultPassword);

    // A click on one of the buttons (Filtrar, Corrigir, Detalhes, Desfazer, Mes), with the wait
    // cursor and the catch-all, its step on a thread of its own; on the window's thread, and
    // nothing escapes it. A click while a step runs is ignored.
    void click(Role button);

    // The buttons' steps themselves, on the thread that calls them; they raise what the passes
    // raise.
    // "Filtrar": the verification in the IAT mode that the one rule of every command gives the
    // printer's day (iatChoiceFor), said beside the IAT option, with its warning when the day does
    // not agree; a day that agrees in one IAT mode alone, and that no journaled run of this user
    // touched, teaches the printer's mode.
    void filtrar();
    // "Corrigir": every store is journaled before it is sent; without a journal nothing is written.
    void corrigir();
    // "Detalhes": the breakdown of the date's reduction in the front end's dialog.
    void detalhes();
    // "Desfazer": the day's runs and what the undo of the newest correction not yet undone puts
    // back; once confirmed, undone as the command line's undo does, conflicts left alone and
    // listed, the closing verification's figures on the form. When that correction was one day
    // of a step over many (a month corrected as one), the batch's runs are listed with their
    // printers and days, and the operator puts back that day's run alone or the whole batch: its
    // runs newest first, each undone as its own.
    void desfazer();
    // "Mês": the month view of the date's month, until the operator closes it or opens a day
    // (put into the form with its printer's mode, then "Filtrar"); the previous and next month
    // are read anew, and "Abrir no navegador" writes the shown month's page to the user's cache
    // folder and opens it.
    void mes();

    // "Corrigir o mês" of the month view shown, for one printer (every printer shown when empty):
    // the preview of every day with a difference and what its correction would write; once
    // confirmed, each day corrected as its own locked run of the journal, every run under one
    // batch number; what became of each day in the front end's result.
    void corrigirMes(const MonthView& view, const std::string& serial);

    // The month view of a month: every printer with a Z reduction in it, each judged in its kept
    // IAT mode (the form's otherwise), read with the month report's statements after connecting
    // from the form's settings, with a progress line. Raises what the passes raise.
    MonthView readMonth(int year, int month);

    // The operator picked a printer from the serial number edit's list: the IAT mode the rule
    // gives it (its kept mode, when one is kept) becomes the form's. Errors go to the error box.
    void pickPrinter(const std::string& serial);

    // The IAT mode a printer's day takes on the form, and why: the rule of every command (a mode
    // given for the run wins, else the mode kept for the printer, else the default), where what the
    // operator gives is the IAT option. For the printer the form last set the option for, the
    // option as it stands: the operator's choice once changed, else what the form set and why.
    // For another printer, its kept mode, which wins over a choice made for another printer; else
    // the operator's choice, if one was made, else the default. A kept-modes file that cannot be
    // read counts as keeping none, its error in `unread`.
    IatChoice iatChoiceFor(const std::string& serial, const FormInputs& in,
                           std::string* unread = nullptr) const;

    // The IAT modes kept per serial number (read anew each time they are needed); none unless set.
    // As the settings keep them: 0 rounding, 1 truncation.
    using KeptModes = std::function<std::map<std::string, int>()>;
    void setKeptModes(KeptModes modes) { keptModes_ = std::move(modes); }
    // Keeps a printer's IAT mode, learned when a verified day agrees in that mode alone; none
    // unless set. What it raises goes to the error box, over the figures the verification showed.
    using ModeKeeper = std::function<void(const std::string& serial, IatMode mode)>;
    void setModeKeeper(ModeKeeper keep) { keepMode_ = std::move(keep); }

    DatabaseObjects& database() { return database_; }
    PassState& state() { return state_; }

    // The correction journal; the user's own (defaultJournalFile()) unless set.
    void setJournalFile(std::filesystem::path file) { journalFile_ = std::move(file); }
    std::filesystem::path journalFile() const;

    // Where "Mês" hands its page; the one given at construction when null. Not owned.
    void setPageOpener(PageOpener* opener) { opener_ = opener ? opener : defaultOpener_; }

    // Whether the journal holds a run of the last verified printer and day, on the server and
    // database the connection has open, that "Desfazer" can take back. A journal that cannot be
    // read, or a server that cannot be asked, gives false: the click that needs them says why.
    bool journalHoldsAnUndoableRun();

    // On the window's thread: the operator asked the step under way to stop (Parar, Esc, closing
    // the window; StepThread hands it on).
    void requestStop();

  private:
    // The front end as the passes see it: a message ends the wait cursor before it shows.
    class Port : public WindowPort {
      public:
        explicit Port(Controller& c) : c_(c) {}
        FormInputs inputs() override { return c_.front_.inputs(); }
        void showFigure(PairIndex pair, Figure figure, const Currency& amount) override {
            c_.front_.showFigure(pair, figure, amount);
        }
        void showColour(PairIndex pair, Colour colour) override {
            c_.front_.showColour(pair, colour);
        }
        void showOtherMode(PairIndex pair, const std::string& hint) override {
            c_.front_.showOtherMode(pair, hint);
        }
        void showMessage(const std::string& message) override {
            c_.endWait();
            c_.front_.showMessage(message);
        }
        void focusDate() override { c_.front_.focusDate(); }

      private:
        Controller& c_;
    };

    // While it lives, a stop asked waits: the step is writing.
    class Writing {
      public:
        explicit Writing(Controller& c) : c_(c) {}
        Writing(const Writing&) = delete;
        Writing& operator=(const Writing&) = delete;
        ~Writing() { end(); }
        void begin();  // from here on; again is nothing
        void end();

      private:
        Controller& c_;
        bool begun_ = false;
    };

    void clickStep(Role button);
    // Whether the operator asked the step to stop.
    bool stopAsked();
    // Once a step is over: a connection cut off is closed and may be opened again, and a stop
    // asked is forgotten. Whether the step was cut off.
    bool endStop();
    // The form's day verified again and shown; when it cannot be read, no figures, and why.
    std::string showFormDayAgain();
    // A correction run undone alone, its closing verification on the form.
    void undoRun(const std::filesystem::path& file, std::int64_t run);
    // In a catch block: what was raised, and, when the form's figures are not a whole
    // verification's, no figures and why.
    [[noreturn]] void raiseKeepingOnlyVerifiedFigures();
    void beginWait();
    void endWait();
    void updateButtons();
    // After a step: the printer list of the connection the step opened, when not read for it yet.
    void refreshPrinters();
    std::map<std::string, IatMode> keptModes() const;
    // The printer's kept mode, for a printer other than the one the form last set the option for.
    IatChoice otherPrinterChoice(const std::string& serial, const FormInputs& in,
                                 std::string* unread) const;
    // The IAT option set to the choice for `serial`, with why beside it.
    void takeIatChoice(const std::string& serial, const IatChoice& choice);
    void openMonthPage(const MonthView& view);
    void desfazerBatch(std::int64_t batch, const journal::Run& dayRun, const DayRuns& day);

    StepThread thread_;
    // The front end, each call on the window's thread; the figures shown through it are noted.
    class Front : public WindowCalls {
      public:
        Front(Controller& c, FrontEnd& window) : WindowCalls(window, c.thread_), c_(c) {}
        void showFigure(PairIndex pair, Figure figure, const Currency& amount) override {
            c_.figuresShown_ = true;
            WindowCalls::showFigure(pair, figure, amount);
        }
        void clearFigures() override {
            c_.figuresShown_ = false;
            c_.clearedInTheStep_ = true;
            WindowCalls::clearFigures();
        }

      private:
        Controller& c_;
    };
    Front front_;
    Port port_{*this};
    PageOpener* defaultOpener_;
    PageOpener* opener_;
    DatabaseObjects database_;
    PassState state_;
    std::filesystem::path journalFile_;
    bool waiting_ = false;
    bool running_ = false;       // a click's step runs (the window's thread's)
    bool figuresShown_ = false;  // the form shows a verification's figures
    std::mutex stopLock_;
    bool stopAsked_ = false;         // under stopLock_: the operator asked the step to stop
    int writing_ = 0;                // under stopLock_: Writing scopes open
    bool cut_ = false;               // under stopLock_: the connection was interrupted
    bool wroteInTheStep_ = false;    // the click's step began a Writing scope
    bool clearedInTheStep_ = false;  // the click's step cleared the figures
    KeptModes keptModes_;
    ModeKeeper keepMode_;
    IatChoice iatShown_;             // what the form last put on the IAT option, and why
    std::string iatShownFor_;        // the printer it was for
    std::string printersListedFor_;  // the server, user and database the list was read from
};

}  // namespace conferez::form
