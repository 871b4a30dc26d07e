#pragma once

#include <array>

#include "passes/WindowPort.h"

namespace conferez {

// The five totals a reduction is checked on, in the order in which every step, every front end
// and every report treats them.
enum PairIndex { kGrossSale, kCancellations, kDiscounts, kIncreases, kNetSale, kPairCount };

struct PairInfo {
    const char* ecfColumn;    // of the reduction query; also the name programs read
    const char* salesColumn;  // of the item query, and the sales total of the same name
    const char* caption;      // the sales edit's caption, as a person reads it
    Control ecfEdit;
    Control salesEdit;
    Control differenceLabel;
    const char* itemColumn;  // the column of `itens` a correction writes; none for the gross sale
};

inline constexpr std::array<PairInfo, kPairCount> kPairs{{
    {"vendaBruta", "TotalBruto", "VB", Control::edtVBECF, Control::edtVB, Control::lVB, nullptr},
    {"cancelamentos", "TotalCancelamento", "Cancelamentos", Control::edtCanECF, Control::edtCan,
     Control::lCanc, "valUn"},
    {"descontos", "TotalDesconto", "Descontos", Control::edtDescECF, Control::edtDesc,
     Control::lDesc, "valDesconto"},
    {"acrescimos", "TotalAcrescimo", "Acréscimos", Control::edtAcresECF, Control::edtAcres,
     Control::lAcres, "valAcrecimo"},
    {"VendaLiquida", "TotalLiquido", "Líquido", Control::edtLiquidoECF, Control::edtLiquido,
     Control::lLiquido, "valUn"},
}};

}  // namespace conferez
