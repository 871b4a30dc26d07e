#include "passes/CorrectionPass.h"

#include <array>
#include <cstdio>
#include <exception>

#include "arithmetic/Variant.h"
#include "passes/VerificationPass.h"

namespace conferez {
namespace {

// Reads only `itens`, so that a changed row can be stored back; the movement conditions are those
// of the verification pass's item query, so both see the same items. Ordered by quantity alone:
// rows of equal quantity come as the server delivers them.
constexpr const char* kCorrectionItemQuery =
    "SELECT idMovimentacao, idItem, idProduto, qtde, valUn, valAcrecimo, valDesconto, subTotal, "
    "cancelado FROM itens WHERE idMovimentacao IN (SELECT idMovimentacao FROM movimentacao "
    "WHERE tpNota = 'CF' AND numFabricacao = :numFabricacao AND stMov <> 'M' "
    "AND numNF BETWEEN :cooInicial AND :cooFinal) ORDER BY qtde";

constexpr const char* kMovementStatusLookup =
    "SELECT stMov FROM movimentacao WHERE idMovimentacao = :idMovimentacao";

enum CorrectionIndex { kCancellations, kDiscounts, kIncreases, kNetSale, kCorrectionCount };

struct Correction {
    const char* ecfColumn;  // of the reduction result in ZQuery2
    Currency PassState::*salesTotal;
    const char* itemColumn;  // the column of `itens` that takes the difference
};

constexpr std::array<Correction, kCorrectionCount> kCorrections{{
    {"cancelamentos", &PassState::TotalCancelamento, "valUn"},
    {"descontos", &PassState::TotalDesconto, "valDesconto"},
    {"acrescimos", &PassState::TotalAcrescimo, "valAcrecimo"},
    {"VendaLiquida", &PassState::TotalLiquido, "valUn"},
}};

// A null quantity counts as below 1.
bool belowOne(const Variant& v) {
    return v.isNull() || toDouble(v) < 1.0;
}

// A null amount is not above zero.
bool aboveZero(const Variant& v) {
    return !v.isNull() && toDouble(v) > 0.0;
}

std::string reportText(const Variant& v) {
    switch (v.kind()) {
        case Variant::Kind::Null:
            return {};
        case Variant::Kind::Integer:
            return std::to_string(v.integer());
        case Variant::Kind::Double: {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.17g", v.dbl());
            return buf;
        }
        case Variant::Kind::Currency:
            return v.currency().text();
        case Variant::Kind::Text:
            return v.text();
    }
    return {};
}

class CorrectionWalk {
  public:
    CorrectionWalk(WindowPort& window, DatabaseObjects& db, PassState& state,
                   const CorrectionOptions& options)
        : window_(window), db_(db), state_(state), options_(options) {}

    void run() {
        // Read first, so that with no reduction result open (no verification since start-up, or
        // the last one stopped before its reduction query) the data layer's own error stops the
        // pass before anything else is looked at.
        (void)ecfTotal(kCancellations);

        // A verification pass that found its reduction but stopped before its end left partial
        // sums: differences computed from them would be written into rows the operator never saw
        // verified. A pass that found no reduction is complete and leaves zero totals.
        if (!state_.lastPassComplete && !db_.ZQuery2.eof()) {
            throw CorrectionRefused(kUnfinishedVerification);
        }

        if (allEqual()) {
            window_.showMessage("Dados Ok");
            return;
        }

        openStatements();
        for (int i = 0; i < kCorrectionCount; ++i) {
            pending_[i] = ecfTotal(i) != salesTotal(i);
        }
        walk();
    }

  private:
    Currency ecfTotal(int i) { return db_.ZQuery2.asCurrency(kCorrections[i].ecfColumn); }
    Currency salesTotal(int i) const { return state_.*kCorrections[i].salesTotal; }

    bool allEqual() {
        for (int i = 0; i < kCorrectionCount; ++i) {
            if (ecfTotal(i) != salesTotal(i))
                return false;
        }
        return true;
    }

