/*
 * Undoes a batch of corrections as one step, going through its runs from the newest to the oldest.
 * runBatchUndo() first reads the batch from the journal, connects and checks that the runs belong
 * to this server, and only then hands each one to runUndo(), with its progress and results
 * gathered in a BatchUndoResult. The new undo runs share a batch number of their own.
 * latestUndoableBatch() finds the batch that can be offered for this, without changing anything.
 */
#include "passes/BatchUndo.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>

#include "passes/QuietWindow.h"
#include "passes/Reductions.h"
#include "passes/ServerIdentity.h"

namespace conferez {

// Batches are ranked by their newest correction run, not by their own number. With batch 4 fully
// undone and batch 3 only in part, the answer is 3.
std::optional<std::int64_t> latestUndoableBatch(const journal::Journal& journal,
                                                DatabaseObjects& db) {
    std::vector<journal::Run> runs = journal.runs();
    std::sort(runs.begin(), runs.end(),
              [](const journal::Run& a, const journal::Run& b) { return a.id > b.id; });
    // A batch found with nothing left to undo is not looked into again for its other runs.
    std::set<std::int64_t> spent;
    for (const journal::Run& r : runs) {
        if (!r.header.batch || r.header.kind != journal::RunKind::Correction ||
            spent.count(*r.header.batch) != 0 || !sameServer(r.header, db))
            continue;
        spent.insert(*r.header.batch);
        for (const journal::Run& member : journal.batchRuns(*r.header.batch)) {
            // One store left in one run is enough.
            if (!storesLeftToUndo(journal, member.id).empty())
                return r.header.batch;
        }
    }
    return std::nullopt;
}

bool BatchUndoResult::anyConflict() const {
    return std::any_of(undos.begin(), undos.end(), [](const UndoResult& u) {
        return std::any_of(u.stores.begin(), u.stores.end(),
                           [](const UndoneStore& s) { return s.outcome == UndoOutcome::Conflict; });
    });
}

namespace {

// The batch's correction runs, newest first; raises where the journal has no such batch, or where
// it is a batch of undos.
std::vector<journal::Run> runsToUndo(const journal::Journal& journal,
                                     const std::filesystem::path& journalFile, std::int64_t batch) {
    std::vector<journal::Run> runs = journal.batchRuns(batch);
    if (runs.empty()) {
        throw std::runtime_error("O lote " + std::to_string(batch) +
                                 " não está no diário de correções " + journalFile.string() + ".");
    }
    if (runs.front().header.kind != journal::RunKind::Correction) {
        throw std::runtime_error("O lote " + std::to_string(batch) +
                                 " já é um desfazer; só um lote de correções pode ser desfeito.");
    }
    // The journal gives the oldest first. If two runs changed one value from 10 to 12 and then
    // from 12 to 15, the 15 has to go back to 12 before the 12 can go back to 10.
    std::reverse(runs.begin(), runs.end());
    return runs;
}

// Every run of the batch on this connection's server and database, of a day, or none is touched.
void requireTheirServer(const std::vector<journal::Run>& runs, DatabaseObjects& db,
                        std::int64_t batch) {
    for (const journal::Run& r : runs) {
        // The day itself is not used; the call is here for its check, ahead of the first undo.
        journaledDay(r);
        if (!sameServer(r.header, db)) {
            throw std::runtime_error(
                "O lote " + std::to_string(batch) + " foi feito " + journaledServerText(r.header) +
                ", não no servidor desta conexão; conecte-se a ele, pelo mesmo endereço, para "
                "desfazê-lo. Nenhum valor foi alterado.");
        }
    }
}

}  // namespace

BatchUndoResult runBatchUndo(WindowPort& window, DatabaseObjects& db, PassState& state,
                             const std::filesystem::path& journalFile, std::int64_t batch,
                             bool dryRun, const MonthProgressCallback& progress) {
    BatchUndoResult result;
    result.batch = batch;
    // The inputs are taken from the window once, and the undos below are given this object in
    // place of the window.
    QuietWindow day(stepInputs(window));
    try {
        journal::Journal journal(journalFile);
        result.runs = runsToUndo(journal, journalFile, batch);
        connectFromWindow(day, db.connection);
        requireTheirServer(result.runs, db, batch);
        // Last of the preparations, so a check that fails leaves no empty batch behind. A dry run
        // takes no number, and undoBatch stays unset.
        if (!dryRun)
            result.undoBatch = journal.beginBatch();
    } catch (...) {
        result.error = std::current_exception();
        return result;
    }
    for (std::size_t n = 0; n < result.runs.size(); ++n) {
        const journal::Run& r = result.runs[n];
        const ReductionKey key{r.header.serial, journaledDay(r)};
        // Asked before each run, so a stop falls between two runs: those already undone stay so,
        // and no error is set.
        if (!keepGoing(progress, n, result.runs.size(), key)) {
            result.stopped = true;
            break;
        }
        UndoOptions options;
        options.dryRun = dryRun;
        options.batch = result.undoBatch;
        // Captures day by reference, which holds because options lasts only for this turn of the
        // loop.
        options.presentRun = [&day](const journal::Run& run) {
            day.setDay(run.header.serial, journaledDay(run), journalIatMode(run.header.iat));
        };
        // Added before its error is looked at, so a failed run is in the results too: if the
        // second of three fails, undos holds two entries and the third run is not begun.
        result.undos.push_back(runUndo(day, db, state, journalFile, r.id, options));
        if (result.undos.back().error) {
            result.error = result.undos.back().error;
            break;
        }
    }
    return result;
}

}  // namespace conferez
