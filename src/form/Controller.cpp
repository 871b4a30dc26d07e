/*
 * Runs the form's button clicks as steps, one at a time, and keeps the form in line with what each
 * step found. A click goes through the step thread to a dispatcher that turns whatever is raised
 * into error text, then undoes a cut connection, refreshes the buttons and printer list, and shows
 * the error last. The verification state, the database objects and the IAT choice last put on the
 * form carry over from step to step. A stop request and the stores share counters under one lock,
 * which decides whether the connection is interrupted.
 */
#include "form/Controller.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>

#include "form/ControllerSteps.h"
#include "form/Grids.h"
#include "form/Progress.h"
#include "passes/BatchUndo.h"
#include "passes/CorrectionJournal.h"
#include "passes/ErrorText.h"
#include "passes/Explain.h"
#include "passes/MonthCorrection.h"
#include "passes/Reductions.h"
#include "passes/Undo.h"
#include "passes/VerificationPass.h"
#include "platform/System.h"
#include "reports/DetailsTable.h"
#include "reports/MonthPage.h"
#include "reports/Texts.h"
#include "reports/UndoTable.h"
#include "reports/Unresolved.h"

namespace conferez::form {

using namespace steps;

// The step thread has to be built before the front end wrapper, which is handed a reference to it;
// the member order in the class ensures that.
Controller::Controller(FrontEnd& front, PageOpener* opener)
    : thread_(front), front_(*this, front), defaultOpener_(opener), opener_(opener) {}

FormInputs Controller::initialInputs(const std::string& defaultPassword) {
    FormInputs initial;
    initial.date = kFirstDate;
    initial.connection = initialConnectionSettings(database_.connection);
    initial.connection.password = defaultPassword;
    database_.connection.setPassword(defaultPassword);
    return initial;
}

std::filesystem::path Controller::journalFile() const {
    return journalFile_.empty() ? defaultJournalFile() : journalFile_;
}

void Controller::click(Role button) {
    // A click that reaches the window while a step runs (it handles its events meanwhile) is not
    // a step of its own.
    if (running_)
        return;
    // Clears the flag on every way out, an exception included; left set, it would make each later
    // click return at once.
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running{running_};
    thread_.run([this, button] { clickStep(button); }, [this] { requestStop(); });
}

void Controller::clickStep(Role button) {
    std::string text;
    bool failed = false;
    beginWait();
    try {
        switch (button) {
            case Role::Filtrar:
                filtrar();
                break;
            case Role::Corrigir:
                corrigir();
                break;
            case Role::Detalhes:
                detalhes();
                break;
            case Role::Desfazer:
                desfazer();
                break;
            case Role::Mes:
                mes();
                break;
            default:
                // Raised inside the try, so a wrong role ends as text in the error box like a
                // failed step.
                throw std::logic_error("this control is no button of the form");
        }
    } catch (...) {
        failed = true;
        text = currentErrorText();
    }
    // endStop() stands first so that it runs after a successful step too: a cut connection must be
    // resumed before the button and printer updates below use it. A step that finished in spite of
    // the cut shows no error.
    if (endStop() && failed) {
        text = std::string(kInterrupted) + (wroteInTheStep_ ? "" : kNothingWritten) +
               (clearedInTheStep_ ? std::string("\n") + kFiguresCleared : std::string());
    }
    // Reset here, after the text that reads them, so the next click starts with both false.
    wroteInTheStep_ = clearedInTheStep_ = false;
    try {
        updateButtons();
        refreshPrinters();
    } catch (...) {
        // What the front end raised once the step was over goes to the error box too.
        if (!failed)
            text = currentErrorText();
        failed = true;
    }
    // The wait cursor goes before the error box opens, so the operator doesn't answer it under a
    // wait cursor.
    endWait();
    if (failed)
        front_.showError(text);
}

// Notes the request in any case, but interrupts the connection at most once per step and not while
// a Writing scope is open. A stop that came only during the stores leaves cut_ false, so clickStep
// keeps the step's own error text.
void Controller::requestStop() {
    const std::lock_guard lock(stopLock_);
    stopAsked_ = true;
    // Stores under way end as the server answers them; the step then stops at its next day.
    if (writing_ == 0 && !cut_) {
        database_.connection.interrupt();
        cut_ = true;
    }
}

bool Controller::stopAsked() {
    const std::lock_guard lock(stopLock_);
    return stopAsked_;
}

bool Controller::endStop() {
    const std::lock_guard lock(stopLock_);
    const bool cut = cut_;
    if (cut_)
        database_.connection.resume();
    cut_ = false;
    stopAsked_ = false;
    return cut;
}

void Controller::Writing::begin() {
    if (begun_)
        return;
    // requestStop tests the count under this same lock: a stop either cuts the connection before
    // the count rises, or finds it raised and leaves the stores alone.
    const std::lock_guard lock(c_.stopLock_);
    ++c_.writing_;
    begun_ = true;
    // Stays set after end(), since the interruption text must still know that a store was begun.
    c_.wroteInTheStep_ = true;
}

void Controller::Writing::end() {
    if (!begun_)
        return;
    const std::lock_guard lock(c_.stopLock_);
    --c_.writing_;
    begun_ = false;
}

// Returns an empty text when the figures shown are current or none were shown, else the reason
// they were cleared, for the caller to pass on.
std::string Controller::showFormDayAgain() {
    if (!figuresShown_) {
        // Nothing is shown that could be stale; what another day's step left in the database
        // objects is no verification of the form's.
        state_ = PassState{};
        return {};
    }
    QuietDay day(port_);
    try {
        runVerificationPass(day, database_, state_);
        return {};
    } catch (...) {
        const std::string why = currentErrorMessage();
        state_ = PassState{};
        front_.clearFigures();
        return std::string(kFiguresCleared) + "\n" + why;
    }
}

void Controller::filtrar() {
    const FormInputs in = port_.inputs();
    std::string unread;
    // The choice is put on the form before the verification runs, and a kept-modes error is held
    // back until the figures are shown.
    takeIatChoice(in.serial, iatChoiceFor(in.serial, in, &unread));
    const VerificationResult& result = runVerificationWithWarning(port_, database_, state_);
    if (!unread.empty())
        port_.showMessage(unread);
    if (keepMode_) {
        if (const std::optional<IatMode> mode = modeTaughtBy(result, journalFile()))
            keepMode_(result.serial, *mode);
    }
}

IatChoice Controller::iatChoiceFor(const std::string& serial, const FormInputs& in,
                                   std::string* unread) const {
    // An option that differs from what the form last set means the operator changed it. If the
    // form set a kept mode and the option still shows it, the source stays Kept; once switched, it
    // becomes Given.
    if (serial == iatShownFor_)
        return in.iatMode != iatShown_.mode ? IatChoice{in.iatMode, IatSource::Given} : iatShown_;
    return otherPrinterChoice(serial, in, unread);
}

IatChoice Controller::otherPrinterChoice(const std::string& serial, const FormInputs& in,
                                         std::string* unread) const {
    std::optional<IatMode> kept;
    try {
        const std::map<std::string, IatMode> modes = keptModes();
        if (const auto found = modes.find(serial); found != modes.end())
            kept = found->second;
    } catch (...) {
        if (!unread)
            throw;
        *unread = currentErrorText();
    }
    // A choice the operator made is no choice for this printer's kept mode: the choice holds only
    // for the printers without one.
    if (kept)
        return {*kept, IatSource::Kept};
    // Once a given choice has been put on the form, the option equals iatShown_.mode again, so the
    // source is tested too; without that the choice would be lost at the next printer.
    const bool chosen = in.iatMode != iatShown_.mode || iatShown_.source == IatSource::Given;
    return chosen ? IatChoice{in.iatMode, IatSource::Given} : IatChoice{};
}

// The option and iatShown_ must change together, because a later difference between them is read
// as the operator's own choice.
void Controller::takeIatChoice(const std::string& serial, const IatChoice& choice) {
    front_.setIatMode(choice.mode);
    iatShown_ = choice;
    iatShownFor_ = serial;
    front_.showIatChoice(choice);
}

void Controller::corrigir() {
    Writing writing(*this);
    CorrectionOptions options;
    // The hook opens the Writing scope at the first store, and later calls do nothing. A stop
    // during the reading before it still cuts the statement; after it, the scope stays open until
    // this method is left, by an exception too.
    options.journal.beforeStore = [&writing](const ItemStore&) { writing.begin(); };
    JournaledCorrection done;
    try {
        done = runJournaledCorrectionPass(port_, database_, state_, journalFile(), options);
    } catch (...) {
        raiseKeepingOnlyVerifiedFigures();
    }
    // Red totals after "Corrigir" say why: what no row of the day could take.
    if (const std::string why = reports::unresolvedMessage(done.correction.unresolved, false);
        !why.empty())
        port_.showMessage(why);
}

void Controller::detalhes() {
    const Explanation explanation = explainReduction(port_, database_, state_);
    const reports::DetailsTable table = reports::detailsTable(explanation);
    if (!explanation.verification.reductionFound)
        throw std::runtime_error(table.summary);
    // The dialog is opened on the front end directly, not through the port whose messages end the
    // wait, so the wait is ended here.
    endWait();
    front_.showDetails(table);
}

// Must be called from a catch block, as it rethrows the exception in hand. A complete verification
// leaves the figures standing; otherwise state and figures are dropped together.
void Controller::raiseKeepingOnlyVerifiedFigures() {
    // The closing verification did not end: the figures are not the server's.
    if (state_.verification.complete)
        throw;
    state_ = PassState{};
    front_.clearFigures();
    raiseWith(std::current_exception(), kFiguresCleared);
}

void Controller::pickPrinter(const std::string& serial) {
    try {
        // No place for a kept-modes error is passed, so a failed read raises before the option is
        // touched.
        takeIatChoice(serial, iatChoiceFor(serial, front_.inputs()));
    } catch (...) {
        front_.showError(currentErrorText());
    }
}

std::map<std::string, IatMode> Controller::keptModes() const {
    std::map<std::string, IatMode> modes;
    if (keptModes_) {
        for (const auto& [serial, number] : keptModes_()) modes[serial] = iatModeOfNumber(number);
    }
    return modes;
}

void Controller::refreshPrinters() {
    if (!database_.connection.isOpen())
        return;
    const db::Connection& c = database_.connection;
    const std::string key = c.hostName() + '\n' + c.user() + '\n' + c.database();
    if (key == printersListedFor_)
        return;
    try {
        front_.showPrinters(knownPrinters(database_));
        // Noted only after the list was shown, so a failed read is tried again after the next
        // step.
        printersListedFor_ = key;
    } catch (const std::exception&) {
        // The list is a convenience: typing the serial number still works, and the next step
        // that connects reads it again.
    }
}

bool Controller::journalHoldsAnUndoableRun() {
    const VerificationResult& verification = state_.verification;
    // Tested first because the date is dereferenced below, and so that no closed connection is
    // asked.
    if (!verification.reductionFound || !database_.connection.isOpen())
        return false;
    try {
        return journalRunsOfDay(journalFile(), database_, verification.serial, *verification.date)
            .undoable.has_value();
    } catch (const std::exception&) {
        return false;
    }
}

void Controller::updateButtons() {
    front_.enableButtons(state_.verification.reductionFound, journalHoldsAnUndoableRun());
}

void Controller::beginWait() {
    // The flag makes repeated calls harmless: a message may already have ended the wait when
    // clickStep ends it again.
    if (!waiting_) {
        waiting_ = true;
        front_.showWaitCursor(true);
    }
}

void Controller::endWait() {
    if (waiting_) {
        waiting_ = false;
        front_.showWaitCursor(false);
    }
}

}  // namespace conferez::form
