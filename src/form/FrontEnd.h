#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "passes/WindowPort.h"
#include "reports/DetailsTable.h"
#include "reports/UndoTable.h"

#include "form/Form.h"
#include "form/MonthView.h"

namespace conferez::form {

// What the controller asks of a front end: the window port the passes use, and what the buttons
// need besides (their dialogs, the IAT option, the buttons' states, the wait cursor and the error
// box). The Qt window, the Windows window and the command line implement it; each call only
// draws or asks, none of them runs a pass.
class FrontEnd : public WindowPort {
  public:
    // "Detalhes": the breakdown of the verified day in the window's dialog; returns once closed.
    virtual void showDetails(const reports::DetailsTable& table) = 0;
    // "Desfazer": the printer's day in the journal, what the undo puts back and the question;
    // whether the operator confirmed.
    virtual bool confirmUndo(const std::string& question, const std::vector<reports::RunRow>& runs,
                             const std::vector<reports::UndoRow>& preview) = 0;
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
