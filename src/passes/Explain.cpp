/*
 * Runs the verification for a day and, when it found a reduction, gathers the coupons, items and
 * left-out movements that help explain its totals. The verification result drives the rest, since
 * each query is bound to the movements it holds. Coupons are read first, because the item pass
 * finds each item's coupon through a map from movement to position in the coupon list. Items then
 * add to their coupon's count and totals, and the ones with a reason to explain a difference are
 * also kept on their own.
 */
#include "passes/Explain.h"

#include <unordered_map>

#include "passes/Reductions.h"
#include "passes/Statements.h"
#include "passes/VerificationPass.h"

namespace conferez {

namespace {

// Every coupon of the reduction in CCF order; `couponOf` finds a coupon's line by its movement.
void readCoupons(db::Query& coupons, const VerificationResult& v, Explanation& out,
                 std::unordered_map<std::string, std::size_t>& couponOf) {
    coupons.setSQL(sql::couponsQuery());
    coupons.setForwardOnly(true);
    setDayMovements(coupons, v);
    coupons.open();
    for (; !coupons.eof(); coupons.next()) {
        CouponLine line;
        line.idMovimentacao = coupons.asString("idMovimentacao");
        line.ccf = coupons.asInteger("CCF");
        // Kept beside the number so that a null CCF stays distinct from a real value.
        line.ccfNull = coupons.value("CCF").isNull();
        line.coo = coupons.asInteger("numNF");
        line.stMov = coupons.asString("stMov");
        // The size before the push is the index this line is about to take, so the two steps
        // cannot be swapped. Indexes stay valid while the vector grows, where pointers would not.
        // If a movement came twice, emplace would keep the first line's index.
        couponOf.emplace(line.idMovimentacao, out.coupons.size());
        out.coupons.push_back(std::move(line));
    }
}

// Why an item can explain a difference; none for an item that cannot.
unsigned reasonsOf(const db::Query& items, const ItemLine& item) {
    unsigned reasons = 0;
    // The modes are compared only when both succeeded. An amount of 0.999, for example, gives 1.00
    // rounded and 0.99 truncated, so the item is flagged.
    if (!item.amounts.roundingFailed && !item.amounts.truncationFailed &&
        item.amounts.rounding != item.amounts.truncation)
        reasons |= kModesDiffer;
    // In SQL one null operand makes the whole amount null: with qtde 2, valUn 5.00 and a null
    // valDesconto, the net is null instead of 10.00.
    for (const char* column : {"qtde", "valUn", "valAcrecimo", "valDesconto"}) {
        if (items.value(column).isNull())
            reasons |= kNullAmount;
    }
    if (items.asInteger("canceladoNaVenda") != 0)
        reasons |= kCancelledItemInSale;
    if (items.asInteger("cupomNaoVenda") != 0)
        reasons |= kCouponNotASale;
    return reasons;
}

// Every item of the reduction, added to its coupon's count and totals in both IAT modes; the
// items that can explain a difference are kept with their reasons.
void readItems(db::Query& items, const VerificationResult& v, Explanation& out,
               const std::unordered_map<std::string, std::size_t>& couponOf) {
    items.setSQL(sql::explainedItemsQuery());
    items.setForwardOnly(true);
    setDayMovements(items, v);
    items.open();
    const auto amountColumns = itemAmountColumns(items);
    for (; !items.eof(); items.next()) {
        ItemLine item;
        item.idMovimentacao = items.asString("idMovimentacao");
        item.idItem = items.asString("idItem");
        item.stMov = items.asString("stMov");
        item.cancelado = items.asString("cancelado");
        item.qtde = items.asString("qtde");
        item.valUn = items.asString("valUn");
        item.valAcrecimo = items.asString("valAcrecimo");
        item.valDesconto = items.asString("valDesconto");
        addItemAmounts(items, amountColumns, v.iatMode, item.amounts);

        const auto found = couponOf.find(item.idMovimentacao);
        // An item whose movement has no coupon line adds to no totals, yet can still be kept below
        // for its reasons.
        if (found != couponOf.end()) {
            CouponLine& coupon = out.coupons[found->second];
            ++coupon.itemCount;
            for (IatMode mode : {IatMode::Rounding, IatMode::Truncation}) {
                for (int k = 0; k < kPairCount; ++k)
                    coupon.totals.mode(mode)[k] += item.amounts.mode(mode)[k];
            }
            item.ccf = coupon.ccf;
            item.ccfNull = coupon.ccfNull;
            item.coo = coupon.coo;
        }

        item.reasons = reasonsOf(items, item);
        // Dropping an item here leaves the coupon's totals whole, as its amounts were added above.
        if (item.reasons != 0)
            out.items.push_back(std::move(item));
    }
}

// The printer's movements in the COO range that no total counts.
void readLeftOut(db::Query& leftOut, const VerificationResult& v, Explanation& out) {
    leftOut.setSQL(sql::leftOutMovementsQuery());
    leftOut.setForwardOnly(true);
    setDayMovements(leftOut, v);
    leftOut.open();
    for (; !leftOut.eof(); leftOut.next()) {
        out.leftOut.push_back({leftOut.asString("idMovimentacao"), leftOut.asInteger("CCF"),
                               leftOut.asInteger("numNF"), leftOut.asString("stMov"),
                               leftOut.asString("tpNota"), leftOut.value("CCF").isNull()});
    }
}

}  // namespace

Explanation explainReduction(WindowPort& window, DatabaseObjects& db, PassState& state) {
    Explanation out;
    out.verification = runVerificationPass(window, db, state);
    const VerificationResult& v = out.verification;
    if (!v.reductionFound)
        return out;
    std::unordered_map<std::string, std::size_t> couponOf;
    readCoupons(db.couponQuery, v, out, couponOf);
    readItems(db.itemQuery, v, out, couponOf);
    // This reuses the coupon query object, which is possible because the coupon rows were already
    // copied into the result.
    readLeftOut(db.couponQuery, v, out);
    return out;
}

}  // namespace conferez
