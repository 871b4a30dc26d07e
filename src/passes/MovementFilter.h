#pragma once

namespace conferez {

// The movements whose items a reduction closes: the printer's fiscal coupons in the COO range,
// "M" movements left out. Every statement over a reduction's movements uses this one condition
// on `movimentacao m`, so that all of them see the same coupons. Parameters :numFabricacao,
// :cooInicial and :cooFinal; a test on a null column is never true, so a movement whose stMov or
// numNF is null is left out.
#define CONFEREZ_MOVEMENT_FILTER                                               \
    " m.tpNota = 'CF' AND m.numFabricacao = :numFabricacao AND m.stMov <> 'M'" \
    " AND m.numNF BETWEEN :cooInicial AND :cooFinal "

}  // namespace conferez
