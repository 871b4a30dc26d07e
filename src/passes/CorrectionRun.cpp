#include "passes/CorrectionPass.h"

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/LockedStep.h"
#include "database/Query.h"
#include "passes/CorrectionDayRead.h"
#include "passes/CorrectionLocks.h"
#include "passes/CorrectionWalk.h"
#include "passes/ErrorText.h"
#include "passes/StoreLedger.h"
#include "passes/StoredRow.h"
#include "passes/VerificationPass.h"

namespace conferez {
namespace {

using namespace correction;

StoreLedger::Failure failureOf(db::DatabaseError::Kind kind) {
    switch (kind) {
        case db::DatabaseError::Kind::Refused:
            break;
        case db::DatabaseError::Kind::AnswerLost:
            return StoreLedger::Failure::AnswerLost;
        case db::DatabaseError::Kind::Conflict:
            return StoreLedger::Failure::Conflict;
    }
    return StoreLedger::Failure::Refused;
}

// One correction pass behind "Corrigir": its guards, its dry run, or its locked step of check
// and stores (the walk, correction::walkCorrections, decides the stores).
class CorrectionRun {
  public:
    CorrectionRun(WindowPort& window, DatabaseObjects& db, PassState& state,
                  const CorrectionOptions& options, CorrectionResult& result)
        : window_(window),
          db_(db),
          state_(state),
          options_(options),
          result_(result),
          read_(db, state, options) {}

    void run() {
        if (!differencesToCorrect())
            return;
        if (options_.dryRun)
            previewStores();
        else
            storeLocked();
    }

  private:
    // Whether the last verification left differences that this pass may correct: raises where it
    // may not read on; false, its message shown, where there is nothing to write.
    bool differencesToCorrect() {
        // Read first, so that with no reduction result open (no verification since start-up, or
        // the last one stopped before its reduction query) the data layer's own error stops the
        // pass before anything else is looked at.
        (void)read_.ecfTotal(kCancellations);

        // A verification pass that found its reduction but stopped before its end left partial
        // sums: differences computed from them would be written into rows the operator never saw
        // verified. A pass that found no reduction is complete and leaves zero totals.
        if (!state_.verification.complete && !db_.reductionQuery.eof())
            throw std::runtime_error(kUnfinishedVerification);

        // The differences belong to what the last verification read: from another printer, day,
        // IAT mode or database they would land in rows the operator never saw verified.
        if (screenChanged())
            throw std::runtime_error(kScreenChanged);

        // No reduction, or totals that agree only under the other IAT mode: the differences
        // are no printer's, and nothing is written.
        result_.bar = correctionBar(state_.verification);
        if (result_.bar != CorrectionBar::None) {
            window_.showMessage(correctionBarText(state_.verification));
            return false;
        }

        if (allEqual()) {
            result_.dataOk = true;
            window_.showMessage("Dados Ok");
            return false;
        }
        return true;
    }

    // A dry run: nothing is written, the rows are read as they stand, without locks; in one
    // consistent snapshot, with their digest, where a later run is to store the plan.
    void previewStores() {
        if (options_.month.keepPlan) {
            db::LockedStep snapshot = db_.connection.beginSnapshot();
            read_.readPlanAndDigest();
            snapshot.commit();
            result_.plan = read_.plan();
        } else {
            read_.readAndPlan();
        }
        result_.unresolved = read_.plan().unresolved;
        for (const PlannedStore& p : read_.plan().stores) {
            result_.changes.push_back(p.change);
            if (options_.journal.onCorrection)
                options_.journal.onCorrection(p.change);
        }
    }

    // The check that the data are still those verified, and the stores that follow from it, as
    // one step against other writers.
    void storeLocked() {
        std::optional<db::LockedStep> step =
            lockDay(read_, options_, result_.locking, result_.proof);
        ledger_.emplace(result_.locking == Locking::Transaction ? StoreLedger::Finality::AtCommit
                                                                : StoreLedger::Finality::EachStore,
                        options_.journal.onCorrection, options_.journal.onOutcome);
        result_.unresolved = read_.plan().unresolved;
        try {
            if (options_.test.whileLocked)
                options_.test.whileLocked();
            for (std::size_t n = 0; n < read_.plan().stores.size(); ++n) send(n);
        } catch (const db::DatabaseError& e) {
            stopStep(failureOf(e.kind()), step);
            throw;
        } catch (...) {
            stopStep(StoreLedger::Failure::Refused, step);
            throw;
        }
        if (step) {
            try {
                step->commit();
            } catch (const db::DatabaseError& e) {
                ledger_->commitFailed(failureOf(e.kind()), e.what());
                throw;
            }
        }
        ledger_->committed();
    }

    bool screenChanged() {
        const VerificationResult& last = state_.verification;
        const db::Connection& connection = db_.connection;
        const FormInputs screen = window_.inputs();
        return screen.serial != last.serial || screen.date != last.date ||
               screen.iatMode != last.iatMode || screen.connection.hostName != last.host ||
               screen.connection.database != last.database || screen.connection.user != last.user ||
               // The connection still holds the settings of that verification, so its password
               // is the one that verification used.
               connection.hostName() != last.host || connection.database() != last.database ||
               connection.user() != last.user || !connection.passwordIs(screen.connection.password);
    }

    bool allEqual() {
        for (PairIndex k : kCorrected) {
            if (read_.ecfTotal(k) != state_.salesTotal(k))
                return false;
        }
        return true;
    }

