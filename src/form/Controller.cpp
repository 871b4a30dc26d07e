#include "form/Controller.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "passes/CorrectionJournal.h"
#include "passes/ErrorText.h"
#include "passes/Explain.h"
#include "passes/Reductions.h"
#include "passes/Undo.h"
#include "passes/VerificationPass.h"
#include "platform/System.h"
#include "reports/DetailsTable.h"
#include "reports/MonthPage.h"
#include "reports/UndoTable.h"

namespace conferez::form {

namespace {

int daysIn(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The month page of `date`'s month (every printer of the database, from its first day to its
// last, under the IAT index) written to "conferez-mes-AAAA-MM.html" in `folder`, which is made
// readable by its owner only when missing; the file is replaced whole. Nothing is written when
// the page could not be read.
std::filesystem::path writeMonthPage(WindowPort& window, DatabaseObjects& db,
                                     const CalendarDate& date, int iatIndex,
                                     const std::filesystem::path& folder) {
    const CalendarDate from{date.year, date.month, 1};
    const CalendarDate to{date.year, date.month, daysIn(date.year, date.month)};
    const std::string page = reports::monthPage(window, db, from, to, iatIndex);
    char name[40];
    std::snprintf(name, sizeof name, "conferez-mes-%04d-%02d.html", date.year, date.month);
    platform::createPrivateFolder(folder);
    const std::filesystem::path file = folder / name;
    platform::replacePrivateFile(file, page);
    return file;
}

struct UndoPreview {
    std::int64_t run = 0;  // the correction run Desfazer takes back
    DayRuns runs;          // the printer's day in the journal, newest first
    UndoResult dryRun;     // what the undo would put back
    std::string question;  // what the dialog asks
};

// Connects from the window's settings, finds the latest run of the form's printer and day on
// this server that is not undone yet and previews its undo (nothing written). The run's IAT
// mode becomes the form's, as every verification of the run takes it. Raises when there is
// nothing to undo or the preview fails.
UndoPreview previewUndo(WindowPort& window, FrontEnd& front, DatabaseObjects& db, PassState& state,
                        const std::filesystem::path& journalFile) {
    const FormInputs in = window.inputs();
    connectFromWindow(window, db.connection);
    UndoPreview preview;
    preview.runs = journalRunsOfDay(journalFile, db, in.serial, in.date);
    if (!preview.runs.undoable) {
        throw std::runtime_error(
            "O diário não tem correção desta impressora e data a desfazer "
            "neste servidor. Nenhum valor foi alterado");
    }
    preview.run = *preview.runs.undoable;
    UndoOptions options;
    options.dryRun = true;
    options.presentRun = [&](const journal::Run& r) {
        front.setIatIndex(iatIndexOf(r.header.iat));
    };
    preview.dryRun = runUndo(window, db, state, journalFile, preview.run, options);
    if (preview.dryRun.error)
        std::rethrow_exception(preview.dryRun.error);
    preview.question = "Desfazer a execução " + std::to_string(preview.run) +
                       "? Estes valores voltam ao que eram antes dela; uma linha alterada desde a "
                       "correção fica como está.";
    return preview;
}

// Undoes the previewed run; the rows left alone by a conflict and the nothing-to-do cases are
// shown in one message. Raises the undo's error after that.
void applyUndo(WindowPort& window, DatabaseObjects& db, PassState& state,
               const std::filesystem::path& journalFile, std::int64_t run) {
    const UndoResult undo = runUndo(window, db, state, journalFile, run);
    std::string listed;
    for (const std::string& m : reports::undoMessages(run, undo))
        listed += (listed.empty() ? "" : "\n") + m;
    if (!listed.empty())
        window.showMessage(listed);
    if (undo.error)
        std::rethrow_exception(undo.error);
}

}  // namespace

Controller::Controller(FrontEnd& front, PageOpener* opener)
    : front_(front), defaultOpener_(opener), opener_(opener) {}

FormInputs Controller::initialInputs(const std::string& defaultPassword) {
    FormInputs initial;
    initial.connection = initialConnectionSettings(database_.connection);
    initial.connection.password = defaultPassword;
    database_.connection.setPassword(defaultPassword);
    return initial;
}

std::filesystem::path Controller::journalFile() const {
    return journalFile_.empty() ? defaultJournalFile() : journalFile_;
}

void Controller::click(Role button) {
    std::string text;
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
                throw std::logic_error("this control is no button of the form");
        }
        updateButtons();
        endWait();
        return;
    } catch (...) {
        text = currentErrorText();
    }
    updateButtons();
    endWait();
    front_.showError(text);
}

void Controller::filtrar() {
    runVerificationWithWarning(port_, database_, state_);
}

void Controller::corrigir() {
    runJournaledCorrectionPass(port_, database_, state_, journalFile());
}

void Controller::detalhes() {
    const Explanation explanation = explainReduction(port_, database_, state_);
    const reports::DetailsTable table = reports::detailsTable(explanation);
    if (!explanation.verification.reductionFound)
        throw std::runtime_error(table.summary);
    endWait();
    front_.showDetails(table);
}

void Controller::desfazer() {
    const std::filesystem::path file = journalFile();
    const UndoPreview preview = previewUndo(port_, front_, database_, state_, file);
    endWait();
    if (!front_.confirmUndo(preview.question, reports::runRows(preview.runs),
                            reports::undoRows(preview.dryRun)))
        return;
    beginWait();
    applyUndo(port_, database_, state_, file, preview.run);
}

void Controller::mes() {
    if (!opener_)
        throw std::logic_error("nothing opens pages here");
    const FormInputs in = port_.inputs();
    const std::filesystem::path page =
        writeMonthPage(port_, database_, in.date, in.iatIndex, platform::userCacheFolder());
    opener_->open(page);
}

bool Controller::journalHoldsAnUndoableRun() {
    const VerificationResult& verification = state_.verification;
    if (!verification.reductionFound || !database_.connection.isOpen())
        return false;
    try {
        return journalRunsOfDay(journalFile(), database_, verification.serial, verification.date)
            .undoable.has_value();
    } catch (const std::exception&) {
        return false;
    }
}

void Controller::updateButtons() {
    front_.enableButtons(state_.verification.reductionFound, journalHoldsAnUndoableRun());
}

void Controller::beginWait() {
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
