/*
 * Takes a correction run back by replaying its journaled stores in reverse as conditional UPDATEs
 * on `itens`. runUndo loads and checks the run, lets the front end present it, hands it to
 * UndoWalk, then runs the closing verification even where the walk raised. The walk journals each
 * store as pending before its UPDATE and sets its state from the outcome. Those entries are what
 * storesLeftToUndo later matches against the correction's stores, so a repeated undo tries only
 * what is not back yet.
 */
#include "passes/Undo.h"

#include <algorithm>
#include <stdexcept>

#include "database/Query.h"
#include "passes/CorrectionJournal.h"
#include "passes/Reductions.h"
#include "passes/VerificationPass.h"

namespace conferez {

namespace {

using journal::KeyValue;
using journal::StoreState;

// The identity an undo's UPDATE names: the correction's, the changed column holding the value
// the correction wrote.
std::vector<KeyValue> undoIdentity(const journal::Store& s) {
    std::vector<KeyValue> key = s.key;
    const KeyValue now{s.column, KeyValue::Kind::Currency, std::to_string(s.newValue)};
    // Column names are compared without regard to case. The value is replaced in place, or
    // appended where the key lacks the column, so the same store yields the same order of columns
    // each time: putBackBefore compares whole keys with ==.
    auto it = std::find_if(key.begin(), key.end(), [&](const KeyValue& k) {
        return db::equalsIgnoreCase(k.column, s.column);
    });
    if (it != key.end())
        *it = now;
    else
        key.push_back(now);
    return key;
}

// Whether an earlier undo of the run wrote this store's old value back.
bool putBackBefore(const journal::Store& s, const std::vector<journal::Store>& undone) {
    // An undo journals its store with the values swapped: a correction from 10000 to 10001 is
    // matched by an undo from 10001 to 10000 under the same key. Only a Written undo counts, so
    // one that failed or met a changed row leaves the store to be tried again.
    const std::vector<KeyValue> key = undoIdentity(s);
    return std::any_of(undone.begin(), undone.end(), [&](const journal::Store& u) {
        return u.state == StoreState::Written && u.table == s.table && u.column == s.column &&
               u.oldValue == s.newValue && u.newValue == s.oldValue && u.key == key;
    });
}

// Holds references only, so whatever it is given must outlive it. The result is filled as the walk
// goes: after an exception the caller still has the stores finished before it.
class UndoWalk {
  public:
    UndoWalk(WindowPort& window, DatabaseObjects& db, PassState& state, journal::Journal& journal,
             const UndoOptions& options, UndoResult& result)
        : window_(window),
          db_(db),
          state_(state),
          journal_(journal),
          options_(options),
          result_(result) {}

    void run(const journal::Run& original) {
        connectFromWindow(window_, db_.connection);
        // Comes before anything is settled or written: the journal's keys name rows of one
        // database, and on another the same key could fit an unrelated row.
        if (!sameServer(original.header, db_)) {
            throw std::runtime_error(
                "A execução " + std::to_string(original.id) + " foi feita " +
                journaledServerText(original.header) +
                ", não no servidor desta conexão; conecte-se a ele, pelo mesmo endereço, para "
                "desfazê-la. Nenhum valor foi alterado.");
        }
        // A dry run writes nothing, not even into the journal. The undo's stores wait for another
        // program's locks as a correction's do.
        if (!options_.dryRun) {
            // Settled before the stores left are worked out: a store still pending counts there
            // neither as written nor as put back, so an undo whose answer was lost would be
            // overlooked.
            result_.settled = settlePending(journal_, db_);
            db_.connection.limitLockWaits();
        }

        std::vector<journal::Store> toUndo = storesLeftToUndo(journal_, original.id);
        // Every store of the run, whatever its state, while toUndo holds only those left; the row
        // checks below are given the whole list.
        const std::vector<journal::Store> stores = journal_.stores(original.id);
        const bool anyWritten = std::any_of(stores.begin(), stores.end(), [](const auto& s) {
            return s.state == StoreState::Written;
        });
        // Tested before toUndo, which is empty both for a run that wrote nothing and for one
        // wholly put back.
        if (!anyWritten) {
            result_.nothingWritten = true;
            return;
        }
        if (toUndo.empty()) {
            result_.alreadyUndone = true;
            return;
        }
        // Where two stores changed one value from 100 to 101 and then to 102, the row holds 102,
        // which only the later store matches. Putting that back gives the 101 that the earlier one
        // looks for; the other order would begin with a conflict.
        std::reverse(toUndo.begin(), toUndo.end());  // newest first

        // The totals the undo starts from, for its journal.
        const VerificationResult& before = runVerificationPass(window_, db_, state_);
        // How the columns hold the values now, once the verification has connected anew.
        const StoredColumns columns(db_);
        for (const journal::Store& s : toUndo) {
            UndoneStore done{s};
            if (options_.dryRun) {
                done.outcome = detail::rowState(db_, s, columns, stores) == StoreState::Written
                                   ? UndoOutcome::WouldRestore
                                   : UndoOutcome::Conflict;
            } else {
                // `before` refers to the pass state's own verification, so no other verification
                // may run within this loop.
                done.outcome = putBack(original, before, s, columns, stores);
            }
            result_.stores.push_back(std::move(done));
        }
    }

