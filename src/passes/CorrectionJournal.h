#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "journal/Journal.h"
#include "passes/CorrectionPass.h"
#include "passes/PassState.h"
#include "passes/RowIdentity.h"
#include "passes/ServerIdentity.h"
#include "passes/WindowPort.h"

namespace conferez {

// The journal file of this user: $CONFEREZ_JOURNAL, else under $XDG_DATA_HOME, else under
// ~/.local/share.
std::filesystem::path defaultJournalFile();

// What a journaled run starts from: who, where (the open connection), which printer, day and
// IAT mode, and the five totals of that verification.
journal::RunHeader runHeader(journal::RunKind kind, const db::Connection& connection,
                             const VerificationResult& verification);

// Settles the pending stores of runs made against the open connection's server and database by
// reading each row: it holds the new value (written), the old one (not written) or neither
// (changed by someone else). Returns the stores settled, with their new state. Raises
// journal::JournalError or the database's error.
std::vector<journal::Store> settlePending(journal::Journal& journal, DatabaseObjects& db);

// The IAT mode a verified day teaches its printer: the one it agrees in alone
// (VerificationResult::modeThatAloneAgrees), unless this user's journal holds a run of the
// printer's day, a correction or an undo, on whatever server: a day the tool corrected agrees in
// the mode it was corrected in, right or wrong, and putting it back does not say which was right.
// No journal file is no run (it is not created). Raises journal::JournalError.
std::optional<IatMode> modeTaughtBy(const VerificationResult& verified,
                                    const std::filesystem::path& journalFile);

// The operator's line for a settled store whose row someone else changed.
std::string changedByOthersText(const journal::Store& store);

struct JournaledCorrection {
    CorrectionResult correction;
    std::optional<std::int64_t> run;      // the run journaled; none when nothing was stored
    std::vector<journal::Store> settled;  // earlier pending stores settled before the pass
};

// "Corrigir" with its journal: the journal is opened (and earlier pending stores settled) before
// anything is written; the run begins at its first store, each store is journaled pending before
// its UPDATE is sent and written or failed once the server answered. When the journal cannot be
// opened or written nothing more is written and the journal's error is the pass's. A dry run
// opens no journal. `batch` is the step's batch number, which the run then carries (one day of a
// month corrected as one). Raises nothing: the error is in the result.
JournaledCorrection runJournaledCorrection(WindowPort& window, DatabaseObjects& db,
                                           PassState& state,
                                           const std::filesystem::path& journalFile,
                                           CorrectionOptions options = {},
                                           std::optional<std::int64_t> batch = std::nullopt);

// The same for the window's click: stores that someone else changed are shown in a message, the
// error that stopped the pass is raised after its closing verification. Returns what the pass
// did when nothing stopped it.
JournaledCorrection runJournaledCorrectionPass(WindowPort& window, DatabaseObjects& db,
                                               PassState& state,
                                               const std::filesystem::path& journalFile,
                                               const CorrectionOptions& options = {});

// The row identity's statements under their former names (RowIdentity.h).
namespace detail {
using conferez::identityCondition;
using conferez::identityIsWholeRow;
using conferez::newCount;
using conferez::rowState;
using conferez::storedColumnName;
}  // namespace detail

}  // namespace conferez
