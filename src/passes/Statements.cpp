#include "passes/Statements.h"

#include <string>

#include "passes/ItemAmounts.h"
#include "passes/Pairs.h"

namespace conferez::sql {
namespace {

// ---- The rules the statements share, each written here once.

std::string lockClause(RowLocks locks) {
    switch (locks) {
        case RowLocks::None:
            break;
        case RowLocks::Share:
            return " LOCK IN SHARE MODE";
        case RowLocks::Update:
            return " FOR UPDATE";
    }
    return "";
}

// The days of a range of `column`: from the first day's start up to the start of the day after the
// last (parameters :`first` and :`afterLast`), so that a DATETIME holding a time of day is of its
// date, as a DATE or a text "AAAAMMDD" is. Every statement that finds a day's reduction, and every
// listing of days, takes its days by this one rule.
std::string daysOf(const std::string& column, const char* first, const char* afterLast) {
    return column + " >= :" + first + " AND " + column + " < :" + afterLast;
}

// A date column's day as three whole numbers: ano, mes and dia.
std::string dayColumns(const std::string& column) {
    return "YEAR(" + column + ") AS ano, MONTH(" + column + ") AS mes, DAYOFMONTH(" + column +
           ") AS dia";
}

// The reductions of the printer of :numFabricacao, or of every printer with a serial number.
const char* printerOf(bool onePrinter) {
    return onePrinter ? "numFabricacao = :numFabricacao" : "numFabricacao IS NOT NULL";
}

// The Z reductions `reducoes r` of one printer and day: its serial number as the server compares
// it, and the day by the rule above. With several reductions on the day, the one with the lowest
// idReducao is the day's (the statements order by it). Parameters :numFabricacao, :dtMovimento and
// :diaSeguinte.
std::string reductionOfDay() {
    return " r.numFabricacao = :numFabricacao AND " +
           daysOf("r.dtMovimento", "dtMovimento", "diaSeguinte");
}

// The previous reduction `p` of `r`: the printer's (idEcf) reduction with the largest CRZ below
// r's, found by a search of the printer's counters (the first row, LIMIT 1).
constexpr const char* kPreviousBySearch =
    " p.idEcf = r.idEcf AND p.CRZ < r.CRZ ORDER BY p.CRZ DESC LIMIT 1";

// The COO after the previous reduction's; null where there is none.
std::string searchedCooInicial() {
    return std::string("(SELECT p.COO FROM reducoes p WHERE") + kPreviousBySearch + ") + 1";
}

// A reduction's COO range: the coupons it closes start after the COO of the previous reduction
// (`cooInicial`, 0 when there is none) and end before its own COO.
std::string rangeColumns(const std::string& cooInicial) {
    return " COALESCE(" + cooInicial + ", 0) AS cooInicial, r.COO - 1 AS cooFinal,";
}

// Whether a totalizer (of alias `t`) counts in the totals of `letter`: its code begins with it.
std::string totalizerOf(const std::string& t, char letter) {
    return "LEFT(" + t + ".codTotalizador, 1) = '" + std::string(1, letter) + "'";
}

// A reduction's five totals, from its row and the sum of its totalizers of each letter (`sum`,
// given the letter and which of the five sums it is, 1 ... kTotalizerSums): the gross sale is
// gt - gtInicial; the cancellations, increases and discounts are the sums of "C", "A" and "D",
// null where the letter has no rows; the net sale is the gross sale less the cancellations and
// the discounts, a letter without rows counting as 0, null only when gt or gtInicial is.
constexpr int kTotalizerSums = 5;
template <typename Sum>
std::string reductionTotals(const Sum& sum) {
    return " r.gt - r.gtInicial AS vendaBruta, r.gt - r.gtInicial - COALESCE(" + sum('C', 1) +
           ", 0) - COALESCE(" + sum('D', 2) + ", 0) AS VendaLiquida, " + sum('C', 3) +
           " AS cancelamentos, " + sum('A', 4) + " AS acrescimos, " + sum('D', 5) + " AS descontos";
}

std::string totalizerAlias(TotalizerAliases aliases, int sum) {
    return aliases == TotalizerAliases::OnePerSum ? "t" + std::to_string(sum) : "t";
}

// ---- The movements and items of a day.

// What makes a movement one of the reduction's coupons: a fiscal coupon ("CF") of the printer in
// the COO range, not an "M" movement. A test on a null column is never true, so a movement whose
// stMov or numNF is null is left out. Parameters :numFabricacao, :cooInicial and :cooFinal.
constexpr const char* kFiscalCoupon = "m.tpNota = 'CF'";
constexpr const char* kNotLeftOut = "m.stMov <> 'M'";
constexpr const char* kPrinter = "m.numFabricacao = :numFabricacao";
constexpr const char* kCooRange = "m.numNF BETWEEN :cooInicial AND :cooFinal";

// The movements whose items a reduction closes, on `movimentacao m`.
std::string movementFilter() {
    return std::string(" ") + kFiscalCoupon + " AND " + kPrinter + " AND " + kNotLeftOut + " AND " +
           kCooRange;
}

// Each item of the day joined to its movement, the server starting from the movements.
std::string dayItems() {
    return " FROM itens i INNER JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao WHERE" +
           movementFilter();
}

// How an item counts, by its movement's status and its own mark, compared by the server under the
// shop's collation: an item marked "N" of an "E" movement (a sale) counts as sold, towards the
// discounts, increases and net sale; every item of a movement that is not "E", and every item
// marked "S", counts as cancelled; any other (a null or another mark in a sale) in neither.
constexpr const char* kSaleMovement = "m.stMov = 'E'";
constexpr const char* kOtherMovement = "m.stMov <> 'E'";
constexpr const char* kMarkedSold = "i.cancelado = 'N'";
constexpr const char* kMarkedCancelled = "i.cancelado = 'S'";

std::string soldItem() {
    return std::string(kSaleMovement) + " AND " + kMarkedSold;
}

std::string cancelledItem() {
    return std::string(kOtherMovement) + " OR " + kMarkedCancelled;
}

// An item's gross amount, and its net: null when any of their columns is.
constexpr const char* kGross = "i.qtde * i.valUn + i.valAcrecimo";
std::string net() {
    return std::string(kGross) + " - i.valDesconto";
}

// The five item amounts, in kPairs order and under the names of the sales totals: the gross
// counts in the gross sale, and in the cancellations where the item counts as cancelled; the
// discount, the increase and the net count where it counts as sold. A null amount counts as 0.
std::string itemAmounts() {
    const std::string sold = soldItem();
    return std::string(" COALESCE(") + kGross + ", 0) AS TotalBruto, COALESCE(CASE WHEN " +
           cancelledItem() + " THEN " + kGross + " ELSE 0 END, 0) AS TotalCancelamento," +
           " COALESCE(CASE WHEN " + sold + " THEN i.valDesconto ELSE 0 END, 0) AS TotalDesconto," +
           " COALESCE(CASE WHEN " + sold + " THEN i.valAcrecimo ELSE 0 END, 0) AS TotalAcrescimo," +
           " COALESCE(CASE WHEN " + sold + " THEN " + net() + " ELSE 0 END, 0) AS TotalLiquido";
}

// The same five amounts in parts, for a statement whose reader places them (itemAmountsOf): what
// the server decides of the item once (situacaoItem: kItemSold, kItemCancelled, or 0 for neither;
// never null), the item's gross as TotalBruto, and its discount, increase and net, each 0 where
// null.
std::string itemParts() {
    return " CASE WHEN " + soldItem() + " THEN " + std::to_string(kItemSold) + " WHEN " +
           cancelledItem() + " THEN " + std::to_string(kItemCancelled) +
           " ELSE 0 END AS situacaoItem, COALESCE(" + kGross +
           ", 0) AS TotalBruto, COALESCE(i.valDesconto, 0) AS descontoItem,"
           " COALESCE(i.valAcrecimo, 0) AS acrescimoItem, COALESCE(" +
           net() + ", 0) AS liquidoItem";
}

// Whether an item counts in corrected total `k` with terms that are not null, by the comparisons
// of itemAmounts: an item that does not could never move the total.
std::string countsIn(PairIndex k) {
    constexpr const char* kGrossTerms =
        " AND i.qtde IS NOT NULL AND i.valUn IS NOT NULL AND i.valAcrecimo IS NOT NULL";
    switch (k) {
        case kCancellations:
            return "(" + cancelledItem() + ")" + kGrossTerms;
        case kDiscounts:
            return soldItem() + " AND i.valDesconto > 0";
        case kIncreases:
            return soldItem() + " AND i.valAcrecimo > 0";
        case kNetSale:
            return soldItem() + kGrossTerms + " AND i.valDesconto IS NOT NULL";
        default:
            break;
    }
    return "1 = 0";
}

// What an item counts in, as one code: the sum of 1 << k over the corrected totals k it counts in.
std::string countsInItem() {
    std::string sum;
    for (PairIndex k : kCorrected)
        sum += std::string(sum.empty() ? "" : " + ") + "CASE WHEN " + countsIn(k) + " THEN " +
               std::to_string(1 << k) + " ELSE 0 END";
    return " (" + sum + ") AS contaItem";
}

std::string itemColumns(const char* prefix) {
    std::string columns;
    for (const char* c : kItemColumns)
        columns += std::string(columns.empty() ? "" : ", ") + prefix + c;
    return columns;
}

std::string correctionItemColumns() {
    std::string sql = "SELECT " + itemColumns("i.") + ",";
    for (PairIndex k : kCorrected)
        sql += " CASE WHEN " + countsIn(k) + " THEN 1 ELSE 0 END AS " + kCountsIn[k] + ",";
    return sql + itemAmounts();
}

constexpr const char* kWalkOrder = " ORDER BY i.qtde, i.idMovimentacao, i.idItem";

// What a double's text leaves of it: the double minus the double that its text reads back as,
// which is exact (two doubles this close differ by a double) and tells apart any two doubles of
// one text.
std::string remainder(const std::string& column) {
    return column + " - CONCAT(" + column + ")";
}

}  // namespace

std::string reductionQuery(TotalizerAliases aliases, RowLocks locks) {
    const auto sum = [aliases](char letter, int n) {
        const std::string t = totalizerAlias(aliases, n);
        return "(SELECT SUM(" + t + ".valor) FROM totalizadores " + t + " WHERE " + t +
               ".idReducao = r.idReducao AND " + totalizerOf(t, letter) + ")";
    };
    return "SELECT r.idReducao," + rangeColumns(searchedCooInicial()) + reductionTotals(sum) +
           " FROM reducoes r WHERE" + reductionOfDay() + " ORDER BY r.idReducao" +
           lockClause(locks);
}

std::string reductionRowsQuery(RowLocks locks) {
    const std::string day = " WHERE" + reductionOfDay() + lockClause(locks) + ")";
    return "(SELECT COUNT(*) FROM reducoes r" + day +
           " UNION ALL (SELECT COUNT(*) FROM reducoes r INNER JOIN totalizadores t"
           " ON t.idReducao = r.idReducao" +
           day +
           " UNION ALL (SELECT COUNT(*) FROM reducoes r INNER JOIN reducoes p ON p.idEcf = r.idEcf"
           " AND p.CRZ < r.CRZ" +
           day;
}

std::string printerReductionsQuery(PreviousReduction previous) {
    constexpr const char* kPreviousCrz =
        " p.idEcf = r.idEcf AND p.CRZ = CASE WHEN r.CRZ > 0 THEN r.CRZ - 1 END";
    constexpr const char* kNextCrz = " p.idEcf = r.idEcf AND p.CRZ = r.CRZ + 1";
    constexpr const char* kDayOfP =
        " YEAR(p.dtMovimento) * 10000 + MONTH(p.dtMovimento) * 100 + DAYOFMONTH(p.dtMovimento)";
    // The neighbour at the adjacent counter, else the one a search of the counters finds; its
    // day only where there is none at the adjacent counter.
    const auto neighbour = [&](const char* adjacent, const char* searched, const char* crz,
                               const char* day) {
        return std::string(" COALESCE((SELECT p.CRZ FROM reducoes p WHERE") + adjacent +
               " LIMIT 1), (SELECT p.CRZ FROM reducoes p WHERE" + searched + ")) AS " + crz +
               ", CASE WHEN EXISTS (SELECT 1 FROM reducoes p WHERE" + adjacent +
               ") THEN NULL ELSE (SELECT" + kDayOfP + " FROM reducoes p WHERE" + searched +
               ") END AS " + day + ",";
    };
    const std::string adjacentCooInicial =
        std::string("CASE WHEN (SELECT COUNT(*) FROM reducoes p WHERE") + kPreviousCrz +
        ") = 1 THEN (SELECT p.COO FROM reducoes p WHERE" + kPreviousCrz + " LIMIT 1) END + 1, " +
        searchedCooInicial();
    // The totals in one pass over the reduction's totalizers, joined: a sum over no row of its
    // letter is null all the same.
    const auto sum = [](char letter, int) {
        return "SUM(CASE WHEN " + totalizerOf("t", letter) + " THEN t.valor END)";
    };
    return "SELECT r.idReducao, " + dayColumns("r.dtMovimento") + ", r.CRZ," +
           neighbour(kPreviousCrz, kPreviousBySearch, "crzAnterior", "diaAnterior") +
           neighbour(kNextCrz, " p.idEcf = r.idEcf AND p.CRZ > r.CRZ ORDER BY p.CRZ LIMIT 1",
                     "crzSeguinte", "diaSeguinte") +
           rangeColumns(previous == PreviousReduction::AdjacentFirst ? adjacentCooInicial
                                                                     : searchedCooInicial()) +
           reductionTotals(sum) +
           " FROM reducoes r LEFT JOIN totalizadores t ON t.idReducao = r.idReducao"
           " WHERE r.numFabricacao = :numFabricacao AND " +
           daysOf("r.dtMovimento", "dataInicial", "depoisDoFinal") +
           " GROUP BY r.idReducao, r.idEcf, r.dtMovimento, r.CRZ, r.COO, r.gt, r.gtInicial";
}

std::string reducedDaysQuery(bool onePrinter) {
    return "SELECT DISTINCT numFabricacao, " + dayColumns("dtMovimento") + " FROM reducoes WHERE " +
           printerOf(onePrinter) + " AND " + daysOf("dtMovimento", "dataInicial", "depoisDoFinal") +
           " ORDER BY numFabricacao, ano, mes, dia";
}

std::string silentPrintersQuery(bool onePrinter) {
    return "SELECT numFabricacao, " + dayColumns("MAX(dtMovimento)") + " FROM reducoes WHERE " +
           printerOf(onePrinter) +
           " AND dtMovimento < :depoisDoFinal GROUP BY numFabricacao"
           " HAVING MAX(dtMovimento) < :dataLimite ORDER BY numFabricacao";
}

std::string knownPrintersQuery() {
    return "SELECT numFabricacao, MAX(dtMovimento) AS ultima FROM reducoes"
           " WHERE numFabricacao IS NOT NULL AND numFabricacao <> ''"
           " GROUP BY numFabricacao ORDER BY ultima DESC, numFabricacao";
}

std::string couponCountersQuery() {
    return "SELECT m.CCF FROM movimentacao m WHERE" + movementFilter() + " ORDER BY m.CCF";
}

std::string couponsQuery() {
    return "SELECT m.idMovimentacao, m.CCF, m.numNF, m.stMov FROM movimentacao m WHERE" +
           movementFilter() + " ORDER BY m.CCF";
}

std::string leftOutMovementsQuery() {
    return std::string(
               "SELECT m.idMovimentacao, m.CCF, m.numNF, m.stMov, m.tpNota FROM movimentacao m"
               " WHERE ") +
           kPrinter + " AND " + kCooRange + " AND NOT COALESCE(" + kFiscalCoupon + " AND " +
           kNotLeftOut + ", 0) ORDER BY m.numNF";
}

std::string itemQuery(bool withCountsIn) {
    return "SELECT i.idMovimentacao, m.CCF, i.idItem, i.qtde, i.valUn," + itemAmounts() +
           (withCountsIn ? "," + countsInItem() : std::string()) + dayItems() + " ORDER BY m.CCF";
}

std::string explainedItemsQuery() {
    return std::string(
               "SELECT i.idMovimentacao, i.idItem, i.qtde, i.valUn, i.valAcrecimo, i.valDesconto,"
               " i.cancelado, m.stMov, COALESCE(") +
           kSaleMovement + " AND " + kMarkedCancelled + ", 0) AS canceladoNaVenda, COALESCE(" +
           kOtherMovement + ", 0) AS cupomNaoVenda," + itemAmounts() + dayItems() +
           " ORDER BY m.CCF";
}

std::string printerItemsQuery() {
    return "SELECT m.numNF," + itemParts() +
           " FROM movimentacao m INNER JOIN itens i ON i.idMovimentacao = m.idMovimentacao"
           " WHERE" +
           movementFilter();
}

std::string correctionItemQuery() {
    return correctionItemColumns() + dayItems() + kWalkOrder;
}

std::string correctionDayQuery() {
    return "SELECT i.idMovimentacao, i.idItem, i.qtde," + itemParts() + "," + countsInItem() +
           dayItems();
}

std::string candidateRowsQuery(std::size_t movements) {
    std::string in;
    for (std::size_t n = 0; n < movements; ++n) in += (n == 0 ? ":m" : ", :m") + std::to_string(n);
    return correctionItemColumns() + dayItems() +
           (movements == 0 ? std::string(" AND 1 = 0") : " AND i.idMovimentacao IN (" + in + ")") +
           kWalkOrder;
}

std::string dayCountQuery(RowLocks locks) {
    return "SELECT COUNT(*)" + dayItems() + lockClause(locks);
}

std::string dayReadPlanQuery() {
    return "EXPLAIN " + dayCountQuery(RowLocks::None);
}

std::string dayDigestQuery(const std::array<db::Query::NumberKind, kItemColumns.size()>& kinds,
                           RowLocks locks) {
    // CONCAT_WS leaves a null out: the first number says which were.
    std::string nulls;
    std::string values;
    for (std::size_t n = 0; n <= kItemColumns.size(); ++n) {
        const bool status = n == kItemColumns.size();
        const std::string column =
            status ? std::string("m.stMov") : std::string("i.") + kItemColumns[n];
        const db::Query::NumberKind kind = status ? db::Query::NumberKind::Text : kinds[n];
        nulls += (n == 0 ? "" : " + ") + std::to_string(1 << n) + " * ISNULL(" + column + ")";
        if (kind == db::Query::NumberKind::Text)
            values += ", LENGTH(" + column + "), BINARY " + column;
        else
            values += ", " + column;
        if (kind == db::Query::NumberKind::Approximate)
            values += ", " + remainder(column);
    }
    // Two 48-bit slices of the MD5 of the row's text, each summed as a whole number.
    const std::string md5 = "MD5(CONCAT_WS(',', " + nulls + values + "))";
    const auto slice = [&](int from) {
        return "SUM(CAST(CONV(SUBSTRING(" + md5 + ", " + std::to_string(from) +
               ", 12), 16, 10) AS UNSIGNED))";
    };
    return "SELECT COUNT(*), " + slice(1) + ", " + slice(13) + dayItems() + lockClause(locks);
}

std::string movementItemsQuery() {
    return "SELECT " + itemColumns("") + " FROM itens WHERE idMovimentacao = :idMovimentacao";
}

std::string itemCouponQuery() {
    return "SELECT m.numNF FROM itens i INNER JOIN movimentacao m ON m.idMovimentacao ="
           " i.idMovimentacao WHERE i.idItem = :idItem";
}

std::string itemColumnsQuery(std::span<const char* const> columns) {
    std::string sql;
    for (const char* column : columns) sql += (sql.empty() ? "" : ", ") + std::string(column);
    return "SELECT " + sql + " FROM itens WHERE 1 = 0";
}

std::string itemValueQuery(const std::string& column, const std::string& condition) {
    return "SELECT `" + column + "` FROM itens WHERE " + condition + lockClause(RowLocks::Share);
}

std::string restoreValueStatement(const std::string& column, const std::string& condition,
                                  bool oneRow) {
    return "UPDATE itens SET `" + column + "` = :valorAnterior WHERE " + condition + " AND `" +
           column + "` = :valorCorrigido" + (oneRow ? " LIMIT 1" : "");
}

std::string enginesQuery() {
    return "SELECT TABLE_NAME, ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA ="
           " DATABASE() AND TABLE_NAME IN ('itens', 'movimentacao', 'reducoes', 'totalizadores')";
}

std::string lockTablesStatement() {
    std::string sql =
        "LOCK TABLES itens WRITE, itens AS i WRITE, movimentacao AS m READ, reducoes AS r READ,"
        " reducoes AS p READ";
    for (int n = 1; n <= kTotalizerSums; ++n)
        sql += ", totalizadores AS " + totalizerAlias(TotalizerAliases::OnePerSum, n) + " READ";
    return sql;
}

std::string itemKeyColumnsQuery() {
    return "SELECT COLUMN_NAME FROM information_schema.KEY_COLUMN_USAGE WHERE TABLE_SCHEMA ="
           " DATABASE() AND TABLE_NAME = 'itens' AND CONSTRAINT_NAME = 'PRIMARY'"
           " ORDER BY ORDINAL_POSITION";
}

std::string serverAddressQuery() {
    return "SELECT @@hostname, @@port";
}

std::string serverVariableQuery(const char* variable) {
    return std::string("SELECT @@") + variable;
}

}  // namespace conferez::sql