    void openStatements() {
        db::Query& items = db_.ZQuery1;
        // Rows are stored and the lookup re-run while the walk stands on a row: both results must
        // be held by the client, whatever an earlier pass chose for these objects.
        items.setForwardOnly(false);
        items.setSQL(kCorrectionItemQuery);
        // The serial number that the totals were verified for, not whatever the serial edit holds
        // now: another printer's items must never take this printer's differences.
        items.setParam("numFabricacao", Variant(state_.lastSerial));
        items.setParam("cooInicial", Variant(state_.cooInicial));
        items.setParam("cooFinal", Variant(state_.cooFinal));
        items.open();

        db::Query& lookup = db_.ZQuery3;
        lookup.setForwardOnly(false);
        lookup.setSQL(kMovementStatusLookup);
        lookup.open();  // the parameter is still null: no row, an empty status
    }

    bool anyPending() const {
        for (bool p : pending_) {
            if (p)
                return true;
        }
        return false;
    }

    void walk() {
        db::Query& items = db_.ZQuery1;
        db::Query& lookup = db_.ZQuery3;
        items.first();
        while (!items.eof()) {
            if (belowOne(items.value("qtde"))) {
                items.next();
                continue;
            }
            const std::string cancelado = items.asString("cancelado");
            // Only rows marked "N" move the lookup; any other row is judged by the status of the
            // last row that did.
            const auto rerunLookup = [&] {
                if (cancelado == "N") {
                    lookup.setParam("idMovimentacao", items.value("idMovimentacao"));
                    lookup.refresh();
                }
            };
            const auto status = [&] { return lookup.asString("stMov"); };

            if (pending_[kCancellations]) {
                rerunLookup();
                if (cancelado == "S" || status() != "E")
                    apply(kCancellations);
            }
            if (pending_[kDiscounts]) {
                rerunLookup();
                if (aboveZero(items.value("valDesconto")) && cancelado == "N" && status() == "E") {
                    apply(kDiscounts);
                }
            }
            if (pending_[kIncreases]) {
                rerunLookup();
                if (aboveZero(items.value("valAcrecimo")) && cancelado == "N" && status() == "E") {
                    apply(kIncreases);
                }
            }
            if (pending_[kNetSale]) {
                rerunLookup();
                if (cancelado == "N" && status() == "E")
                    apply(kNetSale);
            }
            if (!anyPending())
                return;
            items.next();
        }
    }

    void apply(int i) {
        db::Query& items = db_.ZQuery1;
        const char* column = kCorrections[i].itemColumn;
        const Currency difference = ecfTotal(i) - salesTotal(i);
        const Variant current = items.value(column);
        // A null current value has no sum: the conversion raises and stops the pass.
        const Currency newValue = toCurrency(mixedSum(current, Variant(difference)));
        if (!newValue.isPositive())
            return;

        ItemCorrection change{reportText(items.value("idItem")),
                              reportText(items.value("idMovimentacao")), column,
                              toCurrency(current), newValue};
        if (!options_.dryRun) {
            items.edit();
            items.setCurrency(column, newValue);
            items.post();  // raises when nothing was written; then nothing counts as stored
        }
        pending_[i] = false;
        if (options_.onCorrection)
            options_.onCorrection(change);
    }

    WindowPort& window_;
    DatabaseObjects& db_;
    PassState& state_;
    const CorrectionOptions& options_;
    std::array<bool, kCorrectionCount> pending_{};
};

}  // namespace

const char* correctionItemQueryText() {
    return kCorrectionItemQuery;
}

const char* movementStatusLookupText() {
    return kMovementStatusLookup;
}

void runCorrectionPass(WindowPort& window, DatabaseObjects& db, PassState& state,
                       const CorrectionOptions& options) {
    std::exception_ptr stopped;
    try {
        CorrectionWalk(window, db, state, options).run();
    } catch (...) {
        stopped = std::current_exception();
    }
    // Always verify again, so that the window shows what the database now holds. When this
    // closing pass fails, its error is the one that goes on.
    runVerificationPass(window, db, state);
    if (stopped)
        std::rethrow_exception(stopped);
}

}  // namespace conferez
