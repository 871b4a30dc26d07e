#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "passes/MonthCorrection.h"
#include "passes/WindowPort.h"
#include "reports/DetailsTable.h"
#include "reports/UndoTable.h"

#include "form/Form.h"
#include "form/MonthView.h"

namespace conferez::form {

// What "Desfazer" shows before it writes anything: whose runs are listed, the runs, the question
// and every value the undo puts back.
struct UndoQuestion {
    std::string heading;  // over the runs: "Execuções desta impressora e data ...", "... do lote N"
    std::vector<reports::RunRow> runs;
    std::string question;
    std::vector<reports::UndoRow> preview;
    // The form's day is one day of a batch: the operator may put back that day's run alone
    // instead of the whole batch.
    bool offersTheDay = false;
};

// What the operator answered: nothing, the run (or, for a batch, the whole batch), or the form's
// day alone.
enum class UndoAnswer { Cancel, Undo, TheDayOnly };

// What the controller asks of a front end: the window port the passes use, and what the buttons
// need besides (their dialogs, the IAT option, the buttons' states, the wait cursor and the error
// box). The Qt window, the Windows window and the command line implement it; each call only
// draws or asks, none of them runs a pass.
class FrontEnd : public WindowPort {
  public:
    // "Detalhes": the breakdown of the verified day in the window's dialog; returns once closed.
    virtual void showDetails(const reports::DetailsTable& table) = 0;
    // "Desfazer": the runs, what the undo puts back and the question; what the operator chose.
    virtual UndoAnswer confirmUndo(const UndoQuestion& question) = 0;
    // The IAT option as a run was made with.
    virtual void setIatMode(IatMode iatMode) = 0;
    // Why the IAT option shows its mode (iatReasonCaption), beside it; a front end without a
    // window ignores it.
    virtual void showIatChoice(const IatChoice& choice) { (void)choice; }
    // Whether "Detalhes" and "Desfazer" take a click.
    virtual void enableButtons(bool detalhes, bool desfazer) = 0;
    // The wait cursor over the window, on or off; the controller never asks twice for the same.
    virtual void showWaitCursor(bool shown) = 0;
    // The error box, titled with the program's name, with the text as the operator reads it.
    virtual void showError(const std::string& text) = 0;

    // The ten figures, their colours and hints as before the first pass: what the form showed is
    // no longer what the server holds, and it could not be read again.
    virtual void clearFigures() {}

    // While a click's step runs on a thread of its own (StepThread), the window's thread waits
    // here: the window's events are handled until one came or wake() was called, a moment at
    // most. Whether to go on: false once the operator asked to stop (Parar, Esc, closing the
    // window), which is then said once.
    virtual bool waitForEvents();
    // From any thread: the wait under way, or the next one, ends at once.
    virtual void wake();

    // The printers the database knows, the most recently reduced first: what the serial number
    // edit offers as its drop-down and completion. A front end without a list ignores it.
    virtual void showPrinters(const std::vector<std::string>& serials) { (void)serials; }
    // A printer and a day put into the form (the month view's day opened); only a front end
    // with a month view is asked.
    virtual void showDay(const std::string& serial, const CalendarDate& date) {
        (void)serial;
        (void)date;
    }
    // A line saying how far a long step has come; empty when it is over. Whether to go on: a
    // front end that lets the operator stop a month's correction between days answers false once
    // asked to (the step then stops before its next day).
    virtual bool showProgress(const std::string& line) {
        (void)line;
        return true;
    }
    // The month view, shown until the operator does something in it; what was done. A front end
    // without a month view hands the month page to the browser instead.
    virtual MonthChoice showMonth(const MonthView& view, bool firstShow) {
        (void)view;
        return {firstShow ? MonthChoice::OpenInBrowser : MonthChoice::Close, {}, 0};
    }
    // "Corrigir o mês": every value the correction of each differing day would write and the
    // question; whether the operator confirmed. Only a front end with a month view is asked.
    virtual bool confirmMonthCorrection(const std::string& question,
                                        const std::vector<MonthCorrectionRow>& rows) {
        (void)question;
        (void)rows;
        return false;
    }
    // "Corrigir o mês" done: its counted summary, and what became of each day (monthResultGrid).
    // A front end without a grid of its own shows them in a message.
    virtual void showMonthResult(const std::string& summary, const MonthCorrectionResult& result);

  private:
    // The default wait: nothing to handle, woken by wake().
    std::mutex wakeLock_;
    std::condition_variable woken_;
    bool wakeAsked_ = false;  // under wakeLock_
};

// Opens a page the program wrote, in the user's default browser; behind an interface so that a
// test records the call instead of starting a browser.
class PageOpener {
  public:
    virtual ~PageOpener() = default;
    // Raises when the system could not open it.
    virtual void open(const std::filesystem::path& file) = 0;
};

}  // namespace conferez::form
