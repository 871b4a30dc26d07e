#include "passes/VerificationPass.h"

#include <array>
#include <stdexcept>
#include <string>

#include "arithmetic/Variant.h"
#include "passes/CorrectionWalk.h"
#include "passes/ItemAmounts.h"
#include "passes/MissingCoupons.h"
#include "passes/Reductions.h"
#include "passes/Statements.h"

namespace conferez {

namespace {

// The other IAT mode's difference as the hint of each difference: "Truncamento: 0,01".
void showOtherMode(WindowPort& window, VerificationResult& result, const BothModes& totals) {
    const IatMode other = result.otherIatMode();
    result.otherModeAvailable = !totals.failed(other);
    for (int k = 0; k < kPairCount; ++k) {
        PairResult& pair = result.otherMode[k];
        pair.ecf = result.pairs[k].ecf;
        pair.sales = totals.mode(other)[k];
        pair.difference = pair.ecf - pair.sales;
        pair.colour = colourOf(pair.ecf, pair.sales);
        window.showOtherMode(PairIndex(k),
                             result.otherModeAvailable
                                 ? std::string(iatCaption(other)) + ": " + pair.difference.text()
                                 : std::string());
    }
}

void showNoReduction(WindowPort& window, PassState& state) {
    // What is held must be what is shown: a correction after this pass works from these totals.
    for (int k = 0; k < kPairCount; ++k) state.salesTotal(k) = Currency();
    for (Figure figure : {Figure::PrinterTotal, Figure::SalesTotal, Figure::Difference}) {
        for (int k = 0; k < kPairCount; ++k) window.showFigure(PairIndex(k), figure, Currency());
    }
    for (int k = 0; k < kPairCount; ++k) window.showOtherMode(PairIndex(k), std::string());
    for (int k = 0; k < kPairCount; ++k) {
        PairResult& pair = state.verification.pairs[k];
        pair = {};
        pair.colour = colourOf(pair.ecf, pair.sales);
        window.showColour(PairIndex(k), pair.colour);
    }
    window.focusDate();
}

// The printer's totals from the reduction row, the sales totals, their colours and differences,
// shown as found: each figure of every pair before the next, so that an error on the way leaves
// on the screen what was found before it.
void showPairs(WindowPort& window, VerificationResult& result, db::Query& reduction) {
    for (int k = 0; k < kPairCount; ++k) {
        PairResult& pair = result.pairs[k];
        pair.ecf = reduction.asCurrency(kPairs[k].ecfColumn);
        window.showFigure(PairIndex(k), Figure::PrinterTotal, pair.ecf);
    }
    for (int k = 0; k < kPairCount; ++k)
        window.showFigure(PairIndex(k), Figure::SalesTotal, result.pairs[k].sales);
    for (int k = 0; k < kPairCount; ++k) {
        PairResult& pair = result.pairs[k];
        pair.colour = colourOf(pair.ecf, pair.sales);
        window.showColour(PairIndex(k), pair.colour);
    }
    for (int k = 0; k < kPairCount; ++k) {
        PairResult& pair = result.pairs[k];
        pair.difference = pair.ecf - pair.sales;
        window.showFigure(PairIndex(k), Figure::Difference, pair.difference);
    }
}

// Adds every item amount, each brought to two decimals on its own, to the sales totals, and to
// the totals of the other IAT mode. The sales totals hold the sums so far at every row.
void walkItems(db::Query& items, PassState& state, IatMode iatMode, MissingCouponScan& itemScan,
               BothModes& totals) {
    const auto amountColumns = itemAmountColumns(items);
    const int ccfColumn = items.fieldIndex("CCF");
    std::optional<correction::WalkKeys> keys;
    if (state.candidates)
        keys = correction::walkKeysOf(items);
    if (!keys)
        state.candidates.reset();  // an order that only the server can tell
    for (std::size_t arrival = 0; !items.eof(); items.next(), ++arrival) {
        addItemAmounts(items, amountColumns, iatMode, totals);
        for (int k = 0; k < kPairCount; ++k) state.salesTotal(k) = totals.mode(iatMode)[k];
        itemScan.check(items.asInteger(ccfColumn));
        if (keys)
            keys->offerCurrentRow(*state.candidates, arrival);
    }
}

// The idReducao of the current reduction row; 0 for a null.
std::int64_t reductionId(const db::Query& reduction) {
    const Variant id = reduction.value("idReducao");
    return id.isNull() ? 0 : static_cast<std::int64_t>(toDouble(id));
}

// The printer's Z reduction of the date, opened on its first row in the database objects' own
// query, where the correction reads the printer's totals.
db::Query& openReduction(DatabaseObjects& db, const std::string& serial, const CalendarDate& date) {
    db::Query& reduction = db.reductionQuery;
    reduction.setSQL(sql::reductionQuery());
    setReductionDay(reduction, serial, date);
    reduction.open();
    return reduction;
}

// The day's items in the database objects' own item query, opened on the COO range just found,
// streamed: the walk reads each row once. With what each item counts in for a correction where a
// dry run follows: the pass keeps the first rows of each total for it.
db::Query& openItems(DatabaseObjects& db, PassState& state) {
    db::Query& items = db.itemQuery;
    items.setSQL(sql::itemQuery(state.keepCandidates));
    if (state.keepCandidates)
        state.candidates.emplace(correction::kFirstKept);
    items.setForwardOnly(true);
    setDayMovements(items, state.verification);
    items.open();
    return items;
}

}  // namespace

const VerificationResult& runVerificationWithWarning(WindowPort& window, DatabaseObjects& db,
                                                     PassState& state) {
    const VerificationResult& result = runVerificationPass(window, db, state);
    std::string warning = correctionBarText(result);
    if (const std::string several = severalReductionsText(result); !several.empty())
        warning += (warning.empty() ? "" : "\n") + several;
    if (!warning.empty())
        window.showMessage(warning);
    return result;
}

bool resumeVerification(WindowPort& window, DatabaseObjects& db, PassState& state,
                        const VerificationResult& seen) {
    const FormInputs inputs = window.inputs();
    if (!seen.complete || !seen.reductionFound || inputs.serial != seen.serial ||
        inputs.date != seen.date || inputs.iatMode != seen.iatMode)
        return false;
    // A step over many days resumes one day after another on the connection it keeps open.
    keepConnectedWith(inputs.connection, db.connection);
    if (db.connection.hostName() != seen.host || db.connection.database() != seen.database ||
        db.connection.user() != seen.user)
        return false;
    db::Query& reduction = openReduction(db, seen.serial, *seen.date);
    if (reduction.recordCount() == 0 || reduction.asInteger("cooInicial") != seen.cooInicial ||
        reduction.asInteger("cooFinal") != seen.cooFinal ||
        reductionId(reduction) != seen.idReducao ||
        static_cast<int>(reduction.recordCount()) != seen.reductionsOfDay)
        return false;
    // The correction reads the printer's totals from this row: they must be those seen.
    for (int k = 0; k < kPairCount; ++k) {
        if (reduction.asCurrency(kPairs[k].ecfColumn) != seen.pairs[k].ecf)
            return false;
    }
    state.verification = seen;
    return true;
}

const VerificationResult& runVerificationPass(WindowPort& window, DatabaseObjects& db,
                                              PassState& state) {
    VerificationResult& result = state.verification;
    // The pass starts over with the COO range at 0; the sales totals stay as the last pass left
    // them until this one finds its reduction, or none.
    std::array<Currency, kPairCount> salesBefore;
    for (int k = 0; k < kPairCount; ++k) salesBefore[k] = state.salesTotal(k);
    result = {};
    state.candidates.reset();
    for (int k = 0; k < kPairCount; ++k) state.salesTotal(k) = salesBefore[k];
    const FormInputs inputs = window.inputs();
    if (!inputs.date)  // a front end without a day: nothing to verify
        throw std::runtime_error("Falta a data do movimento: nada foi verificado.");
    const bool missingCouponFlag = inputs.missingCoupons;

    connectWith(inputs.connection, db.connection);

    // Taken as typed, blanks included: a serial number is compared literally.
    const std::string& numFabricacao = inputs.serial;
    result.serial = numFabricacao;
    result.date = inputs.date;
    result.iatMode = inputs.iatMode;
    result.host = db.connection.hostName();
    result.database = db.connection.database();
    result.user = db.connection.user();

    db::Query& reduction = openReduction(db, numFabricacao, *result.date);
    if (reduction.recordCount() == 0) {
        showNoReduction(window, state);
        result.complete = true;
        return result;
    }
    result.reductionFound = true;

    // Several reductions for the same serial and date: the first row, of the lowest idReducao,
    // is used, as the report uses it.
    result.reductionsOfDay = static_cast<int>(reduction.recordCount());
    result.idReducao = reductionId(reduction);
    result.cooInicial = reduction.asInteger("cooInicial");
    result.cooFinal = reduction.asInteger("cooFinal");

    db::Query& items = openItems(db, state);
    for (int k = 0; k < kPairCount; ++k) state.salesTotal(k) = Currency();
    MissingCouponScan itemScan(window, missingCouponFlag, kItemScanPrefix, result.itemScanMessages,
                               &items);
    BothModes totals;
    walkItems(items, state, result.iatMode, itemScan, totals);

    showPairs(window, result, reduction);
    showOtherMode(window, result, totals);

    runCouponScan(window, db.couponQuery, numFabricacao, result.cooInicial, result.cooFinal,
                  missingCouponFlag, result.couponScanMessages);
    window.focusDate();
    result.complete = true;
    return result;
}

}  // namespace conferez
