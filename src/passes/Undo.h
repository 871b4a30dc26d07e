#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "journal/Journal.h"
#include "passes/IatMode.h"
#include "passes/PassState.h"
#include "passes/VerificationResult.h"
#include "passes/WindowPort.h"

namespace conferez {

enum class UndoOutcome {
    Restored,      // the old value is back
    WouldRestore,  // dry run: the row still holds the corrected value
    Conflict,      // the row no longer holds the value the correction wrote: left alone
};

const char* undoOutcomeName(UndoOutcome outcome);  // "restored", ...: for programs

struct UndoneStore {
    journal::Store store;  // the correction's store
    UndoOutcome outcome = UndoOutcome::Conflict;
};

struct UndoOptions {
    bool dryRun = false;
    // Called once the run is found, before anything is read: the front end shows the run's
    // serial number, date and IAT mode, which the verifications then take.
    std::function<void(const journal::Run&)> presentRun;
    // The batch the undo's run belongs to (a batch undone as one); none for a run undone alone.
    std::optional<std::int64_t> batch;
};

struct UndoResult {
    std::optional<journal::Run> original;  // the run taken back, when the journal has it
    std::optional<std::int64_t> undoRun;   // the run journaling this undo, when it stored
    // Every written store of the run had been put back already (or it wrote none): nothing done.
    bool alreadyUndone = false;
    bool nothingWritten = false;          // the run has no written store
    std::vector<UndoneStore> stores;      // newest first
    std::vector<journal::Store> settled;  // earlier pending stores settled first
    VerificationResult closing;           // the closing verification of the run's serial and date
    std::exception_ptr error;
};

// Takes a correction run back: each written store of it, newest first, gets its old value again
// where the row still holds the value the correction wrote (the UPDATE's WHERE says so); a row
// changed since is a conflict, left alone. Journaled as a run of its own; stores put back by an
// earlier undo are not tried again. Connects from the window's settings, which must reach the
// run's server and database; ends with a verification of the run's serial number and date.
// Raises nothing: the error is in the result.
UndoResult runUndo(WindowPort& window, DatabaseObjects& db, PassState& state,
                   const std::filesystem::path& journalFile, std::int64_t run,
                   const UndoOptions& options = {});

// The written stores of a correction run that no undo has put back yet, oldest first: what an
// undo of it tries. Empty when every one is back (or the run wrote none). Raises JournalError.
std::vector<journal::Store> storesLeftToUndo(const journal::Journal& journal, std::int64_t run);

// The journal's runs of one printer and day on the open connection's server and database.
struct DayRuns {
    std::vector<journal::Run> runs;  // corrections and undos, newest first
    // The newest correction run with stores left to undo, which "Desfazer" takes back.
    std::optional<std::int64_t> undoable;
};

// Reads the journal for the runs of `serial` (as typed) on `date` made against the server and
// database the connection has open. Raises JournalError or the database's error.
DayRuns journalRunsOfDay(const journal::Journal& journal, DatabaseObjects& db,
                         const std::string& serial, const CalendarDate& date);
// The same from the journal file; no run when the file does not exist (it is not created).
DayRuns journalRunsOfDay(const std::filesystem::path& journalFile, DatabaseObjects& db,
                         const std::string& serial, const CalendarDate& date);

// The day a journal run was made for. Raises, with the operator's text, when the journal's text
// names no day (a journal changed by hand): the run's day cannot be verified, so no undo takes
// it.
CalendarDate journaledDay(const journal::Run& run);

// The IAT mode a journal run names: "truncamento", else rounding.
IatMode journalIatMode(const std::string& iatName);

}  // namespace conferez
