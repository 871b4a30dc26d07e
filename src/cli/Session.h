#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "form/Controller.h"
#include "form/FrontEnd.h"
#include "passes/BatchedReport.h"
#include "passes/CorrectionJournal.h"
#include "passes/CorrectionPass.h"
#include "passes/Explain.h"
#include "passes/PassState.h"
#include "passes/QuietWindow.h"
#include "passes/Reductions.h"
#include "passes/Undo.h"
#include "passes/VerificationPass.h"
#include "passes/VerificationResult.h"
#include "passes/WindowPort.h"

namespace conferez::cli {

// The front end without a window: the inputs come from the command line, and what the passes
// show is left to their results, which carry it all; every message is answered at once, every
// question declined.
class ConsoleWindow : public QuietPort<form::FrontEnd> {
  public:
    using QuietPort::QuietPort;

    void showDetails(const reports::DetailsTable&) override {}
    form::UndoAnswer confirmUndo(const form::UndoQuestion&) override {
        return form::UndoAnswer::Cancel;
    }
    void setIatMode(IatMode iatMode) override { inputs_.iatMode = iatMode; }
    void enableButtons(bool, bool) override {}
    void showWaitCursor(bool) override {}
    void showError(const std::string&) override {}

    // The printer and day of the next pass (a report walks many).
    void setSubject(std::string serial, CalendarDate date) {
        inputs_.serial = std::move(serial);
        inputs_.date = date;
    }
};

// The connection the options name, as the window's inputs hold it, in the options' IAT mode; no
// printer and no day.
FormInputs connectionInputs(const Options& options, std::string password);
// What the options set of a connection that is no setting of the window (the port, the socket,
// the time-outs): the passes keep them across their reconnections.
void applyConnectionOptions(const Options& options, db::Connection& connection);

// The form's controller, its objects and state, with the console in place of the window.
class Session {
  public:
    Session(const Options& options, std::string password);

    // One verification pass; raises what the pass raises. `forDryRun`: a dry run of the
    // correction follows at once, which decides from the rows the verification keeps.
    const VerificationResult& verify(bool forDryRun = false) {
        controller_.state().keepCandidates = forDryRun;
        return runVerificationPass(window_, controller_.database(), controller_.state());
    }
    // A verification, then what can explain its differences.
    Explanation explain() {
        return explainReduction(window_, controller_.database(), controller_.state());
    }
    // The correction pass on what the last verification left, with its closing verification;
    // journaled unless a dry run (which writes nothing, so that the day stays as verified).
    JournaledCorrection correct(bool dryRun);
    // Takes a journaled correction run back; the run's serial number, date and IAT mode become
    // the session's.
    UndoResult undo(std::int64_t run, bool dryRun);
    // Every (serial number, date) with a Z reduction in the options' range.
    std::vector<ReductionKey> reductions(const Options& options);
    // The report's lines of those reductions, on the connection that listed them.
    void reportLines(const std::vector<ReductionKey>& keys,
                     const std::function<void(const ReportedReduction&)>& onLine,
                     const std::function<void(const MissingReductions&)>& onGap) {
        runBatchedReport(controller_.database(), keys, onLine, onGap);
    }

    // The printers silent since before `notBefore`, on the connection that listed the reductions.
    std::vector<SilentPrinter> silentPrinters(const std::optional<std::string>& serial,
                                              const CalendarDate& to,
                                              const CalendarDate& notBefore) {
        return conferez::silentPrinters(controller_.database(), serial, to, notBefore);
    }

    void setSubject(const std::string& serial, CalendarDate date) {
        window_.setSubject(serial, date);
    }

  private:
    ConsoleWindow window_;
    form::Controller controller_{window_};
};

}  // namespace conferez::cli