  private:
    UndoOutcome putBack(const journal::Run& original, const VerificationResult& before,
                        const journal::Store& s, const StoredColumns& columns,
                        const std::vector<journal::Store>& runStores) {
        std::vector<Variant> values;
        const std::string condition = detail::identityCondition(s, values, columns, runStores);
        const std::string column = detail::storedColumnName(s);
        // The undo's run begins with its first store and later stores join it; a walk with nothing
        // to put back journals no run.
        if (!result_.undoRun)
            result_.undoRun = journal_.beginRun(header(original, before));
        // Old and new change places here, in the values and in the texts. The entry goes in before
        // the UPDATE, so that an interruption leaves a pending store to settle.
        const std::int64_t store =
            journal_.addPending(*result_.undoRun, s.table, undoIdentity(s), s.column, s.newValue,
                                s.oldValue, s.newText, s.oldText);
        db::Query update(db_.connection, "Diario");
        // A whole-row identity may fit several identical rows; LIMIT 1 keeps one journaled store
        // to one row.
        update.setSQL("UPDATE itens SET `" + column + "` = :valorAnterior WHERE " + condition +
                      " AND `" + column + "` = :valorCorrigido" +
                      (detail::identityIsWholeRow(s) ? " LIMIT 1" : ""));
        // values[n] is bound as k<n>, in the order identityCondition filled them.
        for (std::size_t n = 0; n < values.size(); ++n)
            update.setParam("k" + std::to_string(n), values[n]);
        // The value read, every digit as the server held it, where the journal kept it.
        update.setParam("valorAnterior", s.oldText.empty()
                                             ? Variant(Currency::fromCount(s.oldValue))
                                             : Variant(s.oldText));
        // The value the correction wrote, as the column holds it (a FLOAT's own double).
        update.setParam("valorCorrigido",
                        columns.held(column, Currency::fromCount(detail::newCount(s))));
        std::int64_t matched = 0;
        try {
            matched = update.execSQL();
        } catch (const db::DatabaseError& e) {
            // A lost answer stays pending: the server may have put the value back.
            if (e.kind() != db::DatabaseError::Kind::AnswerLost)
                journal_.setState(store, StoreState::Failed, e.what());
            // Raised again in both cases: the walk ends here and the older stores are not tried.
            throw;
        }
        // No row fits both the identity and the corrected value. The walk goes on with the next
        // store.
        if (matched == 0) {
            journal_.setState(store, StoreState::ChangedByOthers);
            return UndoOutcome::Conflict;
        }
        journal_.setState(store, StoreState::Written);
        return UndoOutcome::Restored;
    }

    journal::RunHeader header(const journal::Run& original,
                              const VerificationResult& before) const {
        journal::RunHeader h = runHeader(journal::RunKind::Undo, db_.connection, before);
        h.serverIdentity = serverIdentity(db_);
        // The link by which storesLeftToUndo finds this run among the journal's undos.
        h.undoes = original.id;
        h.batch = options_.batch;
        return h;
    }

