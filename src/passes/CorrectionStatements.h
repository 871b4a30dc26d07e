#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "database/Query.h"
#include "passes/ItemAmounts.h"
#include "passes/MovementFilter.h"
#include "passes/ReductionColumns.h"

// The statements of the correction pass.
namespace conferez::correction {

// Whether a row counts in each corrected total with terms that are not null, by the comparisons
// the verification pass's item query makes: a row that does not could never move the total.
// Reads `itens i` and `movimentacao m`.
#define CONFEREZ_COUNTS_IN_CANCELLATIONS                            \
    " (m.stMov <> 'E' OR i.cancelado = 'S') AND i.qtde IS NOT NULL" \
    " AND i.valUn IS NOT NULL AND i.valAcrecimo IS NOT NULL"
#define CONFEREZ_COUNTS_IN_DISCOUNTS " m.stMov = 'E' AND i.cancelado = 'N' AND i.valDesconto > 0"
#define CONFEREZ_COUNTS_IN_INCREASES " m.stMov = 'E' AND i.cancelado = 'N' AND i.valAcrecimo > 0"
#define CONFEREZ_COUNTS_IN_NET_SALE                               \
    " m.stMov = 'E' AND i.cancelado = 'N' AND i.qtde IS NOT NULL" \
    " AND i.valUn IS NOT NULL AND i.valAcrecimo IS NOT NULL AND i.valDesconto IS NOT NULL"

// The items of the reduction's movements, joined to their movement on the conditions of the
// verification pass's item query, so that both see the same items and the server starts from the
// movements. For each correction the server says whether the row counts in that total. The five
// item amounts of that query come along. Only columns of `itens` are stored back. Ordered by
// quantity, and among equal quantities by the row's key, so that every read of the day (a dry
// run, the locked read of the run, whatever plan the server takes) walks the rows alike.
#define CONFEREZ_CORRECTION_ITEM_COLUMNS                                              \
    "SELECT i.idMovimentacao, i.idItem, i.idProduto, i.qtde, i.valUn, i.valAcrecimo," \
    " i.valDesconto, i.subTotal, i.cancelado,"                                        \
    " CASE WHEN" CONFEREZ_COUNTS_IN_CANCELLATIONS                                     \
    " THEN 1 ELSE 0 END AS contaCancelamento,"                                        \
    " CASE WHEN" CONFEREZ_COUNTS_IN_DISCOUNTS                                         \
    " THEN 1 ELSE 0 END AS contaDesconto,"                                            \
    " CASE WHEN" CONFEREZ_COUNTS_IN_INCREASES                                         \
    " THEN 1 ELSE 0 END AS contaAcrescimo,"                                           \
    " CASE WHEN" CONFEREZ_COUNTS_IN_NET_SALE                                          \
    " THEN 1 ELSE 0 END AS contaLiquido," CONFEREZ_ITEM_AMOUNTS
#define CONFEREZ_CORRECTION_DAY                                                      \
    " FROM itens i INNER JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao" \
    " WHERE" CONFEREZ_MOVEMENT_FILTER
#define CONFEREZ_WALK_ORDER " ORDER BY i.qtde, i.idMovimentacao, i.idItem"

inline constexpr const char* kCorrectionItemQuery =
    CONFEREZ_CORRECTION_ITEM_COLUMNS CONFEREZ_CORRECTION_DAY CONFEREZ_WALK_ORDER;

// The day's rows as the correction reads them first, streaming, on the same join and conditions:
// each row's five amounts in parts (as the month's report reads them, at the pace of a plain
// fetch), the corrected totals it counts in (contaItem: 1 << k for each total k), and its key and
// quantity, by which the correction keeps the first rows of each total in the walk's order. In no
// order: the correction orders the few rows it keeps; the ordered form is for a day whose key or
// quantity the server orders as text.
// What a row counts in, as a code (contaItem): 1 << k for each corrected total k.
#define CONFEREZ_COUNTS_IN_ITEM                                   \
    " (CASE WHEN" CONFEREZ_COUNTS_IN_CANCELLATIONS                \
    " THEN 2 ELSE 0 END + CASE WHEN" CONFEREZ_COUNTS_IN_DISCOUNTS \
    " THEN 4 ELSE 0 END + CASE WHEN" CONFEREZ_COUNTS_IN_INCREASES \
    " THEN 8 ELSE 0 END + CASE WHEN" CONFEREZ_COUNTS_IN_NET_SALE  \
    " THEN 16 ELSE 0 END) AS contaItem"
#define CONFEREZ_CORRECTION_DAY_COLUMNS \
    "SELECT i.idMovimentacao, i.idItem, i.qtde," CONFEREZ_ITEM_PARTS "," CONFEREZ_COUNTS_IN_ITEM
inline constexpr const char* kCorrectionDayQuery =
    CONFEREZ_CORRECTION_DAY_COLUMNS CONFEREZ_CORRECTION_DAY;
inline constexpr const char* kOrderedCorrectionDayQuery =
    CONFEREZ_CORRECTION_DAY_COLUMNS CONFEREZ_CORRECTION_DAY CONFEREZ_WALK_ORDER;
static_assert(kCancellations == 1 && kDiscounts == 2 && kIncreases == 3 && kNetSale == 4,
              "contaItem's bits are 1 << the pair");

// The correction item query for the rows of `movements` movements of the day (parameters
// :numFabricacao, :cooInicial, :cooFinal and :m0 ... ): the rows the walk keeps, and the others of
// their coupons, in the walk's order. None for none.
std::string candidateRowsQuery(std::size_t movements);

// The reduction read again before and inside the locked step: the verification pass's reduction
// query, its rows share-locked where the tables take row locks.
inline constexpr const char* kReductionAgainQuery =
    "SELECT" CONFEREZ_REDUCTION_COLUMNS " FROM reducoes r WHERE" CONFEREZ_REDUCTION_OF_DAY
    " ORDER BY r.idReducao";
inline constexpr const char* kLockedReductionAgainQuery =
    "SELECT" CONFEREZ_REDUCTION_COLUMNS " FROM reducoes r WHERE" CONFEREZ_REDUCTION_OF_DAY
    " ORDER BY r.idReducao LOCK IN SHARE MODE";

// Under table locks a statement may name a locked table once per alias: the reduction read
// again gives each of its sums over `totalizadores` an alias of its own (t1 ... t5).

// The reduction's statement with an alias of its own for each sum over totalizadores.
std::string withTotalizerAliases(std::string sql);

// Every table the check and the stores read or write, under each name the statements give it:
// a session holding table locks may touch no other.
inline constexpr const char* kLockTables =
    "LOCK TABLES itens WRITE, itens AS i WRITE, movimentacao AS m READ, reducoes AS r READ,"
    " reducoes AS p READ, totalizadores AS t1 READ, totalizadores AS t2 READ,"
    " totalizadores AS t3 READ, totalizadores AS t4 READ, totalizadores AS t5 READ";

// The engines of the tables the check reads and the stores write, which decide how the step is
// kept apart from other writers: row locks only where every one of them takes them.
inline constexpr const char* kEnginesQuery =
    "SELECT TABLE_NAME, ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()"
    " AND TABLE_NAME IN ('itens', 'movimentacao', 'reducoes', 'totalizadores')";
inline constexpr std::size_t kLockedTables = 4;

// The columns of `itens` the query reads, in its order: the row a store names.
inline constexpr std::array<const char*, 9> kItemColumns{
    "idMovimentacao", "idItem",      "idProduto", "qtde",     "valUn",
    "valAcrecimo",    "valDesconto", "subTotal",  "cancelado"};

// The day's rows counted under row locks, on the item query's join and conditions: the locked
// read of a watched snapshot, which fails on any row changed since the snapshot. For update:
// the server then checks each row itself, even where an index holds every column it counts by.
// Parameters :numFabricacao, :cooInicial and :cooFinal.
inline constexpr const char* kLockedDayCount =
    "SELECT COUNT(*) FROM itens i INNER JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao"
    " WHERE" CONFEREZ_MOVEMENT_FILTER "FOR UPDATE";

// The server's plan for the day's rows on the item query's join and conditions (EXPLAIN, one row
// per table read): whether it reads every row of a table to find the day's. Parameters as above.
inline constexpr const char* kDayReadPlan =
    "EXPLAIN SELECT COUNT(*) FROM itens i INNER JOIN movimentacao m"
    " ON m.idMovimentacao = i.idMovimentacao WHERE" CONFEREZ_MOVEMENT_FILTER;

// The rows the reduction's figures are made of, counted one table at a time: the reduction, its
// totalizers, and the printer's earlier reductions, of which the latest gives the start of the
// COO range (three rows, in that order). Each table is read in a join (a subquery's rows are
// never locked at REPEATABLE READ). The locked form locks them for update: only then does the
// server check every row read against a watched snapshot whatever index it reads it by (a share
// lock taken through an index that holds every column read leaves the row itself unchecked), so
// that a row changed or added since the snapshot fails the read; a row that left (deleted, or
// moved to another reduction) is passed over there, and lowers its count. Parameters those of
// CONFEREZ_REDUCTION_OF_DAY.
#define CONFEREZ_REDUCTION_ROWS(lock)                                                        \
    "(SELECT COUNT(*) FROM reducoes r WHERE" CONFEREZ_REDUCTION_OF_DAY lock                  \
    ")"                                                                                      \
    " UNION ALL (SELECT COUNT(*) FROM reducoes r INNER JOIN totalizadores t"                 \
    " ON t.idReducao = r.idReducao WHERE" CONFEREZ_REDUCTION_OF_DAY lock                     \
    ")"                                                                                      \
    " UNION ALL (SELECT COUNT(*) FROM reducoes r INNER JOIN reducoes p ON p.idEcf = r.idEcf" \
    " AND p.CRZ < r.CRZ WHERE" CONFEREZ_REDUCTION_OF_DAY lock ")"
inline constexpr const char* kReductionRows = CONFEREZ_REDUCTION_ROWS("");
inline constexpr const char* kLockedReductionRows = CONFEREZ_REDUCTION_ROWS(" FOR UPDATE");
#undef CONFEREZ_REDUCTION_ROWS

// The day's rows summed up by the server, which sends none of them: their number, and two sums of
// the MD5 of each row's text, on the item query's join and conditions: of its first 48 bits and
// of the next 48, each slice read as a whole number, so that the digest does not depend on the
// order of the rows and two changes keep it only by chance of one in 2^96 (a sum of 32-bit CRC32s
// is kept by a change that matters and one to another row that makes up for it). A day has far
// fewer than 32,768 rows: each sum stays below 2^63 even where an old server adds whole numbers
// in 64 bits (MySQL 5.0 and later add them as DECIMAL). A row's text holds a number telling which
// of its columns are null, then every column of `itens` that the item query reads and the
// movement's status, comma-separated: a number as the server writes it (no comma in it), a text
// after its length in bytes, and a FLOAT or DOUBLE followed by what its text leaves of its value
// (an old server writes a double with 15 digits), so that every value counts exactly. `kinds` are
// those of kItemColumns in the item query's result; `locked` adds FOR UPDATE. Parameters
// :numFabricacao, :cooInicial and :cooFinal.
std::string dayDigestQuery(const std::array<db::Query::NumberKind, kItemColumns.size()>& kinds,
                           bool locked);

}  // namespace conferez::correction
