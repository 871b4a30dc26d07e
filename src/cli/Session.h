#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "passes/BatchedReport.h"
#include "passes/CorrectionJournal.h"
#include "passes/CorrectionPass.h"
#include "passes/Explain.h"
#include "passes/PassState.h"
#include "passes/Reductions.h"
#include "passes/Undo.h"
#include "passes/VerificationPass.h"
#include "passes/VerificationResult.h"
#include "passes/WindowPort.h"

namespace conferez::cli {

// The window port without a window: the inputs come from the command line, what the passes write
// is held, and every message is answered at once (the passes' results carry them).
class ConsoleWindow : public WindowPort {
  public:
    struct Inputs {
        std::string hostName, user, password, database, serial;
        CalendarDate date;
        int iatIndex = 0;
        bool missingCoupons = false;
    };
    explicit ConsoleWindow(Inputs inputs) : inputs_(std::move(inputs)) {}

    std::string text(Control c) override;
    void setText(Control c, const std::string& text) override { texts_[c] = text; }
    void setTextColor(Control, Rgb) override {}
    void setHint(Control, const std::string&) override {}
    void showMessage(const std::string&) override {}
    void focusDate() override {}
    CalendarDate date() override { return inputs_.date; }
    int iatIndex() override { return inputs_.iatIndex; }
    bool missingCouponsChecked() override { return inputs_.missingCoupons; }

    // The printer and day of the next pass (a report walks many).
    void setSubject(std::string serial, CalendarDate date) {
        inputs_.serial = std::move(serial);
        inputs_.date = date;
    }
    void setIatIndex(int iatIndex) { inputs_.iatIndex = iatIndex; }

  private:
    Inputs inputs_;
    std::map<Control, std::string> texts_;
};

// The form's objects and state, with the console in place of the window.
class Session {
  public:
    Session(const Options& options, std::string password);

    // One verification pass; raises what the pass raises.
    const VerificationResult& verify() { return runVerificationPass(window_, db_, state_); }
    // A verification, then what can explain its differences.
    Explanation explain() { return explainReduction(window_, db_, state_); }
    // The correction pass on what the last verification left, with its closing verification;
    // journaled unless a dry run.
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
        runBatchedReport(db_, keys, onLine, onGap);
    }

    void setSubject(const std::string& serial, CalendarDate date) {
        window_.setSubject(serial, date);
    }

  private:
    ConsoleWindow window_;
    DatabaseObjects db_;
    PassState state_;
};

}  // namespace conferez::cli
