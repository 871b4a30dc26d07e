#include "passes/CorrectionPass.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "arithmetic/Variant.h"
#include "database/LockedStep.h"
#include "database/Query.h"
#include "passes/CorrectionStatements.h"
#include "passes/CorrectionWalk.h"
#include "passes/ErrorText.h"
#include "passes/ItemAmounts.h"
#include "passes/Reductions.h"
#include "passes/StoredRow.h"
#include "passes/VerificationPass.h"
#include "passes/WalkCandidates.h"

namespace conferez {
namespace {

using namespace correction;

// The server's numbers for a user without the LOCK TABLES privilege.
constexpr unsigned kDatabaseAccessDenied = 1044;
constexpr unsigned kTableAccessDenied = 1142;

class CorrectionWalk {
  public:
    CorrectionWalk(WindowPort& window, DatabaseObjects& db, PassState& state,
                   const CorrectionOptions& options, CorrectionResult& result)
        : window_(window), db_(db), state_(state), options_(options), result_(result) {}

    void run() {
        // Read first, so that with no reduction result open (no verification since start-up, or
        // the last one stopped before its reduction query) the data layer's own error stops the
        // pass before anything else is looked at.
        (void)ecfTotal(kCancellations);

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
            return;
        }

        if (allEqual()) {
            result_.dataOk = true;
            window_.showMessage("Dados Ok");
            return;
        }

        if (options_.dryRun) {
            // Nothing is written: the rows are read as they stand, without locks; in one
            // consistent snapshot, with their digest, where a later run is to store the plan.
            if (options_.keepPlan) {
                db::LockedStep snapshot = db_.connection.beginSnapshot();
                readAndPlan();
                plan_.digest = dayDigest(false);
                snapshot.commit();
                result_.plan = plan_;
            } else {
                readAndPlan();
            }
            result_.unresolved = plan_.unresolved;
            for (const PlannedStore& p : plan_.stores) {
                result_.changes.push_back(p.change);
                if (options_.onCorrection)
                    options_.onCorrection(p.change);
            }
            return;
        }
        storeLocked();
    }

  private:
    // The check that the data are still those verified, and the stores that follow from it, as
    // one step against other writers.
    void storeLocked() {
        const Engines engines = readEngines();
        std::optional<db::LockedStep> step =
            engines.transactional ? lockedInTransaction(engines.innodb) : lockedTablesRead();
        const bool transaction = result_.locking == Locking::Transaction;
        result_.unresolved = plan_.unresolved;
        try {
            if (options_.whileLocked)
                options_.whileLocked();
            for (std::size_t n = 0; n < plan_.stores.size(); ++n) send(n);
        } catch (const db::DatabaseError& e) {
            settleAfterFailure(e.kind(), step);
            throw;
        } catch (...) {
            settleAfterFailure(db::DatabaseError::Kind::Refused, step);
            throw;
        }
        if (step) {
            try {
                step->commit();
            } catch (const db::DatabaseError& e) {
                if (transaction) {
                    settleAll(e.kind() == db::DatabaseError::Kind::AnswerLost
                                  ? StoreOutcome::Unknown
                                  : StoreOutcome::NotWritten,
                              e.what());
                    throw;
                }
                // UNLOCK TABLES failing leaves the stores as the server confirmed them.
                settleAll(StoreOutcome::Written, {});
                throw;
            }
        }
        settleAll(StoreOutcome::Written, {});
    }

