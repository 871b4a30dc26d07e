/*
 * Finds coupon numbers with one query, reopened for each item under a new parameter.
 */
#include "passes/ItemCoupons.h"

#include "database/Query.h"
#include "passes/Statements.h"

namespace conferez {

std::map<std::string, std::int32_t> couponsOfItems(DatabaseObjects& db,
                                                   const std::vector<std::string>& idItems) {
    std::map<std::string, std::int32_t> coupons;
    db::Query query(db.connection, "ZQueryCupomDoItem");
    query.setSQL(sql::itemCouponQuery());
    for (const std::string& item : idItems) {
        // Only found items enter the map, so a repeated item without a number is queried again.
        if (item.empty() || coupons.count(item))
            continue;
        query.setParam("idItem", Variant(item));
        query.open();
        // A null number is left out, not stored as 0.
        if (!query.eof() && !query.value("numNF").isNull())
            coupons[item] = query.asInteger("numNF");
        query.close();
    }
    return coupons;
}

}  // namespace conferez
