#include "passes/CorrectionDayRead.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "arithmetic/Variant.h"
#include "passes/Reductions.h"

namespace conferez::correction {

void refuseChangedDay() {
    throw DayChanged();
}

DayRead::DayRead(DatabaseObjects& db, const PassState& state, const CorrectionOptions& options)
    : db_(db), state_(state), options_(options) {}

void DayRead::adoptPlan() {
    plan_ = *options_.month.plan;
    if (plan_.kinds.size() != kinds_.size())
        throw std::logic_error(
            "O plano da correção não traz os tipos das suas colunas; nenhum valor foi "
            "corrigido.");
    std::copy(plan_.kinds.begin(), plan_.kinds.end(), kinds_.begin());
}

Currency DayRead::ecfTotal(int k) const {
    return db_.reductionQuery.asCurrency(kPairs[k].ecfColumn);
}

// The day's rows read once, streaming, without holding them: summed in both IAT modes as the
// verification sums them, and the first `keep` rows of each corrected total in the walk's
// order kept, which the item query then holds alone (with the rest of their coupons) for the
// walk. Returns the sums.
BothModes DayRead::readDay(std::size_t keep, Candidates& candidates) {
    db::Query& day = db_.itemQuery;
    day.setForwardOnly(true);
    day.setSQL(sql::correctionDayQuery());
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
void DayRead::holdCandidates(const CandidateKeeper& keeper, Candidates& candidates) {
    db::Query& items = db_.itemQuery;
    const std::vector<std::int64_t> movements = keeper.movements();
    items.setForwardOnly(false);
    items.setSQL(sql::candidateRowsQuery(movements.size()));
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

void DayRead::noteKinds(const db::Query& items) {
    for (std::size_t n = 0; n < sql::kItemColumns.size(); ++n)
        kinds_[n] = items.numberKind(items.fieldIndex(sql::kItemColumns[n]));
    plan_.kinds.assign(kinds_.begin(), kinds_.end());
}

// The same for a day whose walk order the server alone can tell: the correction item query
// streamed in that order, its rows summed, the first `keep` of each total kept as read.
BothModes DayRead::readDayInWalkOrder(std::size_t keep, Candidates& candidates) {
    db::Query& items = db_.itemQuery;
    items.setForwardOnly(true);
    items.setSQL(sql::correctionItemQuery());
    setDayParameters(items);
    items.open();
    noteKinds(items);
    const auto amounts = itemAmountColumns(items);
    const int qtde = items.fieldIndex("qtde");
    std::array<int, kPairCount> counts{};
    for (PairIndex k : kCorrected) counts[k] = items.fieldIndex(sql::kCountsIn[k]);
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
void DayRead::checkUnchanged(const BothModes& totals) {
    if (!reductionUnchanged(false) || !itemsAddUp(totals))
        refuseChangedDay();
}

bool DayRead::reductionUnchanged(bool locked) {
    const VerificationResult& seen = state_.verification;
    db::Query reduction(db_.connection, "ZQueryReducaoRelida");
    // Share-locked where the tables take row locks; unlocked, it may run under the table
    // locks, which take each sum over totalizadores under an alias of its own.
    reduction.setSQL(locked
                         ? sql::reductionQuery(sql::TotalizerAliases::Shared, sql::RowLocks::Share)
                         : sql::reductionQuery(sql::TotalizerAliases::OnePerSum));
    setReductionDay(reduction, seen.serial, *seen.date);
    reduction.open();
    bool same = reduction.recordCount() != 0 &&
                reduction.asInteger("cooInicial") == seen.cooInicial &&
                reduction.asInteger("cooFinal") == seen.cooFinal;
    for (int k = 0; same && k < kPairCount; ++k)
        same = reduction.asCurrency(kPairs[k].ecfColumn) == seen.pairs[k].ecf;
    return same;
}

bool DayRead::itemsAddUp(const BothModes& totals) const {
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

DayDigest DayRead::digest(bool locked) {
    db::Query digest(db_.connection, "ZQueryResumoDoDia");
    digest.setSQL(
        sql::dayDigestQuery(kinds_, locked ? sql::RowLocks::Update : sql::RowLocks::None));
    setDayParameters(digest);
    digest.open();
    return {digest.asString(0), digest.asString(1) + " " + digest.asString(2)};
}

void DayRead::setDayParameters(db::Query& query) const {
    setDayMovements(query, state_.verification);
}

// The day's rows read and checked against the last verification, and the walk's stores
// decided from them, each made ready to be sent; where a preview was shown, they must be the
// ones it showed. The walk holds the first rows that count in each total; where it needs more
// of one (every one kept refused the difference), the day is read again keeping more.
void DayRead::readAndPlan() {
    WalkTotals totals;
    for (int k = 0; k < kPairCount; ++k) {
        totals.ecf[k] = ecfTotal(k);
        totals.sales[k] = state_.salesTotal(k);
    }
    totals.iatMode = state_.verification.iatMode;
    for (std::size_t keep = kFirstKept;; keep *= kMoreKept) {
        Candidates candidates;
        if (keep == kFirstKept && options_.dryRun && !options_.month.keepPlan &&
            state_.candidates) {
            // The verification just read the day and kept its first rows: a dry run, which
            // writes nothing, decides from them; their sums are the verification's own.
            if (!reductionUnchanged(false))
                refuseChangedDay();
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
        options_.month.expectedChanges ? options_.month.expectedChanges
        : options_.month.plan          ? std::optional(options_.month.plan->changes())
                                       : std::nullopt;
    if (shown && *shown != plan_.changes())
        refuseChangedDay();
}

void DayRead::readPlanAndDigest() {
    readAndPlan();
    plan_.digest = digest(false);
}

}  // namespace conferez::correction