    // Where the tables take row locks: the day's rows read, checked and decided in one consistent
    // snapshot without locks (or the plan a dry run made so), then locked, with proof that they
    // are still those rows and the reduction still the one verified. Where the server watches the
    // snapshot, locking the rows in it is that proof: a row changed since fails the locking read,
    // and only then are the rows summed up under the locks as everywhere else. Only InnoDB's
    // tables are watched, and only where the server finds the day's rows without reading every
    // row of a table: a till's coupon of another day written meanwhile would fail such a read,
    // which would then have locked the day in vain. A plan comes from an earlier snapshot, which
    // no watch of this run's covers: its rows are summed up under the locks, once. Returns the
    // step holding the locks.
    db::LockedStep lockedInTransaction(bool innodb) {
        std::optional<db::LockedStep> watched =
            innodb && !options_.plan ? db_.connection.beginWatchedSnapshot() : std::nullopt;
        // The server's plan is asked only of a server that watches (an old one may not take an
        // EXPLAIN as a prepared statement); the step is given back unused where it reads all.
        if (watched && dayReadScansWholeTables())
            watched.reset();
        ReductionRows reductionRows;
        if (watched) {
            readAndPlan();
            plan_.digest = dayDigest(false);
            reductionRows = countReductionRows(false);
        } else if (!options_.plan) {
            db::LockedStep snapshot = db_.connection.beginSnapshot();
            readAndPlan();
            plan_.digest = dayDigest(false);
            snapshot.commit();
        } else {
            adoptPlan();
        }
        if (options_.beforeLocked)
            options_.beforeLocked();
        result_.locking = Locking::Transaction;
        if (watched) {
            try {
                result_.proof = RowsProof::Watched;
                if (lockedDayCount() != plan_.digest.rows ||
                    countReductionRows(true) != reductionRows)
                    refuseChangedData();
                // What it locked is proved: the stores, and whatever a shop's triggers write with
                // them, are written as in any transaction.
                watched->stopWatching();
                return std::move(*watched);
            } catch (const db::DatabaseError& e) {
                // A row of what the locks cover changed since the snapshot: it may be another
                // day's (the server's plan may scan more than the day). The digest tells.
                if (e.code() != db::kRowChangedSinceSnapshot)
                    throw;
                watched->release();
            }
        }
        db::LockedStep locked = db_.connection.beginSerializable();
        // The server sums the rows up again, locking them, and sends none.
        result_.proof = RowsProof::Digest;
        if (dayDigest(true) != plan_.digest || !reductionUnchanged(true))
            refuseChangedData();
        return locked;
    }

    void adoptPlan() {
        plan_ = *options_.plan;
        if (plan_.kinds.size() != kinds_.size())
            throw std::logic_error(
                "O plano da correção não traz os tipos das suas colunas; nenhum valor foi "
                "corrigido.");
        std::copy(plan_.kinds.begin(), plan_.kinds.end(), kinds_.begin());
    }

    // Where a table takes no row locks: the day read, checked and decided with the tables locked
    // (a plan a dry run made is decided anew: no snapshot kept it apart from other writers). A
    // user who may not lock tables gets no step: each store still names the value it read.
    std::optional<db::LockedStep> lockedTablesRead() {
        std::optional<db::LockedStep> step;
        try {
            step.emplace(db_.connection.lockTables(kLockTables));
            result_.locking = Locking::TableLocks;
        } catch (const db::DatabaseError& e) {
            if (e.code() != kDatabaseAccessDenied && e.code() != kTableAccessDenied)
                throw;
            result_.locking = Locking::GuardOnly;
        }
        result_.proof = RowsProof::Reread;
        readAndPlan();
        return step;
    }

