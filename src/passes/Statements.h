#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>

#include "database/Query.h"
#include "passes/Pairs.h"

// Every statement the passes send to the shop's server, with the rules they share written once
// each in Statements.cpp: which Z reduction is a day's, what its five totals are, which movements
// it closes, how an item of them counts (sold, cancelled, or in no total) and what its five
// amounts are. The forms of a statement (locked, aliased, ordered) are made by its parameters.
// Values never enter a statement's text: each names the :parameters it binds.
namespace conferez::sql {

// The row locks a statement takes on the rows it reads.
enum class RowLocks {
    None,
    Share,   // LOCK IN SHARE MODE
    Update,  // FOR UPDATE
};

// ---- The reductions (`reducoes r`, `totalizadores`)

// How a statement names `totalizadores` in its sums over the reduction's totalizers: one alias for
// every sum, or an alias of its own for each (t1 ... t5), as under LOCK TABLES, where a session
// may name a locked table once for each alias it locked (lockTablesStatement).
enum class TotalizerAliases { Shared, OnePerSum };

// The reduction query: the printer's Z reductions of one day, the day's own first (the lowest
// idReducao), each with its idReducao, its COO range (cooInicial, cooFinal) and its five totals
// under the names of kPairs' ecfColumn. Parameters :numFabricacao, :dtMovimento and :diaSeguinte
// (setReductionDay).
std::string reductionQuery(TotalizerAliases aliases = TotalizerAliases::Shared,
                           RowLocks locks = RowLocks::None);

// The rows the reduction's figures are made of, counted one table at a time: the reduction, its
// totalizers, and the printer's earlier reductions, of which the latest gives the start of the
// COO range (three rows, in that order). Each table is read in a join (a subquery's rows are
// never locked at REPEATABLE READ). Locked for update, the server checks every row read against a
// watched snapshot whatever index it reads it by (a share lock taken through an index that holds
// every column read leaves the row itself unchecked), so that a row changed or added since the
// snapshot fails the read; a row that left (deleted, or moved to another reduction) is passed over
// there, and lowers its count. Parameters those of reductionQuery.
std::string reductionRowsQuery(RowLocks locks);

// How the month's report finds each reduction's cooInicial, the reduction query's: the COO after
// the previous reduction's, the printer's (idEcf) one with the largest CRZ below as the column
// compares its counters (BatchedReportTest's Previous/ReportRangeStart names the cases).
enum class PreviousReduction {
    // The reduction at the adjacent counter when it is the only one there (nothing lies between
    // two whole numbers one apart), else the search: for a CRZ column of whole numbers (INT ...;
    // Adjacent, AcrossAGap, TwoAtTheAdjacentCounter).
    AdjacentFirst,
    // The search of the printer's counters, as the reduction query finds it: for any other CRZ
    // column (a text counter compares as text, where 9 is above 10 and 100 lies between 10 and
    // 11; TextCounter...).
    Searched,
};

// A printer's reductions of a range of days, taken as reductionQuery takes a day, with the
// reduction query's columns and the day (ano, mes, dia), the counter (CRZ), and the counters and
// days of the printer's reductions just before and after each (crzAnterior, diaAnterior,
// crzSeguinte, diaSeguinte). A neighbour is looked up at the adjacent counter first, one step down
// the (idEcf, CRZ) index; only where there is none (a gap, the printer's first or last reduction)
// is it searched for, and that search walks the printer's counters from one end: for the following
// reduction, its whole history. A neighbour's day is read only then, as only a gap shows it (null
// otherwise). A counter of 0 is not decremented: an unsigned column would fail the statement. The
// totalizers are summed in one pass over a join. Parameters :numFabricacao, :dataInicial and
// :depoisDoFinal (the day after the last).
std::string printerReductionsQuery(PreviousReduction previous);

// Every printer (`onePrinter`: the one of :numFabricacao) and day with a Z reduction from
// :dataInicial up to :depoisDoFinal (numFabricacao, ano, mes, dia), by serial number and day.
std::string reducedDaysQuery(bool onePrinter);

// Each printer's (`onePrinter`: the one of :numFabricacao) latest reduction before :depoisDoFinal
// (numFabricacao, ano, mes, dia), where it is dated before :dataLimite, by serial number.
std::string silentPrintersQuery(bool onePrinter);

// Every printer with a Z reduction (numFabricacao), the most recently reduced first, then by
// serial number: one grouped read of the reductions' serial numbers and dates.
std::string knownPrintersQuery();

// ---- The day's movements (`movimentacao m`) and items (`itens i`)
//
// The movements of a day are those its reduction closes: the printer's fiscal coupons in the COO
// range, "M" movements left out (parameters :numFabricacao, :cooInicial and :cooFinal). Every
// statement over them takes this one condition, so that all of them see the same coupons and
// items; they join each item to its movement, so that the server starts from the movements.

// The day's coupon counters (CCF), in their order: the missing coupon check's scan.
std::string couponCountersQuery();

// The day's coupons (idMovimentacao, CCF, numNF, stMov) in CCF order.
std::string couponsQuery();

// The printer's movements in the COO range that the condition above leaves out (idMovimentacao,
// CCF, numNF, stMov, tpNota), by COO.
std::string leftOutMovementsQuery();

// The columns of `itens` the correction reads, in the correction item query's order: the row a
// store names.
inline constexpr std::array<const char*, 9> kItemColumns{
    "idMovimentacao", "idItem",      "idProduto", "qtde",     "valUn",
    "valAcrecimo",    "valDesconto", "subTotal",  "cancelado"};

// The column of the correction item query saying whether a row counts in each corrected total
// (kCorrected) with terms that are not null (kPairs order).
inline constexpr std::array<const char*, kPairCount> kCountsIn{
    nullptr, "contaCancelamento", "contaDesconto", "contaAcrescimo", "contaLiquido"};

// The item query: one row per item of the day (idMovimentacao, CCF, idItem, qtde, valUn) with its
// five amounts under the names of kPairs' salesColumn, in CCF order. With `countsIn`, also what
// the item counts in for a correction (contaItem, as correctionDayQuery has it).
std::string itemQuery(bool countsIn = false);

// The day's items with what an analyst needs beside them: their columns, the movement's status,
// whether the item is cancelled in a sale (canceladoNaVenda) or of a coupon that is no sale
// (cupomNaoVenda), and the five amounts, in CCF order.
std::string explainedItemsQuery();

// The printer's items of the COO range (those of the month's days) with their COO (numNF) and
// their five amounts in parts, in no order: the client places each row.
std::string printerItemsQuery();

// The correction item query: the day's items, every column of kItemColumns, with, for each
// corrected total, whether the item counts in it with terms that are not null (contaCancelamento,
// contaDesconto, contaAcrescimo, contaLiquido: 1 or 0) and the five amounts. Only columns of
// `itens` are stored back. Ordered by quantity, and among equal quantities by the row's key, so
// that every read of the day (a dry run, the locked read of the run, whatever plan the server
// takes) walks the rows alike.
std::string correctionItemQuery();

// The day's items as the correction reads them first, streaming, in no order: their key and
// quantity (idMovimentacao, idItem, qtde), by which the correction keeps the first rows of each
// total in the walk's order, their five amounts in parts (as the month's report reads them, at
// the pace of a plain fetch) and the corrected totals each counts in (contaItem: 1 << k for each
// total k).
std::string correctionDayQuery();

// The correction item query for the items of `movements` movements of the day (parameters :m0 ...
// besides the day's): the rows the walk keeps, and the others of their coupons, in the walk's
// order. None for none.
std::string candidateRowsQuery(std::size_t movements);

// The number of the day's items, their rows locked or not: locked for update, the locked read of
// a watched snapshot, which fails on any row changed since the snapshot (the server then checks
// each row itself, even where an index holds every column it counts by).
std::string dayCountQuery(RowLocks locks);

// The server's plan for the day's items (EXPLAIN of dayCountQuery, one row per table read):
// whether it reads every row of a table to find the day's.
std::string dayReadPlanQuery();

// The day's items summed up by the server, which sends none of them: their number, and two sums
// of the MD5 of each row's text: of its first 48 bits and of the next 48, each slice read as a
// whole number, so that the digest does not depend on the order of the rows and two changes keep
// it only by chance of one in 2^96 (a sum of 32-bit CRC32s is kept by a change that matters and
// one to another row that makes up for it). A day has far fewer than 32,768 rows: each sum stays
// below 2^63 even where an old server adds whole numbers in 64 bits (MySQL 5.0 and later add them
// as DECIMAL). A row's text holds a number telling which of its columns are null, then every
// column of kItemColumns and the movement's status, comma-separated: a number as the server writes
// it (no comma in it), a text after its length in bytes, and a FLOAT or DOUBLE followed by what its
// text leaves of its value (an old server writes a double with 15 digits), so that every value
// counts exactly. `kinds` are those of kItemColumns in the correction item query's result.
std::string dayDigestQuery(const std::array<db::Query::NumberKind, kItemColumns.size()>& kinds,
                           RowLocks locks);

// The items of one movement (:idMovimentacao), every column of kItemColumns.
std::string movementItemsQuery();

// The coupon counter (numNF) of the movement of one item (:idItem), by the table's key: one row
// at most.
std::string itemCouponQuery();

// No row of `itens`, with the columns `columns`: how the server holds each of them.
std::string itemColumnsQuery(std::span<const char* const> columns);

// Column `column` of the rows of `itens` that `condition` names (its parameters its own),
// share-locked: a locking read waits for a store still in flight before it says what a row holds.
std::string itemValueQuery(const std::string& column, const std::string& condition);

// Puts :valorAnterior back into column `column` of the row that `condition` names (its parameters
// its own) where the column still holds :valorCorrigido; into one row only where `oneRow`.
std::string restoreValueStatement(const std::string& column, const std::string& condition,
                                  bool oneRow);

// ---- The server

// The engines of the tables the correction's check reads and its stores write (TABLE_NAME,
// ENGINE), which decide how its step is kept apart from other writers: kLockedTables rows where
// the server lists every one.
std::string enginesQuery();
inline constexpr std::size_t kLockedTables = 4;

// Every table the correction's check and stores read or write, under each name their statements
// give it (TotalizerAliases::OnePerSum included): a session holding table locks may touch no
// other.
std::string lockTablesStatement();

// The primary key columns of `itens` (COLUMN_NAME), in the key's order.
std::string itemKeyColumnsQuery();

// The server's host name and port.
std::string serverAddressQuery();

// A server variable (@@server_uuid ...); `variable` is one of the program's own names.
std::string serverVariableQuery(const char* variable);

}  // namespace conferez::sql
