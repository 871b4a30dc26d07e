#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <vector>

#include "journal/Journal.h"
#include "passes/PassState.h"
#include "passes/StepProgress.h"
#include "passes/Undo.h"
#include "passes/WindowPort.h"

// A batch of corrections (the days of one month's step) taken back as one.
namespace conferez {

// The newest batch of corrections made against the open connection's server and database with a
// value left to undo; none without one. Raises JournalError or the database's error.
std::optional<std::int64_t> latestUndoableBatch(const journal::Journal& journal,
                                                DatabaseObjects& db);

struct BatchUndoResult {
    std::int64_t batch = 0;
    std::vector<journal::Run> runs;         // the batch's correction runs, newest first
    std::vector<UndoResult> undos;          // one per run undone (or tried), in that order
    std::optional<std::int64_t> undoBatch;  // shared by the undo runs, when not a dry run
    bool stopped = false;
    std::exception_ptr error;

    bool anyConflict() const;
};

// Takes a batch back: each of its correction runs, newest first, as undoing that one run does
// (the same conflicts, the same dry run), every undo run under one new batch number. Every run
// must be of the open connection's server and database before anything is written.
BatchUndoResult runBatchUndo(WindowPort& window, DatabaseObjects& db, PassState& state,
                             const std::filesystem::path& journalFile, std::int64_t batch,
                             bool dryRun, const MonthProgressCallback& progress = {});

}  // namespace conferez
