#pragma once

#include <array>

#include "arithmetic/Currency.h"
#include "database/Query.h"
#include "passes/Pairs.h"

namespace conferez {

// The five computed amounts of an item row (the item query's TotalBruto ... TotalLiquido): the
// item gross, and the gross, discount, increase and net sale as the item counts towards each
// total; a null amount counts as 0. The same columns for every statement that sums items.
#define CONFEREZ_ITEM_AMOUNTS                                                               \
    " COALESCE(i.qtde * i.valUn + i.valAcrecimo, 0) AS TotalBruto,"                         \
    " COALESCE(CASE WHEN m.stMov <> 'E' THEN i.qtde * i.valUn + i.valAcrecimo"              \
    " WHEN i.cancelado = 'S' THEN i.qtde * i.valUn + i.valAcrecimo"                         \
    " ELSE 0 END, 0) AS TotalCancelamento,"                                                 \
    " COALESCE(CASE WHEN m.stMov = 'E' AND i.cancelado = 'N' THEN i.valDesconto"            \
    " ELSE 0 END, 0) AS TotalDesconto,"                                                     \
    " COALESCE(CASE WHEN m.stMov = 'E' AND i.cancelado = 'N' THEN i.valAcrecimo"            \
    " ELSE 0 END, 0) AS TotalAcrescimo,"                                                    \
    " COALESCE(CASE WHEN m.stMov = 'E' AND i.cancelado = 'N'"                               \
    " THEN i.qtde * i.valUn + i.valAcrecimo - i.valDesconto ELSE 0 END, 0) AS TotalLiquido "

using Totals = std::array<Currency, kPairCount>;

// Totals under both IAT modes, summed from the same rows.
struct BothModes {
    Totals rounding{};
    Totals truncation{};
    // A mode that was not selected and whose two-decimal operation failed on some item: its
    // totals mean nothing. The selected mode's errors are raised instead.
    bool roundingFailed = false;
    bool truncationFailed = false;

    bool failed(int iatIndex) const { return iatIndex == 0 ? roundingFailed : truncationFailed; }

    const Totals& mode(int iatIndex) const { return iatIndex == 0 ? rounding : truncation; }
    Totals& mode(int iatIndex) { return iatIndex == 0 ? rounding : truncation; }
};

// Where the five amounts are in a result, resolved once per result.
std::array<int, kPairCount> itemAmountColumns(const db::Query& rows);

// The current row's five amounts, each brought to two decimals by itself the way the printer
// does (TCalculo.Arredondamento and TCalculo.Truncamento), added to both sets of totals by the
// mixed sum. Raises what the reads and the selected mode's two-decimal operation raise; an error
// of the other mode only marks it failed.
void addItemAmounts(const db::Query& rows, const std::array<int, kPairCount>& columns,
                    int selectedIatIndex, BothModes& totals);

// The name of the IAT mode of an index, as the window's radio group writes it.
const char* iatCaption(int iatIndex);  // "Arredondamento" or "Truncamento"

}  // namespace conferez
