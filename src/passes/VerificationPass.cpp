#include "passes/VerificationPass.h"

#include <string>

#include "arithmetic/Variant.h"
#include "passes/ItemAmounts.h"
#include "passes/MissingCoupons.h"
#include "passes/MovementFilter.h"
#include "passes/ReductionColumns.h"
#include "passes/Reductions.h"

namespace conferez {

namespace {

// The reduction of the printer for the date, with its five totals and the COO range of the
// coupons it closes.
constexpr const char* kReductionQuery =
    "SELECT" CONFEREZ_REDUCTION_COLUMNS
    " FROM reducoes r"
    " WHERE r.numFabricacao = :numFabricacao AND r.dtMovimento = :dtMovimento";

// One row per item of the reduction's movements, with its five amounts.
constexpr const char* kItemQuery =
    "SELECT i.idMovimentacao, m.CCF, i.idItem, i.qtde, i.valUn," CONFEREZ_ITEM_AMOUNTS
    " FROM itens i INNER JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao"
    " WHERE" CONFEREZ_MOVEMENT_FILTER "ORDER BY m.CCF";

// Decided on the texts the two edits show now, as the operator sees them; only when they differ
// does the amount say which of the two is the larger.
Colour applyColourRule(WindowPort& window, db::Query& ZQuery2, const PassState& state, int k) {
    const PairInfo& pair = kPairs[k];
    Colour colour = Colour::Red;
    if (window.text(pair.ecfEdit) == window.text(pair.salesEdit)) {
        colour = Colour::Green;
    } else if (ZQuery2.asCurrency(pair.ecfColumn) < state.salesTotal(k)) {
        colour = Colour::Yellow;
    }
    window.setTextColor(pair.salesEdit, rgb(colour));
    return colour;
}

// The other IAT mode's difference as the hint of each difference label: "Truncamento: 0,01".
void showOtherMode(WindowPort& window, VerificationResult& result, const BothModes& totals) {
    const int other = result.otherIatIndex();
    result.otherModeAvailable = !totals.failed(other);
    for (int k = 0; k < kPairCount; ++k) {
        PairResult& pair = result.otherMode[k];
        pair.ecf = result.pairs[k].ecf;
        pair.sales = totals.mode(other)[k];
        pair.difference = pair.ecf - pair.sales;
        pair.colour = pair.ecf == pair.sales  ? Colour::Green
                      : pair.ecf < pair.sales ? Colour::Yellow
                                              : Colour::Red;
        window.setHint(kPairs[k].differenceLabel,
                       result.otherModeAvailable
                           ? std::string(iatCaption(other)) + ": " + pair.difference.text()
                           : std::string());
    }
}

void showNoReduction(WindowPort& window, db::Query& ZQuery2, PassState& state) {
    // What is held must be what is shown: a correction after this pass works from these totals.
    for (int k = 0; k < kPairCount; ++k) state.salesTotal(k) = Currency();
    const std::string zero = Currency().text();
    for (const PairInfo& pair : kPairs) window.setText(pair.ecfEdit, zero);
    for (const PairInfo& pair : kPairs) window.setText(pair.salesEdit, zero);
    for (const PairInfo& pair : kPairs) window.setText(pair.differenceLabel, zero);
    for (const PairInfo& pair : kPairs) window.setHint(pair.differenceLabel, std::string());
    for (int k = 0; k < kPairCount; ++k) {
        state.verification.pairs[k] = {};
        state.verification.pairs[k].colour = applyColourRule(window, ZQuery2, state, k);
    }
    window.focusDate();
}

// Adds every item amount, each brought to two decimals on its own, to the sales totals, and to
// the totals of the other IAT mode. The sales totals hold the sums so far at every row.
void walkItems(db::Query& ZQuery1, PassState& state, int iatIndex, MissingCouponScan& itemScan,
               BothModes& totals) {
    const auto amountColumns = itemAmountColumns(ZQuery1);
    const int ccfColumn = ZQuery1.fieldIndex("CCF");
    for (; !ZQuery1.eof(); ZQuery1.next()) {
        addItemAmounts(ZQuery1, amountColumns, iatIndex, totals);
        for (int k = 0; k < kPairCount; ++k) state.salesTotal(k) = totals.mode(iatIndex)[k];
        itemScan.check(ZQuery1.asInteger(ccfColumn));
    }
}

}  // namespace

const char* itemQueryText() {
    return kItemQuery;
}

const VerificationResult& runVerificationPass(WindowPort& window, DatabaseObjects& db,
                                              PassState& state) {
    VerificationResult& result = state.verification;
    result = {};
    state.cooInicial = 0;
    state.cooFinal = 0;
    const bool missingCouponFlag = window.missingCouponsChecked();

    connectFromWindow(window, db.ZConnection1);

    // Taken as typed, blanks included: a serial number is compared literally.
    const std::string numFabricacao = window.text(Control::edtNumero);
    result.serial = numFabricacao;
    result.date = window.date();
    result.iatIndex = window.iatIndex();
    result.host = db.ZConnection1.hostName();
    result.database = db.ZConnection1.database();
    result.user = db.ZConnection1.user();

    db::Query& ZQuery2 = db.ZQuery2;
    ZQuery2.setSQL(kReductionQuery);
    ZQuery2.setParam("numFabricacao", Variant(numFabricacao));
    ZQuery2.setParam("dtMovimento", Variant(dateParameter(result.date)));
    ZQuery2.open();
    if (ZQuery2.recordCount() == 0) {
        showNoReduction(window, ZQuery2, state);
        result.complete = true;
        return result;
    }
    result.reductionFound = true;

    // Several reductions for the same serial and date: the first row the server gives is used.
    state.cooInicial = ZQuery2.asInteger("cooInicial");
    state.cooFinal = ZQuery2.asInteger("cooFinal");
    result.cooInicial = state.cooInicial;
    result.cooFinal = state.cooFinal;

    db::Query& ZQuery1 = db.ZQuery1;
    ZQuery1.setSQL(kItemQuery);
    ZQuery1.setForwardOnly(true);  // streamed: the walk reads each row once
    ZQuery1.setParam("numFabricacao", Variant(numFabricacao));
    ZQuery1.setParam("cooInicial", Variant(state.cooInicial));
    ZQuery1.setParam("cooFinal", Variant(state.cooFinal));
    ZQuery1.open();

    for (int k = 0; k < kPairCount; ++k) state.salesTotal(k) = Currency();
    MissingCouponScan itemScan(window, missingCouponFlag, kItemScanPrefix, result.itemScanMessages,
                               &ZQuery1);
    BothModes totals;
    walkItems(ZQuery1, state, result.iatIndex, itemScan, totals);

    for (int k = 0; k < kPairCount; ++k) {
        PairResult& pair = result.pairs[k];
        pair.ecf = ZQuery2.asCurrency(kPairs[k].ecfColumn);
        pair.sales = state.salesTotal(k);
        window.setText(kPairs[k].ecfEdit, pair.ecf.text());
    }
    for (int k = 0; k < kPairCount; ++k)
        window.setText(kPairs[k].salesEdit, result.pairs[k].sales.text());
    for (int k = 0; k < kPairCount; ++k)
        result.pairs[k].colour = applyColourRule(window, ZQuery2, state, k);
    for (int k = 0; k < kPairCount; ++k) {
        PairResult& pair = result.pairs[k];
        pair.difference = ZQuery2.asCurrency(kPairs[k].ecfColumn) - pair.sales;
        window.setText(kPairs[k].differenceLabel, pair.difference.text());
    }
    showOtherMode(window, result, totals);

    runCouponScan(window, db.ZQuery3, numFabricacao, state.cooInicial, state.cooFinal,
                  missingCouponFlag, result.couponScanMessages);
    window.focusDate();
    result.complete = true;
    return result;
}

}  // namespace conferez
