#pragma once

#include "arithmetic/Currency.h"

namespace conferez {

// The five item amounts of the item statements, in kPairs order and under the names of the
// sales totals. The item gross is qtde * valUn + valAcrecimo (null when any of them is). Every
// item of a movement that is not "E" counts as cancelled, as does an item marked "S"; only items
// marked "N" of "E" movements count towards discounts, increases and net sale. A null amount
// counts as 0. Reads `itens i` and `movimentacao m`.
#define CONFEREZ_ITEM_AMOUNTS                                                    \
    " COALESCE(i.qtde * i.valUn + i.valAcrecimo, 0) AS TotalBruto,"              \
    " COALESCE(CASE WHEN m.stMov <> 'E' THEN i.qtde * i.valUn + i.valAcrecimo"   \
    " WHEN i.cancelado = 'S' THEN i.qtde * i.valUn + i.valAcrecimo"              \
    " ELSE 0 END, 0) AS TotalCancelamento,"                                      \
    " COALESCE(CASE WHEN m.stMov = 'E' AND i.cancelado = 'N' THEN i.valDesconto" \
    " ELSE 0 END, 0) AS TotalDesconto,"                                          \
    " COALESCE(CASE WHEN m.stMov = 'E' AND i.cancelado = 'N' THEN i.valAcrecimo" \
    " ELSE 0 END, 0) AS TotalAcrescimo,"                                         \
    " COALESCE(CASE WHEN m.stMov = 'E' AND i.cancelado = 'N'"                    \
    " THEN i.qtde * i.valUn + i.valAcrecimo - i.valDesconto"                     \
    " ELSE 0 END, 0) AS TotalLiquido"

// Adds one item amount to a sales total: the amount brought to two decimals on its own under
// the IAT mode (rounding, else truncation), then added as the verification pass adds it.
void addItemAmount(Currency& total, double amount, bool rounding);

}  // namespace conferez