    WindowPort& window_;
    DatabaseObjects& db_;
    PassState& state_;
    journal::Journal& journal_;
    const UndoOptions& options_;
    UndoResult& result_;
};

}  // namespace

const char* undoOutcomeName(UndoOutcome outcome) {
    switch (outcome) {
        case UndoOutcome::Restored:
            return "restored";
        case UndoOutcome::WouldRestore:
            return "would-restore";
        case UndoOutcome::Conflict:
            return "conflict";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

std::vector<journal::Store> storesLeftToUndo(const journal::Journal& journal, std::int64_t run) {
    std::vector<journal::Store> undone;
    // Gathered from all undos of the run before any store is judged: one undo may have stopped
    // halfway and another put back the rest.
    for (const journal::Run& r : journal.runs()) {
        if (r.header.kind == journal::RunKind::Undo && r.header.undoes == run) {
            for (journal::Store& s : journal.stores(r.id)) undone.push_back(std::move(s));
        }
    }
    std::vector<journal::Store> left;
    for (journal::Store& s : journal.stores(run)) {
        if (s.state == StoreState::Written && !putBackBefore(s, undone))
            left.push_back(std::move(s));
    }
    return left;
}

DayRuns journalRunsOfDay(const journal::Journal& journal, DatabaseObjects& db,
                         const std::string& serial, const CalendarDate& date) {
    journal::RunFilter filter;
    filter.serial = serial;
    filter.from = filter.to = date.isoText();
    DayRuns out;
    for (journal::Run& r : journal.runs(filter)) {
        // The filter narrows by serial number and day only; runs made on another server are
        // dropped here.
        if (sameServer(r.header, db))
            out.runs.push_back(std::move(r));
    }
    // The higher id counts as the newer run. The search below depends on this order, as it stops
    // at the first match.
    std::sort(out.runs.begin(), out.runs.end(),
              [](const journal::Run& a, const journal::Run& b) { return a.id > b.id; });
    // With runs 7 (an undo that put back all of 6), 6 and 5, the undo is passed over, 6 has
    // nothing left, and 5 is chosen if it has a written store not put back.
    for (const journal::Run& r : out.runs) {
        if (r.header.kind == journal::RunKind::Correction &&
            !storesLeftToUndo(journal, r.id).empty()) {
            out.undoable = r.id;
            break;
        }
    }
    return out;
}

DayRuns journalRunsOfDay(const std::filesystem::path& journalFile, DatabaseObjects& db,
                         const std::string& serial, const CalendarDate& date) {
    std::error_code ignored;
    // With an error code given, a failed lookup raises nothing and answers false, so it reads as
    // no file.
    if (!std::filesystem::exists(journalFile, ignored))
        return {};
    const journal::Journal journal(journalFile);
    return journalRunsOfDay(journal, db, serial, date);
}

CalendarDate journaledDay(const journal::Run& run) {
    if (const std::optional<CalendarDate> day = CalendarDate::fromIsoText(run.header.date))
        return *day;
    throw std::runtime_error("A execução " + std::to_string(run.id) + " tem no diário a data '" +
                             run.header.date +
                             "', que não é um dia: o dia não pode ser verificado, e a execução "
                             "não é desfeita. Nenhum valor foi alterado.");
}

IatMode journalIatMode(const std::string& iatName) {
    return iatModeNamed(iatName).value_or(IatMode::Rounding);
}

UndoResult runUndo(WindowPort& window, DatabaseObjects& db, PassState& state,
                   const std::filesystem::path& journalFile, std::int64_t run,
                   const UndoOptions& options) {
    UndoResult result;
    // Declared outside the try block because the walk needs the journal after it, and filled
    // inside so that a failure to open it lands in the result.
    std::optional<journal::Journal> journal;
    try {
        journal.emplace(journalFile);
        result.original = journal->run(run);
        if (!result.original) {
            throw std::runtime_error("A execução " + std::to_string(run) +
                                     " não está no diário de correções " + journalFile.string() +
                                     ".");
        }
        if (result.original->header.kind != journal::RunKind::Correction) {
            throw std::runtime_error("A execução " + std::to_string(run) +
                                     " já é um desfazer; só uma correção pode ser desfeita.");
        }
        // Called for its check alone: a run without a valid day is refused before anything
        // connects.
        journaledDay(*result.original);
    } catch (...) {
        // Returns without a closing verification, since the run has not been presented and the
        // window may show another serial number or day.
        result.error = std::current_exception();
        return result;
    }
    if (options.presentRun)
        options.presentRun(*result.original);
    try {
        UndoWalk(window, db, state, *journal, options, result).run(*result.original);
    } catch (...) {
        result.error = std::current_exception();
    }
    // Also follows a failed walk, which may have put some stores back before it raised.
    runClosingVerification(window, db, state, result.closing, result.error);
    return result;
}

}  // namespace conferez
