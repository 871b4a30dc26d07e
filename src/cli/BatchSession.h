#pragma once

#include <cstdint>
#include <string>

#include "cli/Options.h"
#include "cli/Session.h"
#include "passes/BatchUndo.h"
#include "passes/MonthCorrection.h"

namespace conferez::cli {

// The form's objects for a step over many days (a range corrected, a batch undone), with Ctrl+C
// stopping it between days for as long as the object lives.
class BatchSession {
  public:
    BatchSession(const Options& options, std::string password);
    ~BatchSession();
    BatchSession(const BatchSession&) = delete;
    BatchSession& operator=(const BatchSession&) = delete;

    MonthPreview preview(const MonthScope& scope);
    MonthCorrectionResult correct(const MonthPreview& preview);
    BatchUndoResult undo(std::int64_t batch, bool dryRun);

    // Ctrl+C was pressed: the step stopped before its next day.
    bool interrupted() const;

  private:
    MonthProgressCallback progress() const;

    ConsoleWindow window_;
    DatabaseObjects db_;
    PassState state_;
    void (*previousHandler_)(int) = nullptr;
};

}  // namespace conferez::cli
