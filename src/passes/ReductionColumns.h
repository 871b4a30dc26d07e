#pragma once

namespace conferez {

// The Z reductions `reducoes r` of one printer and day: its serial number as the server compares
// it, and a movement date from the day's start up to the next day's, so that a DATETIME holding a
// time of day is of its date, as a DATE or a text "AAAAMMDD" is; every statement that finds a
// day's reduction, and every listing of days, takes a day by this one rule. With several
// reductions on the day, the one with the lowest idReducao is the day's (the statement orders by
// it). Parameters :numFabricacao, :dtMovimento and :diaSeguinte (setReductionDay).
#define CONFEREZ_REDUCTION_OF_DAY                                         \
    " r.numFabricacao = :numFabricacao AND r.dtMovimento >= :dtMovimento" \
    " AND r.dtMovimento < :diaSeguinte"

// A reduction's COO range and five totals, read from `reducoes r`. The coupons it closes start
// after the COO of the previous reduction, the printer's (idEcf) one with the largest CRZ below
// this one's (0 when there is none), and end before its own COO. A totalizer letter without
// rows gives a null sum, except in VendaLiquida, which counts it as 0 and is null only when gt
// or gtInicial is.
#define CONFEREZ_REDUCTION_COLUMNS                                                               \
    " COALESCE((SELECT p.COO FROM reducoes p"                                                    \
    " WHERE p.idEcf = r.idEcf AND p.CRZ < r.CRZ"                                                 \
    " ORDER BY p.CRZ DESC LIMIT 1) + 1, 0) AS cooInicial,"                                       \
    " r.COO - 1 AS cooFinal,"                                                                    \
    " r.gt - r.gtInicial AS vendaBruta,"                                                         \
    " r.gt - r.gtInicial"                                                                        \
    " - COALESCE((SELECT SUM(t.valor) FROM totalizadores t"                                      \
    " WHERE t.idReducao = r.idReducao AND LEFT(t.codTotalizador, 1) = 'C'), 0)"                  \
    " - COALESCE((SELECT SUM(t.valor) FROM totalizadores t"                                      \
    " WHERE t.idReducao = r.idReducao AND LEFT(t.codTotalizador, 1) = 'D'), 0) AS VendaLiquida," \
    " (SELECT SUM(t.valor) FROM totalizadores t"                                                 \
    " WHERE t.idReducao = r.idReducao AND LEFT(t.codTotalizador, 1) = 'C') AS cancelamentos,"    \
    " (SELECT SUM(t.valor) FROM totalizadores t"                                                 \
    " WHERE t.idReducao = r.idReducao AND LEFT(t.codTotalizador, 1) = 'A') AS acrescimos,"       \
    " (SELECT SUM(t.valor) FROM totalizadores t"                                                 \
    " WHERE t.idReducao = r.idReducao AND LEFT(t.codTotalizador, 1) = 'D') AS descontos"

// The same five totals in one pass over the reduction's totalizers, for a statement that joins
// `totalizadores t ON t.idReducao = r.idReducao` (LEFT JOIN) and groups by the reduction: a sum
// over no row of its letter is null all the same.
#define CONFEREZ_GROUPED_REDUCTION_TOTALS                                                \
    " r.gt - r.gtInicial AS vendaBruta,"                                                 \
    " r.gt - r.gtInicial"                                                                \
    " - COALESCE(SUM(CASE WHEN LEFT(t.codTotalizador, 1) = 'C' THEN t.valor END), 0)"    \
    " - COALESCE(SUM(CASE WHEN LEFT(t.codTotalizador, 1) = 'D' THEN t.valor END), 0)"    \
    " AS VendaLiquida,"                                                                  \
    " SUM(CASE WHEN LEFT(t.codTotalizador, 1) = 'C' THEN t.valor END) AS cancelamentos," \
    " SUM(CASE WHEN LEFT(t.codTotalizador, 1) = 'A' THEN t.valor END) AS acrescimos,"    \
    " SUM(CASE WHEN LEFT(t.codTotalizador, 1) = 'D' THEN t.valor END) AS descontos"

}  // namespace conferez
