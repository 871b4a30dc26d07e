#include "passes/CorrectionPass.h"

#include <array>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "arithmetic/Variant.h"
#include "passes/MovementFilter.h"
#include "passes/VerificationPass.h"

namespace conferez {
namespace {

// Reads only `itens`, so that a changed row can be stored back; the movement conditions are those
// of the verification pass's item query, so both see the same items. Ordered by quantity alone:
// rows of equal quantity come as the server delivers them.
constexpr const char* kCorrectionItemQuery =
    "SELECT idMovimentacao, idItem, idProduto, qtde, valUn, valAcrecimo, valDesconto, subTotal, "
    "cancelado FROM itens WHERE idMovimentacao IN (SELECT m.idMovimentacao FROM movimentacao m "
    "WHERE" CONFEREZ_MOVEMENT_FILTER ") ORDER BY qtde";

constexpr const char* kMovementStatusLookup =
    "SELECT stMov FROM movimentacao WHERE idMovimentacao = :idMovimentacao";

// The four pairs that are corrected, in the order every step treats them; the gross sale is
// neither compared nor corrected.
constexpr std::array<PairIndex, 4> kCorrected{kCancellations, kDiscounts, kIncreases, kNetSale};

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
        if (!state_.verification.complete && !db_.ZQuery2.eof())
            throw std::runtime_error(kUnfinishedVerification);

        if (allEqual()) {
            result_.dataOk = true;
            window_.showMessage("Dados Ok");
            return;
        }

        openStatements();
        for (PairIndex k : kCorrected) pending_[k] = ecfTotal(k) != salesTotal(k);
        walk();
    }

  private:
    Currency ecfTotal(int k) { return db_.ZQuery2.asCurrency(kPairs[k].ecfColumn); }
    Currency salesTotal(int k) const { return state_.salesTotal(k); }

    bool allEqual() {
        for (PairIndex k : kCorrected) {
            if (ecfTotal(k) != salesTotal(k))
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
        items.setParam("numFabricacao", Variant(state_.verification.serial));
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

    void apply(int k) {
        db::Query& items = db_.ZQuery1;
        const char* column = kPairs[k].itemColumn;
        const Currency difference = ecfTotal(k) - salesTotal(k);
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
        pending_[k] = false;
        result_.changes.push_back(change);
        if (options_.onCorrection)
            options_.onCorrection(change);
    }

    WindowPort& window_;
    DatabaseObjects& db_;
    PassState& state_;
    const CorrectionOptions& options_;
    CorrectionResult& result_;
    std::array<bool, kPairCount> pending_{};  // kGrossSale never is
};

}  // namespace

const char* correctionItemQueryText() {
    return kCorrectionItemQuery;
}

const char* movementStatusLookupText() {
    return kMovementStatusLookup;
}

CorrectionResult runCorrection(WindowPort& window, DatabaseObjects& db, PassState& state,
                               const CorrectionOptions& options) {
    CorrectionResult result;
    try {
        CorrectionWalk(window, db, state, options, result).run();
    } catch (...) {
        result.error = std::current_exception();
    }
    // Always verify again, so that the window shows what the database now holds. When this
    // closing pass fails, its error is the one that goes on.
    try {
        runVerificationPass(window, db, state);
    } catch (...) {
        result.error = std::current_exception();
    }
    result.closing = state.verification;
    return result;
}

void runCorrectionPass(WindowPort& window, DatabaseObjects& db, PassState& state,
                       const CorrectionOptions& options) {
    const CorrectionResult result = runCorrection(window, db, state, options);
    if (result.error)
        std::rethrow_exception(result.error);
}

}  // namespace conferez
