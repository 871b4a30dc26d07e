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

// The items of the reduction's movements, joined to their movement on the conditions of the
// verification pass's item query, so that both see the same items and the server starts from the
// movements. For each correction the server says whether the row counts in that total with a
// term that is not null, by the comparisons that query makes: a row that does not could never
// move the total. Only columns of `itens` are stored back. Ordered by quantity alone: rows of
// equal quantity come as the server delivers them.
constexpr const char* kCorrectionItemQuery =
    "SELECT i.idMovimentacao, i.idItem, i.idProduto, i.qtde, i.valUn, i.valAcrecimo,"
    " i.valDesconto, i.subTotal, i.cancelado,"
    " CASE WHEN (m.stMov <> 'E' OR i.cancelado = 'S') AND i.qtde IS NOT NULL"
    " AND i.valUn IS NOT NULL AND i.valAcrecimo IS NOT NULL THEN 1 ELSE 0 END"
    " AS contaCancelamento,"
    " CASE WHEN m.stMov = 'E' AND i.cancelado = 'N' AND i.valDesconto > 0 THEN 1 ELSE 0 END"
    " AS contaDesconto,"
    " CASE WHEN m.stMov = 'E' AND i.cancelado = 'N' AND i.valAcrecimo > 0 THEN 1 ELSE 0 END"
    " AS contaAcrescimo,"
    " CASE WHEN m.stMov = 'E' AND i.cancelado = 'N' AND i.qtde IS NOT NULL"
    " AND i.valUn IS NOT NULL AND i.valAcrecimo IS NOT NULL AND i.valDesconto IS NOT NULL"
    " THEN 1 ELSE 0 END AS contaLiquido"
    " FROM itens i INNER JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao"
    " WHERE" CONFEREZ_MOVEMENT_FILTER "ORDER BY i.qtde";

// The columns of `itens` the query reads, in its order: the row a store names.
constexpr std::array<const char*, 9> kItemColumns{"idMovimentacao", "idItem",   "idProduto",
                                                  "qtde",           "valUn",    "valAcrecimo",
                                                  "valDesconto",    "subTotal", "cancelado"};

// The column saying whether a row qualifies for each corrected pair (kPairs order).
constexpr std::array<const char*, kPairCount> kQualifies{
    nullptr, "contaCancelamento", "contaDesconto", "contaAcrescimo", "contaLiquido"};

// The four pairs that are corrected, in the order every step treats them; the gross sale is
// neither compared nor corrected.
constexpr std::array<PairIndex, 4> kCorrected{kCancellations, kDiscounts, kIncreases, kNetSale};

// A null quantity counts as below 1.
bool belowOne(const Variant& v) {
    return v.isNull() || toDouble(v) < 1.0;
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
        if (!state_.verification.complete && !db_.reductionQuery.eof())
            throw std::runtime_error(kUnfinishedVerification);

        // The differences belong to what the last verification read: from another printer, day,
        // IAT mode or database they would land in rows the operator never saw verified.
        if (screenChanged())
            throw std::runtime_error(kScreenChanged);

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
    Currency ecfTotal(int k) { return db_.reductionQuery.asCurrency(kPairs[k].ecfColumn); }
    Currency salesTotal(int k) const { return state_.salesTotal(k); }

    bool screenChanged() {
        const VerificationResult& last = state_.verification;
        const db::Connection& connection = db_.connection;
        const FormInputs screen = window_.inputs();
        return screen.serial != last.serial || screen.date != last.date ||
               screen.iatIndex != last.iatIndex || screen.connection.hostName != last.host ||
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

    void openStatements() {
        db::Query& items = db_.itemQuery;
        // Rows are stored while the walk stands on a row: the result must be held by the client,
        // whatever an earlier pass chose for this object.
        items.setForwardOnly(false);
        items.setSQL(kCorrectionItemQuery);
        // The serial number that the totals were verified for, which the screen still shows.
        items.setParam("numFabricacao", Variant(state_.verification.serial));
        items.setParam("cooInicial", Variant(state_.cooInicial));
        items.setParam("cooFinal", Variant(state_.cooFinal));
        items.open();
        for (PairIndex k : kCorrected) qualifies_[k] = items.fieldIndex(kQualifies[k]);
    }

    bool anyPending() const {
        for (bool p : pending_) {
            if (p)
                return true;
        }
        return false;
    }

    void walk() {
        db::Query& items = db_.itemQuery;
        items.first();
        while (!items.eof()) {
            if (belowOne(items.value("qtde"))) {
                items.next();
                continue;
            }
            for (PairIndex k : kCorrected) {
                if (pending_[k] && items.asInteger(qualifies_[k]) == 1)
                    apply(k);
            }
            if (!anyPending())
                return;
            items.next();
        }
    }

    void apply(int k) {
        db::Query& items = db_.itemQuery;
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
        if (!options_.dryRun)
            store(change);
        pending_[k] = false;
        result_.changes.push_back(change);
        if (options_.onCorrection)
            options_.onCorrection(change);
    }

    void store(const ItemCorrection& change) {
        db::Query& items = db_.itemQuery;
        ItemStore attempt{change, {}};
        if (options_.beforeStore || options_.afterStore) {
            for (const char* c : kItemColumns) attempt.row.emplace_back(c, items.value(c));
        }
        if (options_.beforeStore)
            options_.beforeStore(attempt);
        try {
            items.edit();
            items.setCurrency(change.column, change.newValue);
            items.post();  // raises when nothing was written; then nothing counts as stored
        } catch (...) {
            if (options_.afterStore)
                options_.afterStore(attempt, std::current_exception());
            throw;
        }
        if (options_.afterStore)
            options_.afterStore(attempt, nullptr);
    }

    WindowPort& window_;
    DatabaseObjects& db_;
    PassState& state_;
    const CorrectionOptions& options_;
    CorrectionResult& result_;
    std::array<bool, kPairCount> pending_{};  // kGrossSale never is
    std::array<int, kPairCount> qualifies_{};
};

}  // namespace

const char* correctionItemQueryText() {
    return kCorrectionItemQuery;
}

std::vector<std::string> correctionItemColumns() {
    return {kItemColumns.begin(), kItemColumns.end()};
}

CorrectionResult runCorrection(WindowPort& window, DatabaseObjects& db, PassState& state,
                               const CorrectionOptions& options) {
    CorrectionResult result;
    try {
        CorrectionWalk(window, db, state, options, result).run();
    } catch (...) {
        result.error = std::current_exception();
    }
    runClosingVerification(window, db, state, result.closing, result.error);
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