    void send(std::size_t n) {
        const PlannedStore& p = read_.plan().stores[n];
        // A row named by every column is found again once stored, among its movement's rows.
        std::optional<MovementRows> movement;
        if (p.update && !p.update->byPrimaryKey)
            movement = readMovementRows(db_.connection, p);
        ItemStore attempt{p.change, p.row, p.oldText, p.newText, {}};
        if (options_.journal.beforeStore)
            options_.journal.beforeStore(attempt);
        ledger_->sent(p.change);
        try {
            // Raises when nothing was written; then nothing counts as stored.
            if (p.update)
                db::storeRow(db_.connection, *p.update);
        } catch (const db::DatabaseError& e) {
            // Settled with the step (stopStep), by what the server made of it.
            ledger_->storeFailed(failureOf(e.kind()));
            if (options_.journal.afterStore)
                options_.journal.afterStore(attempt, std::current_exception());
            throw;
        }
        // What a shop's trigger derived from the store is the store's own: the row as the server
        // now holds it names it from here on. A failure to read it stops the step once the
        // store's outcome is known.
        std::exception_ptr readBack;
        if (movement) {
            try {
                if (const std::optional<StoredRow> row =
                        readStoredRow(db_.connection, p, *movement)) {
                    attempt.rowAfter = row->values;
                    followStoredRow(read_.plan().stores, n, *row);
                }
            } catch (...) {
                readBack = std::current_exception();
            }
        }
        if (options_.journal.afterStore)
            options_.journal.afterStore(attempt, nullptr);
        // Without a transaction the server's answer is final; a store whose outcome could not be
        // recorded stops the step before another is sent.
        ledger_->answered();
        if (const std::exception_ptr recordError = ledger_->recordError())
            std::rethrow_exception(recordError);
        if (readBack)
            std::rethrow_exception(readBack);
    }

    // What an error leaves of the stores sent, once the step is given back.
    void stopStep(StoreLedger::Failure how, std::optional<db::LockedStep>& step) {
        const std::string error = currentErrorMessage();
        bool released = true;
        if (step) {
            try {
                step->release();
            } catch (...) {
                released = false;
            }
        }
        ledger_->stopped(how, released, error);
    }

  public:
    // The stores' outcomes, as they settled, into the result, and the first error of recording
    // one where nothing else stopped the pass: raised once every outcome is known.
    void reportStores() {
        if (!ledger_)
            return;
        result_.changes.insert(result_.changes.end(), ledger_->written().begin(),
                               ledger_->written().end());
        result_.unwritten = ledger_->unwritten();
        if (!result_.error)
            result_.error = ledger_->recordError();
    }

  private:
    WindowPort& window_;
    DatabaseObjects& db_;
    PassState& state_;
    const CorrectionOptions& options_;
    CorrectionResult& result_;
    DayRead read_;                       // the day's read and its plan
    std::optional<StoreLedger> ledger_;  // once the step's locking is known
};

std::string changeText(const ItemCorrection& c) {
    return c.column + " do item " + c.idItem + " (movimentação " + c.idMovimentacao + ") de " +
           c.oldValue.text() + " para " + c.newValue.text();
}

std::string errorMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (...) {
        return currentErrorMessage();
    }
}

}  // namespace

std::string withOutcomes(const CorrectionResult& result) {
    std::string text = errorMessage(result.error);
    // An error that says nothing was corrected must not stand beside a value that was.
    const std::string nothing = " Nenhum valor foi corrigido.";
    if (!result.changes.empty() && text.size() >= nothing.size() &&
        text.compare(text.size() - nothing.size(), nothing.size(), nothing) == 0)
        text.erase(text.size() - nothing.size());
    for (const ItemCorrection& c : result.changes) text += "\nGravado: " + changeText(c) + ".";
    for (const UnwrittenStore& u : result.unwritten)
        text += "\n" + std::string(u.outcome == StoreOutcome::Unknown ? "Incerto" : "Não gravado") +
                ": " + changeText(u.change) + " (" + storeOutcomeWords(u.outcome) + ").";
    if (result.changes.empty())
        text += "\nNenhum valor foi gravado.";
    return text;
}

CorrectionResult runCorrection(WindowPort& window, DatabaseObjects& db, PassState& state,
                               const CorrectionOptions& options) {
    CorrectionResult result;
    CorrectionRun run(window, db, state, options, result);
    try {
        run.run();
    } catch (const correction::DayChanged&) {
        result.dataChanged = true;
        result.error = std::current_exception();
    } catch (...) {
        result.error = std::current_exception();
    }
    run.reportStores();
    const bool stored = !result.changes.empty() || !result.unwritten.empty();
    if (result.error && stored)
        result.error = std::make_exception_ptr(std::runtime_error(withOutcomes(result)));
    if (options.dryRun && !options.closingVerification) {
        // Nothing was written: the day is as the verification the pass started from found it.
        result.closing = state.verification;
        return result;
    }
    const std::exception_ptr passError = result.error;
    runClosingVerification(window, db, state, result.closing, result.error);
    if (stored && result.error != passError) {
        // The closing verification failed too (a lost connection): its error is added to the
        // list of what was written and what is uncertain, never put in its place.
        if (passError) {
            result.error = std::make_exception_ptr(
                std::runtime_error(errorMessage(passError) + "\n" + errorMessage(result.error)));
        } else {
            result.error = std::make_exception_ptr(std::runtime_error(withOutcomes(result)));
        }
    }
    return result;
}

void runClosingVerification(WindowPort& window, DatabaseObjects& db, PassState& state,
                            VerificationResult& closing, std::exception_ptr& error) {
    try {
        runVerificationPass(window, db, state);
    } catch (...) {
        error = std::current_exception();
    }
    closing = state.verification;
}

void runCorrectionPass(WindowPort& window, DatabaseObjects& db, PassState& state,
                       const CorrectionOptions& options) {
    const CorrectionResult result = runCorrection(window, db, state, options);
    if (result.error)
        std::rethrow_exception(result.error);
}

}  // namespace conferez
