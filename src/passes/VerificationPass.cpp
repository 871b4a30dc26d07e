#include "passes/VerificationPass.h"

#include <array>
#include <cstdio>
#include <string>

#include "passes/MissingCoupons.h"
#include "arithmetic/Variant.h"
#include "arithmetic/uCalculo.h"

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

// One row per item of the printer's fiscal coupons in the COO range. The item gross is
// qtde * valUn + valAcrecimo (null when any of them is). Every item of a movement that is not
// "E" counts as cancelled, as does an item marked "S"; only items marked "N" of "E" movements
// count towards discounts, increases and net sale. A null amount counts as 0.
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
    " WHERE m.tpNota = 'CF' AND m.numFabricacao = :numFabricacao AND m.stMov <> 'M'"
    " AND m.numNF BETWEEN :cooInicial AND :cooFinal"
    " ORDER BY m.CCF";

// The five pairs, in the order in which every step treats them.
struct Pair {
    const char* ecfColumn;
    Control ecfEdit;
    Currency PassState::*salesTotal;
    const char* salesColumn;
    Control salesEdit;
    Control differenceLabel;
};

constexpr std::array<Pair, 5> kPairs{{
    {"vendaBruta", Control::edtVBECF, &PassState::TotalBruto, "TotalBruto", Control::edtVB,
     Control::lVB},
    {"cancelamentos", Control::edtCanECF, &PassState::TotalCancelamento, "TotalCancelamento",
     Control::edtCan, Control::lCanc},
    {"descontos", Control::edtDescECF, &PassState::TotalDesconto, "TotalDesconto", Control::edtDesc,
     Control::lDesc},
    {"acrescimos", Control::edtAcresECF, &PassState::TotalAcrescimo, "TotalAcrescimo",
     Control::edtAcres, Control::lAcres},
    {"VendaLiquida", Control::edtLiquidoECF, &PassState::TotalLiquido, "TotalLiquido",
     Control::edtLiquido, Control::lLiquido},
}};

std::string dateParameter(const CalendarDate& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", date.year, date.month, date.day);
    return text;
}

// Decided on the texts the two edits show now, as the operator sees them; only when they differ
// does the amount say which of the two is the larger.
void applyColourRule(WindowPort& window, db::Query& ZQuery2, const PassState& state,
                     const Pair& pair) {
    if (window.text(pair.ecfEdit) == window.text(pair.salesEdit)) {
        window.setTextColor(pair.salesEdit, kGreen);
    } else if (ZQuery2.asCurrency(pair.ecfColumn) < state.*pair.salesTotal) {
        window.setTextColor(pair.salesEdit, kYellow);
    } else {
        window.setTextColor(pair.salesEdit, kRed);
    }
}

void showNoReduction(WindowPort& window, db::Query& ZQuery2, PassState& state) {
    // What is held must be what is shown: a correction after this pass works from these totals.
    for (const Pair& pair : kPairs) {
        state.*pair.salesTotal = Currency();
    }
    const std::string zero = Currency().text();
    for (const Pair& pair : kPairs) {
        window.setText(pair.ecfEdit, zero);
    }
    for (const Pair& pair : kPairs) {
        window.setText(pair.salesEdit, zero);
    }
    for (const Pair& pair : kPairs) {
        window.setText(pair.differenceLabel, zero);
    }
    for (const Pair& pair : kPairs) {
        applyColourRule(window, ZQuery2, state, pair);
    }
    window.focusDate();
}

