#include "passes/ItemCoupons.h"

#include "database/Query.h"

namespace conferez {

namespace {

// One item's coupon counter, through the movement it belongs to; by the table's key, so one row
// at most.
constexpr const char* kItemCoupon =
    "SELECT m.numNF FROM itens i INNER JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao"
    " WHERE i.idItem = :idItem";

}  // namespace

std::map<std::string, std::int32_t> couponsOfItems(DatabaseObjects& db,
                                                   const std::vector<std::string>& idItems) {
    std::map<std::string, std::int32_t> coupons;
    db::Query query(db.connection, "ZQueryCupomDoItem");
    query.setSQL(kItemCoupon);
    for (const std::string& item : idItems) {
        if (item.empty() || coupons.count(item))
            continue;
        query.setParam("idItem", Variant(item));
        query.open();
        if (!query.eof() && !query.value("numNF").isNull())
            coupons[item] = query.asInteger("numNF");
        query.close();
    }
    return coupons;
}

}  // namespace conferez
