#include "passes/VerificationPass.h"

#include <string>

#include "arithmetic/Variant.h"
#include "arithmetic/uCalculo.h"
#include "passes/MissingCoupons.h"
#include "passes/MovementFilter.h"
#include "passes/Reductions.h"

namespace conferez {

namespace {

// The reduction of the printer for the date, with its five totals and the COO range of the
// coupons it closes. The previous reduction is the printer's (idEcf) one with the largest CRZ
// below this one's. A totalizer letter without rows gives a null sum, except in VendaLiquida,
// which counts it as 0 and is null only when gt or gtInicial is.
constexpr const char* kReductionQuery =
    "SELECT"
    " COALESCE((SELECT p.COO FROM reducoes p"
    " WHERE p.idEcf = r.idEcf AND p.CRZ < r.CRZ"
    " ORDER BY p.CRZ DESC LIMIT 1) + 1, 0) AS cooInicial,"
    " r.COO - 1 AS cooFinal,"
    " r.gt - r.gtInicial AS vendaBruta,"
    " r.gt - r.gtInicial"
    " - COALESCE((SELECT SUM(t.valor) FROM totalizadores t"
    " WHERE t.idReducao = r.idReducao AND LEFT(t.codTotalizador, 1) = 'C'), 0)"
    " - COALESCE((SELECT SUM(t.valor) FROM totalizadores t"
    " WHERE t.idReducao = r.idReducao AND LEFT(t.codTotalizador, 1) = 'D'), 0) AS VendaLiquida,"
    " (SELECT SUM(t.valor) FROM totalizadores t"
    " WHERE t.idReducao = r.idReducao AND LEFT(t.codTotalizador, 1) = 'C') AS cancelamentos,"
    " (SELECT SUM(t.valor) FROM totalizadores t"
    " WHERE t.idReducao = r.idReducao AND LEFT(t.codTotalizador, 1) = 'A') AS acrescimos,"
    " (SELECT SUM(t.valor) FROM totalizadores t"
    " WHERE t.idReducao = r.idReducao AND LEFT(t.codTotalizador, 1) = 'D') AS descontos"
    " FROM reducoes r"
    " WHERE r.numFabricacao = :numFabricacao AND r.dtMovimento = :dtMovimento";

// One row per item of the reduction's movements. The item gross is qtde * valUn + valAcrecimo
// (null when any of them is). Every item of a movement that is not "E" counts as cancelled, as
// does an item marked "S"; only items marked "N" of "E" movements count towards discounts,
// increases and net sale. A null amount counts as 0.
constexpr const char* kItemQuery =
    "SELECT i.idMovimentacao, m.CCF, i.idItem, i.qtde, i.valUn,"
    " COALESCE(i.qtde * i.valUn + i.valAcrecimo, 0) AS TotalBruto,"
    " COALESCE(CASE WHEN m.stMov <> 'E' THEN i.qtde * i.valUn + i.valAcrecimo"
    " WHEN i.cancelado = 'S' THEN i.qtde * i.valUn + i.valAcrecimo"
    " ELSE 0 END, 0) AS TotalCancelamento,"
    " COALESCE(CASE WHEN m.stMov = 'E' AND i.cancelado = 'N' THEN i.valDesconto"
    " ELSE 0 END, 0) AS TotalDesconto,"
    " COALESCE(CASE WHEN m.stMov = 'E' AND i.cancelado = 'N' THEN i.valAcrecimo"
    " ELSE 0 END, 0) AS TotalAcrescimo,"
    " COALESCE(CASE WHEN m.stMov = 'E' AND i.cancelado = 'N'"
    " THEN i.qtde * i.valUn + i.valAcrecimo - i.valDesconto"
    " ELSE 0 END, 0) AS TotalLiquido"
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

void showNoReduction(WindowPort& window, db::Query& ZQuery2, PassState& state) {
    // What is held must be what is shown: a correction after this pass works from these totals.
    for (int k = 0; k < kPairCount; ++k) state.salesTotal(k) = Currency();
    const std::string zero = Currency().text();
    for (const PairInfo& pair : kPairs) window.setText(pair.ecfEdit, zero);
    for (const PairInfo& pair : kPairs) window.setText(pair.salesEdit, zero);
    for (const PairInfo& pair : kPairs) window.setText(pair.differenceLabel, zero);
    for (int k = 0; k < kPairCount; ++k) {
        state.verification.pairs[k] = {};
        state.verification.pairs[k].colour = applyColourRule(window, ZQuery2, state, k);
    }
    window.focusDate();
}

// Adds every item amount, each brought to two decimals on its own, to the sales totals.
void walkItems(db::Query& ZQuery1, PassState& state, bool rounding, MissingCouponScan& itemScan) {
    std::array<int, kPairCount> amountColumn;
    for (int k = 0; k < kPairCount; ++k)
        amountColumn[k] = ZQuery1.fieldIndex(kPairs[k].salesColumn);
    const int ccfColumn = ZQuery1.fieldIndex("CCF");

    for (; !ZQuery1.eof(); ZQuery1.next()) {
        for (int k = 0; k < kPairCount; ++k) {
            const double amount = ZQuery1.asFloat(amountColumn[k]);
            const Variant reduced =
                rounding ? TCalculo::Arredondamento(-2, amount) : TCalculo::Truncamento(-2, amount);
            Currency& total = state.salesTotal(k);
            total = toCurrency(mixedSum(Variant(total), reduced));
        }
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
    walkItems(ZQuery1, state, result.iatIndex == 0, itemScan);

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

    runCouponScan(window, db.ZQuery3, numFabricacao, state.cooInicial, state.cooFinal,
                  missingCouponFlag, result.couponScanMessages);
    window.focusDate();
    result.complete = true;
    return result;
}

}  // namespace conferez
