#pragma once

#include <array>

#include "arithmetic/Currency.h"
#include "database/Query.h"
#include "passes/IatMode.h"
#include "passes/Pairs.h"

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

// The same five amounts in parts, for a statement whose reader places them: what the server
// decides of the item once (AS situacaoItem: kItemSold for an item that counts towards discounts,
// increases and net sale, kItemCancelled for one that counts as cancelled, 0 for neither; never
// null), the item gross as TotalBruto, and the discount, increase and net of a sold item, each 0
// where the five-amount form has 0. itemAmountsOf gives the five amounts of one row.
#define CONFEREZ_ITEM_PARTS                                                        \
    " CASE WHEN m.stMov = 'E' AND i.cancelado = 'N' THEN 2"                        \
    " WHEN m.stMov <> 'E' OR i.cancelado = 'S' THEN 1 ELSE 0 END AS situacaoItem," \
    " COALESCE(i.qtde * i.valUn + i.valAcrecimo, 0) AS TotalBruto,"                \
    " COALESCE(i.valDesconto, 0) AS descontoItem,"                                 \
    " COALESCE(i.valAcrecimo, 0) AS acrescimoItem,"                                \
    " COALESCE(i.qtde * i.valUn + i.valAcrecimo - i.valDesconto, 0) AS liquidoItem"

inline constexpr int kItemCancelled = 1;
inline constexpr int kItemSold = 2;

// Where the parts are in a result, resolved once per result.
struct ItemPartColumns {
    int situation, gross, discount, increase, net;
};
ItemPartColumns itemPartColumns(const db::Query& rows);

// The current row's five amounts from its parts, in kPairs order; reads only the parts that the
// item's situation uses.
std::array<double, kPairCount> itemAmountsOf(const db::Query& rows, const ItemPartColumns& columns);

// Adds one item amount to a sales total: the amount brought to two decimals on its own under
// the IAT mode, then added as the verification pass adds it.
void addItemAmount(Currency& total, double amount, IatMode iat);

using Totals = std::array<Currency, kPairCount>;

// Totals under both IAT modes, summed from the same rows.
struct BothModes {
    Totals rounding{};
    Totals truncation{};
    // A mode that was not selected and whose two-decimal operation failed on some item: its
    // totals mean nothing. The selected mode's errors are raised instead.
    bool roundingFailed = false;
    bool truncationFailed = false;

    const Totals& mode(IatMode iat) const {
        return iat == IatMode::Rounding ? rounding : truncation;
    }
    Totals& mode(IatMode iat) { return iat == IatMode::Rounding ? rounding : truncation; }
    bool failed(IatMode iat) const {
        return iat == IatMode::Rounding ? roundingFailed : truncationFailed;
    }
};

// Where the five amounts are in a result, resolved once per result.
std::array<int, kPairCount> itemAmountColumns(const db::Query& rows);

// The current row's five amounts, each added to both sets of totals by addItemAmount. Raises
// what the reads and the selected mode's two-decimal operation raise; an error of the other mode
// only marks it failed.
void addItemAmounts(const db::Query& rows, const std::array<int, kPairCount>& columns,
                    IatMode selectedIatMode, BothModes& totals);
// The same for an item's five amounts as read (itemAmountsOf).
void addItemAmounts(const std::array<double, kPairCount>& amounts, IatMode selectedIatMode,
                    BothModes& totals);

}  // namespace conferez