    Currency ecfTotal(int k) { return db_.reductionQuery.asCurrency(kPairs[k].ecfColumn); }
    Currency salesTotal(int k) const { return state_.salesTotal(k); }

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
            if (ecfTotal(k) != salesTotal(k))
                return false;
        }
        return true;
    }

    // What the engines of the four tables allow.
    struct Engines {
        bool transactional = true;  // every one takes row locks
        bool innodb = true;         // every one is InnoDB's (XtraDB is its other name)
    };

    Engines readEngines() {
        db::Query engines(db_.connection, "ZQuery1");
        engines.setSQL(kEnginesQuery);
        engines.open();
        const auto isOneOf = [](const std::string& name,
                                std::initializer_list<const char*> engines) {
            for (const char* engine : engines) {
                if (db::equalsIgnoreCase(name, engine))
                    return true;
            }
            return false;
        };
        Engines found;
        std::size_t seen = 0;
        for (engines.first(); !engines.eof(); engines.next(), ++seen) {
            const std::string name = engines.asString(1);
            found.transactional &= isOneOf(name, {"InnoDB", "XtraDB", "TokuDB", "RocksDB"});
            found.innodb &= isOneOf(name, {"InnoDB", "XtraDB"});
        }
        // A table the server did not list (a view, a name in other letters): nothing says that
        // it takes row locks.
        if (seen != kLockedTables)
            found = {false, false};
        return found;
    }

    // The day's rows read once, streaming, without holding them: summed in both IAT modes as the
    // verification sums them, and the first `keep` rows of each corrected total in the walk's
    // order kept, which the item query then holds alone (with the rest of their coupons) for the
    // walk. Returns the sums.
    BothModes readDay(std::size_t keep, Candidates& candidates) {
        db::Query& day = db_.itemQuery;
        day.setForwardOnly(true);
        day.setSQL(kCorrectionDayQuery);
        setDayParameters(day);
        day.open();
        // The walk's order is the server's: where it orders a key or the quantity as a text, the
        // server orders the day too.
        const std::optional<WalkKeys> keys = walkKeysOf(day);
        if (!keys) {
            day.close();
            return readDayInWalkOrder(keep, candidates);
        }
        const ItemPartColumns parts = itemPartColumns(day);
        CandidateKeeper keeper(keep);
        BothModes totals;
        try {
            for (std::size_t arrival = 0; !day.eof(); day.next(), ++arrival) {
                addItemAmounts(itemAmountsOf(day, parts), state_.verification.iatMode, totals);
                keys->offerCurrentRow(keeper, arrival);
            }
        } catch (...) {
            // The rows left unread are dropped, never taken into the client by the next statement.
            day.close();
            throw;
        }
        day.close();
        holdCandidates(keeper, candidates);
        return totals;
    }

    // The rows kept, with the rest of their coupons, held by the item query in the walk's order,
    // each marked with the totals it was kept for.
    void holdCandidates(const CandidateKeeper& keeper, Candidates& candidates) {
        db::Query& items = db_.itemQuery;
        const std::vector<std::int64_t> movements = keeper.movements();
        items.setForwardOnly(false);
        items.setSQL(candidateRowsQuery(movements.size()));
        setDayParameters(items);
        for (std::size_t n = 0; n < movements.size(); ++n)
            items.setParam("m" + std::to_string(n), Variant(movements[n]));
        items.open();
        noteKinds(items);
        const auto kept = keeper.kept();
        const int idMovimentacao = items.fieldIndex("idMovimentacao");
        const int idItem = items.fieldIndex("idItem");
        candidates = {};
        candidates.more = keeper.more();
        for (items.first(); !items.eof(); items.next()) {
            const auto found =
                kept.find({wholeOf(items, idMovimentacao).value_or(0), wholeOf(items, idItem)});
            candidates.pairs.push_back(found == kept.end() ? 0 : found->second);
        }
        items.first();
    }

    void noteKinds(const db::Query& items) {
        for (std::size_t n = 0; n < kItemColumns.size(); ++n)
            kinds_[n] = items.numberKind(items.fieldIndex(kItemColumns[n]));
        plan_.kinds.assign(kinds_.begin(), kinds_.end());
    }

    // The same for a day whose walk order the server alone can tell: the correction item query
    // streamed in that order, its rows summed, the first `keep` of each total kept as read.
    BothModes readDayInWalkOrder(std::size_t keep, Candidates& candidates) {
        db::Query& items = db_.itemQuery;
        items.setForwardOnly(true);
        items.setSQL(kCorrectionItemQuery);
        setDayParameters(items);
        items.open();
        noteKinds(items);
        const auto amounts = itemAmountColumns(items);
        const int qtde = items.fieldIndex("qtde");
        std::array<int, kPairCount> counts{};
        for (PairIndex k : kCorrected) counts[k] = items.fieldIndex(kCountsIn[k]);
        std::array<std::size_t, kPairCount> seen{};
        candidates = {};
        BothModes totals;
        try {
            for (; !items.eof(); items.next()) {
                addItemAmounts(items, amounts, state_.verification.iatMode, totals);
                if (belowOne(items.value(qtde)))
                    continue;
                unsigned pairs = 0;
                for (PairIndex k : kCorrected) {
                    if (items.asInteger(counts[k]) != 1)
                        continue;
                    if (seen[k]++ < keep)
                        pairs |= 1u << k;
                    else
                        candidates.more[k] = true;
                }
                if (pairs != 0) {
                    items.keepRow();
                    candidates.pairs.push_back(pairs);
                }
            }
        } catch (...) {
            items.close();
            throw;
        }
        items.holdKeptRows();
        return totals;
    }

    // The reduction's totals and range read again, and the five sums recomputed from the rows
    // just read: anything that differs from what the operator saw at the last verification stops
    // the pass before any store.
    void checkUnchanged(const BothModes& totals) {
        if (!reductionUnchanged(false) || !itemsAddUp(totals))
            refuseChangedData();
    }

    [[noreturn]] void refuseChangedData() {
        result_.dataChanged = true;
        throw std::runtime_error(kDataChanged);
    }

    bool reductionUnchanged(bool locked) {
        const VerificationResult& seen = state_.verification;
        db::Query reduction(db_.connection, "ZQuery2");
        reduction.setSQL(locked ? std::string(kLockedReductionAgainQuery)
                                : withTotalizerAliases(kReductionAgainQuery));
        setReductionDay(reduction, seen.serial, *seen.date);
        reduction.open();
        bool same = reduction.recordCount() != 0 &&
                    reduction.asInteger("cooInicial") == seen.cooInicial &&
                    reduction.asInteger("cooFinal") == seen.cooFinal;
        for (int k = 0; same && k < kPairCount; ++k)
            same = reduction.asCurrency(kPairs[k].ecfColumn) == seen.pairs[k].ecf;
        return same;
    }

    bool itemsAddUp(const BothModes& totals) const {
        const VerificationResult& seen = state_.verification;
        // The other IAT mode's figures too: agreeing in that mode alone bars the correction.
        const IatMode other = seen.otherIatMode();
        if (totals.failed(other) == seen.otherModeAvailable)
            return false;
        bool same = true;
        for (int k = 0; same && k < kPairCount; ++k) {
            same = totals.mode(seen.iatMode)[k] == seen.pairs[k].sales &&
                   (!seen.otherModeAvailable || totals.mode(other)[k] == seen.otherMode[k].sales);
        }
        return same;
    }

    DayDigest dayDigest(bool locked) {
        db::Query digest(db_.connection, "ZQuery2");
        digest.setSQL(dayDigestQuery(kinds_, locked));
        setDayParameters(digest);
        digest.open();
        return {digest.asString(0), digest.asString(1) + " " + digest.asString(2)};
    }

    // Whether the server reads every row of a table (a full scan, of the table or of an index, a
    // hash join's included) to find the day's rows.
    bool dayReadScansWholeTables() {
        db::Query plan(db_.connection, "ZQuery2");
        plan.setSQL(kDayReadPlan);
        setDayParameters(plan);
        plan.open();
        const int type = plan.fieldIndex("type");
        for (; !plan.eof(); plan.next()) {
            const std::string access = plan.asString(type);
            for (const char* whole : {"ALL", "index", "hash_ALL", "hash_index"}) {
                if (db::equalsIgnoreCase(access, whole))
                    return true;
            }
        }
        return false;
    }

    // The day's rows counted with row locks (a watched snapshot's proof).
    std::string lockedDayCount() {
        db::Query count(db_.connection, "ZQuery2");
        count.setSQL(kLockedDayCount);
        setDayParameters(count);
        count.open();
        return count.asString(0);
    }

    void setDayParameters(db::Query& query) const {
        query.setParam("numFabricacao", Variant(state_.verification.serial));
        query.setParam("cooInicial", Variant(state_.cooInicial()));
        query.setParam("cooFinal", Variant(state_.cooFinal()));
    }

    // How many rows the reduction's figures are made of (kReductionRows), locked or not.
    struct ReductionRows {
        std::string own, totalizers, earlier;
        bool operator==(const ReductionRows&) const = default;
    };

    ReductionRows countReductionRows(bool locked) {
        const VerificationResult& seen = state_.verification;
        db::Query rows(db_.connection, "ZQuery2");
        rows.setSQL(locked ? kLockedReductionRows : kReductionRows);
        setReductionDay(rows, seen.serial, *seen.date);
        rows.open();
        ReductionRows counted;
        counted.own = rows.asString(0);
        rows.next();
        counted.totalizers = rows.asString(0);
        rows.next();
        counted.earlier = rows.asString(0);
        return counted;
    }

    // The day's rows read and checked against the last verification, and the walk's stores
    // decided from them, each made ready to be sent; where a preview was shown, they must be the
    // ones it showed.
    // The day's rows read and checked against the last verification, and the walk's stores
    // decided from them, each made ready to be sent; where a preview was shown, they must be the
    // ones it showed. The walk holds the first rows that count in each total; where it needs more
    // of one (every one kept refused the difference), the day is read again keeping more.
    void readAndPlan() {
        WalkTotals totals;
        for (int k = 0; k < kPairCount; ++k) {
            totals.ecf[k] = ecfTotal(k);
            totals.sales[k] = salesTotal(k);
        }
        totals.iatMode = state_.verification.iatMode;
        for (std::size_t keep = kFirstKept;; keep *= kMoreKept) {
            Candidates candidates;
            if (keep == kFirstKept && options_.dryRun && !options_.keepPlan && state_.candidates) {
                // The verification just read the day and kept its first rows: a dry run, which
                // writes nothing, decides from them; their sums are the verification's own.
                if (!reductionUnchanged(false))
                    refuseChangedData();
                holdCandidates(*state_.candidates, candidates);
            } else {
                checkUnchanged(readDay(keep, candidates));
            }
            WalkResult walked = walkCorrections(db_.itemQuery, db_.connection, totals, candidates);
            if (walked.needsMoreRows)
                continue;
            plan_.stores = std::move(walked.stores);
            plan_.unresolved = std::move(walked.unresolved);
            break;
        }
        const std::optional<std::vector<ItemCorrection>> shown =
            options_.expectedChanges ? options_.expectedChanges
            : options_.plan          ? std::optional(options_.plan->changes())
                                     : std::nullopt;
        if (shown && *shown != plan_.changes())
            refuseChangedData();
    }

    void send(std::size_t n) {
        const PlannedStore& p = plan_.stores[n];
        // A row named by every column is found again once stored, among its movement's rows.
        std::optional<MovementRows> movement;
        if (p.update && !p.update->byPrimaryKey)
            movement = readMovementRows(db_.connection, p);
        ItemStore attempt{p.change, p.row, p.oldText, p.newText, {}};
        if (options_.beforeStore)
            options_.beforeStore(attempt);
        sent_.push_back({p.change, StoreOutcome::Unknown});
        try {
            // Raises when nothing was written; then nothing counts as stored.
            if (p.update)
                db::storeRow(db_.connection, *p.update);
        } catch (const db::DatabaseError& e) {
            // Settled with the step (settleAfterFailure), by what the server made of it.
            failedKind_ = e.kind();
            if (options_.afterStore)
                options_.afterStore(attempt, std::current_exception());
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
                    followStoredRow(plan_.stores, n, *row);
                }
            } catch (...) {
                readBack = std::current_exception();
            }
        }
        if (options_.afterStore)
            options_.afterStore(attempt, nullptr);
        // Without a transaction the server's answer is final; a store whose outcome could not be
        // recorded stops the walk before another is sent.
        if (result_.locking != Locking::Transaction) {
            settle(sent_.size() - 1, StoreOutcome::Written, {});
            if (recordError_)
                std::rethrow_exception(recordError_);
        }
        if (readBack)
            std::rethrow_exception(readBack);
    }

    // What an error leaves of the stores sent, once the step is given back.
    void settleAfterFailure(db::DatabaseError::Kind kind, std::optional<db::LockedStep>& step) {
        const std::string error = currentErrorMessage();
        bool released = true;
        if (step) {
            try {
                step->release();
            } catch (...) {
                released = false;
            }
        }
        // Stores not yet final are those of a transaction (and the one that raised): undone
        // when the server answered the ROLLBACK, unknown when the line is gone (the server rolls
        // back a transaction whose client left, but only reading the rows can show it).
        const bool lineLost = kind == db::DatabaseError::Kind::AnswerLost || !released;
        for (std::size_t n = 0; n < sent_.size(); ++n) {
            if (sent_[n].final)
                continue;
            const bool raised = failedKind_ && n + 1 == sent_.size();
            StoreOutcome outcome = lineLost ? StoreOutcome::Unknown : StoreOutcome::NotWritten;
            if (raised && *failedKind_ == db::DatabaseError::Kind::Conflict)
                outcome = StoreOutcome::Conflict;
            settle(n, outcome, raised ? error : std::string());
        }
    }

    void settleAll(StoreOutcome outcome, const std::string& error) {
        for (std::size_t n = 0; n < sent_.size(); ++n) {
            if (!sent_[n].final)
                settle(n, outcome, error);
        }
    }

    void settle(std::size_t n, StoreOutcome outcome, const std::string& error) {
        Sent& s = sent_[n];
        s.outcome = outcome;
        s.final = true;
        if (outcome == StoreOutcome::Written) {
            result_.changes.push_back(s.change);
            if (options_.onCorrection)
                options_.onCorrection(s.change);
        } else {
            result_.unwritten.push_back({s.change, outcome});
        }
        // A record that cannot be kept must not hide the outcome of the stores after it.
        if (options_.onOutcome) {
            try {
                options_.onOutcome(n, outcome, error);
            } catch (...) {
                if (!recordError_)
                    recordError_ = std::current_exception();
            }
        }
    }

  public:
    // The first error of recording an outcome, raised once every outcome is known.
    std::exception_ptr recordError() const { return recordError_; }

  private:
    struct Sent {
        ItemCorrection change;
        StoreOutcome outcome = StoreOutcome::Unknown;
        bool final = false;
    };

    WindowPort& window_;
    DatabaseObjects& db_;
    PassState& state_;
    const CorrectionOptions& options_;
    CorrectionResult& result_;
    std::array<db::Query::NumberKind, kItemColumns.size()> kinds_{};  // of the columns read
    CorrectionPlan plan_;  // what the walk decided, or the plan given
    std::vector<Sent> sent_;
    std::optional<db::DatabaseError::Kind> failedKind_;  // of the store whose UPDATE raised
    std::exception_ptr recordError_;
};

}  // namespace

