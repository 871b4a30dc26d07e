#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "passes/PassState.h"
#include "passes/Undo.h"
#include "passes/VerificationResult.h"
#include "passes/WindowPort.h"

// "Desfazer" as every window runs it: the preview, the operator's answer in the window's own
// dialog, then the undo. Only the dialog is the window's.
namespace conferez::reports {

struct UndoPreview {
    std::int64_t run = 0;  // the correction run Desfazer takes back
    DayRuns runs;          // the printer's day in the journal, newest first
    UndoResult dryRun;     // what the undo would put back
    std::string question;  // what the dialog asks
};

// Connects from the window's settings, finds the latest run of the form's printer and day on
// this server that is not undone yet and previews its undo (nothing written). The run's IAT
// mode becomes the form's through `setIatIndex`, as every verification of the run takes it.
// Raises when there is nothing to undo or the preview fails.
UndoPreview previewUndo(WindowPort& window, DatabaseObjects& db, PassState& state,
                        const std::filesystem::path& journalFile,
                        const std::function<void(int iatIndex)>& setIatIndex);

// Undoes the previewed run; the rows left alone by a conflict and the nothing-to-do cases are
// shown in one message. Raises the undo's error after that.
void applyUndo(WindowPort& window, DatabaseObjects& db, PassState& state,
               const std::filesystem::path& journalFile, std::int64_t run);

// Whether the journal holds a run of the last verified printer and day, on the server and
// database the connection has open, that Desfazer can take back. A journal that cannot be read,
// or a server that cannot be asked, gives false: the click that needs them says why.
bool journalHoldsAnUndoableRun(const std::filesystem::path& journalFile, DatabaseObjects& db,
                               const VerificationResult& verification);

}  // namespace conferez::reports