// Adds every item amount, each brought to two decimals on its own, to the sales totals.
void walkItems(db::Query& ZQuery1, PassState& state, bool rounding, MissingCouponScan& itemScan) {
    std::array<int, kPairs.size()> amountColumn;
    for (std::size_t k = 0; k < kPairs.size(); ++k) {
        amountColumn[k] = ZQuery1.fieldIndex(kPairs[k].salesColumn);
    }
    const int ccfColumn = ZQuery1.fieldIndex("CCF");

    for (; !ZQuery1.eof(); ZQuery1.next()) {
        for (std::size_t k = 0; k < kPairs.size(); ++k) {
            const double amount = ZQuery1.asFloat(amountColumn[k]);
            const Variant reduced =
                rounding ? TCalculo::Arredondamento(-2, amount) : TCalculo::Truncamento(-2, amount);
            Currency& total = state.*kPairs[k].salesTotal;
            total = toCurrency(mixedSum(Variant(total), reduced));
        }
        itemScan.check(ZQuery1.asInteger(ccfColumn), kItemScanPrefix);
    }
}

}  // namespace

const char* itemQueryText() {
    return kItemQuery;
}

void runVerificationPass(WindowPort& window, DatabaseObjects& db, PassState& state) {
    state.lastPassComplete = false;
    state.cooInicial = 0;
    state.cooFinal = 0;
    const bool missingCouponFlag = window.missingCouponsChecked();

    db.ZConnection1.close();
    const std::string dataBase = window.text(Control::edtDBDestino);
    db.ZConnection1.setHostName(window.text(Control::edtHostNameDestino));
    db.ZConnection1.setDatabase(dataBase);
    db.ZConnection1.setCatalog(dataBase);
    db.ZConnection1.setPassword(window.text(Control::edtSenhaDestino));
    db.ZConnection1.setUser(window.text(Control::edtUsuarioDestino));
    db.ZConnection1.open();

    // Taken as typed, blanks included: a serial number is compared literally.
    const std::string numFabricacao = window.text(Control::edtNumero);
    state.lastSerial = numFabricacao;

    db::Query& ZQuery2 = db.ZQuery2;
    ZQuery2.setSQL(kReductionQuery);
    ZQuery2.setParam("numFabricacao", Variant(numFabricacao));
    ZQuery2.setParam("dtMovimento", Variant(dateParameter(window.date())));
    ZQuery2.open();
    if (ZQuery2.recordCount() == 0) {
        showNoReduction(window, ZQuery2, state);
        return;
    }

    // Several reductions for the same serial and date: the first row the server gives is used.
    state.cooInicial = ZQuery2.asInteger("cooInicial");
    state.cooFinal = ZQuery2.asInteger("cooFinal");

    db::Query& ZQuery1 = db.ZQuery1;
    ZQuery1.setSQL(kItemQuery);
    ZQuery1.setForwardOnly(true);  // streamed: the walk reads each row once
    ZQuery1.setParam("numFabricacao", Variant(numFabricacao));
    ZQuery1.setParam("cooInicial", Variant(state.cooInicial));
    ZQuery1.setParam("cooFinal", Variant(state.cooFinal));
    ZQuery1.open();

    for (const Pair& pair : kPairs) {
        state.*pair.salesTotal = Currency();
    }
    MissingCouponScan itemScan(window, missingCouponFlag, &ZQuery1);
    itemScan.start();
    walkItems(ZQuery1, state, window.iatIndex() == 0, itemScan);

    for (const Pair& pair : kPairs) {
        window.setText(pair.ecfEdit, ZQuery2.asCurrency(pair.ecfColumn).text());
    }
    for (const Pair& pair : kPairs) {
        window.setText(pair.salesEdit, (state.*pair.salesTotal).text());
    }
    for (const Pair& pair : kPairs) {
        applyColourRule(window, ZQuery2, state, pair);
    }
    for (const Pair& pair : kPairs) {
        const Currency difference = ZQuery2.asCurrency(pair.ecfColumn) - state.*pair.salesTotal;
        window.setText(pair.differenceLabel, difference.text());
    }

    runCouponScan(window, db.ZQuery3, numFabricacao, state.cooInicial, state.cooFinal,
                  missingCouponFlag);
    window.focusDate();
    state.lastPassComplete = true;
}

}  // namespace conferez