namespace {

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

std::vector<ItemCorrection> CorrectionPlan::changes() const {
    std::vector<ItemCorrection> changes;
    for (const PlannedStore& p : stores) changes.push_back(p.change);
    return changes;
}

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

const char* unresolvedReasonName(PairIndex pair, UnresolvedReason reason) {
    switch (reason) {
        case UnresolvedReason::NoRow:
            switch (pair) {
                case kCancellations:
                    return "no-cancelled-item";
                case kDiscounts:
                    return "no-discounted-item";
                case kIncreases:
                    return "no-increased-item";
                default:
                    return "no-sold-item";
            }
        case UnresolvedReason::BelowZero:
            return "below-zero";
        case UnresolvedReason::NoExactValue:
            return pair == kDiscounts   ? "no-exact-discount"
                   : pair == kIncreases ? "no-exact-increase"
                                        : "no-unit-price";
        case UnresolvedReason::NotCorrected:
            return "gross-not-corrected";
    }
    return "";
}

const char* unresolvedReasonWords(PairIndex pair, UnresolvedReason reason) {
    switch (reason) {
        case UnresolvedReason::NoRow:
            switch (pair) {
                case kCancellations:
                    return "nenhum item cancelado com quantidade 1 ou mais e valores preenchidos "
                           "entre os cupons do dia";
                case kDiscounts:
                    return "nenhum item vendido com desconto maior que zero e quantidade 1 ou "
                           "mais entre os cupons do dia";
                case kIncreases:
                    return "nenhum item vendido com acréscimo maior que zero e quantidade 1 ou "
                           "mais entre os cupons do dia";
                default:
                    return "nenhum item vendido com quantidade 1 ou mais e valores preenchidos "
                           "entre os cupons do dia";
            }
        case UnresolvedReason::BelowZero:
            switch (pair) {
                case kDiscounts:
                    return "a diferença deixaria o desconto de cada item com desconto em zero ou "
                           "menos";
                case kIncreases:
                    return "a diferença deixaria o acréscimo de cada item com acréscimo em zero ou "
                           "menos";
                default:
                    return "a diferença deixaria o valor unitário de cada item que a aceita em "
                           "zero ou menos";
            }
        case UnresolvedReason::NoExactValue:
            switch (pair) {
                case kDiscounts:
                    return "nenhum desconto de até três casas, acima de zero, leva um item à "
                           "diferença exata";
                case kIncreases:
                    return "nenhum acréscimo de até três casas, acima de zero, leva um item à "
                           "diferença exata";
                default:
                    return "nenhum valor unitário de até três casas, acima de zero, leva um item "
                           "à diferença exata";
            }
        case UnresolvedReason::NotCorrected:
            return "a venda bruta não é corrigida: acompanha os outros totais, salvo o "
                   "arredondamento de cada item e os itens que só contam nela";
    }
    return "";
}

const char* storeOutcomeName(StoreOutcome outcome) {
    switch (outcome) {
        case StoreOutcome::Written:
            return "written";
        case StoreOutcome::NotWritten:
            return "not-written";
        case StoreOutcome::Conflict:
            return "conflict";
        case StoreOutcome::Unknown:
            return "unknown";
    }
    return "";
}

const char* storeOutcomeWords(StoreOutcome outcome) {
    switch (outcome) {
        case StoreOutcome::Written:
            return "gravado";
        case StoreOutcome::NotWritten:
            return "não gravado";
        case StoreOutcome::Conflict:
            return "conflito: a linha mudou desde a leitura; nada foi sobrescrito";
        case StoreOutcome::Unknown:
            return "sem resposta do servidor: será conferido na próxima correção ou desfazer";
    }
    return "";
}

const char* lockingName(Locking locking) {
    switch (locking) {
        case Locking::None:
            return "none";
        case Locking::Transaction:
            return "transaction";
        case Locking::TableLocks:
            return "table-locks";
        case Locking::GuardOnly:
            return "guard-only";
    }
    return "";
}

CorrectionResult runCorrection(WindowPort& window, DatabaseObjects& db, PassState& state,
                               const CorrectionOptions& options) {
    CorrectionResult result;
    CorrectionWalk walk(window, db, state, options, result);
    try {
        walk.run();
    } catch (...) {
        result.error = std::current_exception();
    }
    if (!result.error)
        result.error = walk.recordError();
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
