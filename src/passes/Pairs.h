#pragma once

#include <array>

namespace conferez {

// The five totals a reduction is checked on, in the order in which every step, every front end
// and every report treats them.
enum PairIndex { kGrossSale, kCancellations, kDiscounts, kIncreases, kNetSale, kPairCount };

struct PairInfo {
    const char* ecfColumn;    // of the reduction query; also the name programs read
    const char* salesColumn;  // of the item query, and the sales total of the same name
    const char* caption;      // the sales edit's caption, as a person reads it
    const char* itemColumn;   // the column of `itens` a correction writes; none for the gross sale
};

inline constexpr std::array<PairInfo, kPairCount> kPairs{{
    {"vendaBruta", "TotalBruto", "VB", nullptr},
    {"cancelamentos", "TotalCancelamento", "Cancelamentos", "valUn"},
    {"descontos", "TotalDesconto", "Descontos", "valDesconto"},
    {"acrescimos", "TotalAcrescimo", "Acréscimos", "valAcrecimo"},
    {"VendaLiquida", "TotalLiquido", "Líquido", "valUn"},
}};

// The four pairs that are corrected, in the order every step treats them; the gross sale is
// neither compared nor corrected.
inline constexpr std::array<PairIndex, 4> kCorrected{kCancellations, kDiscounts, kIncreases,
                                                     kNetSale};

}  // namespace conferez
