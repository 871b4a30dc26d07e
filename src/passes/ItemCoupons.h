#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "passes/PassState.h"

namespace conferez {

// The COO of the coupon each item belongs to, by the item's idItem as a report writes it: how an
// operator finds the row on paper. An item no longer in the table, or in no movement, is left
// out. Reads on the open connection; raises the database's errors.
std::map<std::string, std::int32_t> couponsOfItems(DatabaseObjects& db,
                                                   const std::vector<std::string>& idItems);

}  // namespace conferez
