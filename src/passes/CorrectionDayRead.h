#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>

#include "arithmetic/Currency.h"
#include "database/Query.h"
#include "passes/CorrectionPass.h"
#include "passes/CorrectionWalk.h"
#include "passes/ItemAmounts.h"
#include "passes/PassState.h"
#include "passes/Statements.h"
#include "passes/WalkCandidates.h"

// The correction's read of the day: its rows read and checked against the last verification, and
// the walk's stores decided from them (the plan); and what proves, locked or not, that the day is
// still the one read: its reduction read again, its rows summed up by the server.
namespace conferez::correction {

// The day's data changed since the last verification (kDataChanged): nothing is written.
class DayChanged : public std::runtime_error {
  public:
    DayChanged() : std::runtime_error(kDataChanged) {}
};

[[noreturn]] void refuseChangedDay();

// One correction's read of the day that the last verification (`state`) verified, on the
// database objects' item query; raises DayChanged where the day is no longer the one verified,
// or no longer the one a preview (`options.month`) showed.
class DayRead {
  public:
    DayRead(DatabaseObjects& db, const PassState& state, const CorrectionOptions& options);

    // The day's rows read and checked against the last verification, and the walk's stores
    // decided from them into plan(); see the definition.
    void readAndPlan();
    // The same, and the digest of the rows read (plan().digest): in one consistent snapshot, what
    // proves later that the rows are still those the stores were decided from.
    void readPlanAndDigest();
    // The plan a dry run kept (options.month.plan) in place of a read.
    void adoptPlan();
    // The reduction read again, share-locked where `locked`, with the range and the printer's
    // totals of the last verification.
    bool reductionUnchanged(bool locked);
    // The day's rows summed up by the server, with row locks where `locked`, taking each column
    // as the rows read (or the plan) gave its kind.
    DayDigest digest(bool locked);
    // The parameters of a statement over the day's movements (:numFabricacao, :cooInicial,
    // :cooFinal).
    void setDayParameters(db::Query& query) const;

    // The printer's total `k`, from the reduction row the last verification left open.
    Currency ecfTotal(int k) const;
    const VerificationResult& verification() const { return state_.verification; }
    db::Connection& connection() { return db_.connection; }
    CorrectionPlan& plan() { return plan_; }

  private:
    BothModes readDay(std::size_t keep, Candidates& candidates);
    void holdCandidates(const CandidateKeeper& keeper, Candidates& candidates);
    void noteKinds(const db::Query& items);
    BothModes readDayInWalkOrder(std::size_t keep, Candidates& candidates);
    void checkUnchanged(const BothModes& totals);
    bool itemsAddUp(const BothModes& totals) const;

    DatabaseObjects& db_;
    const PassState& state_;
    const CorrectionOptions& options_;
    std::array<db::Query::NumberKind, sql::kItemColumns.size()> kinds_{};  // of the columns read
    CorrectionPlan plan_;  // what the walk decided, or the plan given
};

}  // namespace conferez::correction
