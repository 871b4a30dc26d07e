#include "passes/BatchedReport.h"

#include <algorithm>
#include <exception>
#include <map>

#include "database/Query.h"
#include "passes/ItemAmounts.h"
#include "passes/MovementFilter.h"
#include "passes/ReductionColumns.h"

namespace conferez {

namespace {

// A printer's reductions of a range of days (taken as CONFEREZ_REDUCTION_OF_DAY takes a day),
// with the verification pass's columns and the counters and days of the printer's (idEcf)
// reductions just before and after each. Several reductions of one day: the one with the lowest
// idReducao is used, as the verification pass uses it.
//
// A neighbour is looked up at the adjacent counter first, one step down the (idEcf, CRZ) index;
// only where there is none (a gap, the printer's first or last reduction) is it searched for,
// and that search walks the printer's counters from one end: for the following reduction, its
// whole history. A neighbour's day is read only then, as only a gap shows it (null otherwise).
// A counter of 0 is not decremented: an unsigned column would fail the statement. The
// totalizers are summed in one pass over the join.
//
// cooInicial is the verification pass's: the COO after the previous reduction's, the largest CRZ
// below this one's as the column compares its counters. How the statement finds it:
//
// | the CRZ column holds      | cooInicial                                      | test
// (BatchedReportTest)      |
// |---------------------------|-------------------------------------------------|-------------------------------|
// | whole numbers (INT ...)   | the reduction at the adjacent counter when it   | ReportRangeStart:
// Adjacent,   | |                           | is the only one there (nothing lies between two |
// AcrossAGap, TwoAtTheAdjacent- | |                           | whole numbers one apart), else the
// search       | Counter                       | | anything else (text ...)  | the search: a text
// counter compares as text,    | ReportRangeStart: TextCounter | |                           |
// where 9 is above 10 and 100 lies between 10, 11 | ...                           |
#define CONFEREZ_PREVIOUS_CRZ_OF_R \
    " p.idEcf = r.idEcf AND p.CRZ = CASE WHEN r.CRZ > 0 THEN r.CRZ - 1 END"
#define CONFEREZ_NEXT_CRZ_OF_R " p.idEcf = r.idEcf AND p.CRZ = r.CRZ + 1"
#define CONFEREZ_DAY_OF_P \
    " YEAR(p.dtMovimento) * 10000 + MONTH(p.dtMovimento) * 100 + DAYOFMONTH(p.dtMovimento)"
#define CONFEREZ_SEARCHED_COO_INICIAL                                          \
    " (SELECT p.COO FROM reducoes p WHERE p.idEcf = r.idEcf AND p.CRZ < r.CRZ" \
    " ORDER BY p.CRZ DESC LIMIT 1) + 1"
#define CONFEREZ_PRINTER_REDUCTIONS(cooInicial)                                    \
    "SELECT r.idReducao, YEAR(r.dtMovimento) AS ano, MONTH(r.dtMovimento) AS mes," \
    " DAYOFMONTH(r.dtMovimento) AS dia, r.CRZ,"                                    \
    " COALESCE((SELECT p.CRZ FROM reducoes p WHERE" CONFEREZ_PREVIOUS_CRZ_OF_R     \
    " LIMIT 1),"                                                                   \
    " (SELECT p.CRZ FROM reducoes p WHERE p.idEcf = r.idEcf AND p.CRZ < r.CRZ"     \
    " ORDER BY p.CRZ DESC LIMIT 1)) AS crzAnterior,"                               \
    " CASE WHEN EXISTS (SELECT 1 FROM reducoes p WHERE" CONFEREZ_PREVIOUS_CRZ_OF_R \
    ") THEN NULL"                                                                  \
    " ELSE (SELECT" CONFEREZ_DAY_OF_P                                              \
    " FROM reducoes p WHERE p.idEcf = r.idEcf AND p.CRZ < r.CRZ"                   \
    " ORDER BY p.CRZ DESC LIMIT 1) END AS diaAnterior,"                            \
    " COALESCE((SELECT p.CRZ FROM reducoes p WHERE" CONFEREZ_NEXT_CRZ_OF_R         \
    " LIMIT 1),"                                                                   \
    " (SELECT p.CRZ FROM reducoes p WHERE p.idEcf = r.idEcf AND p.CRZ > r.CRZ"     \
    " ORDER BY p.CRZ LIMIT 1)) AS crzSeguinte,"                                    \
    " CASE WHEN EXISTS (SELECT 1 FROM reducoes p WHERE" CONFEREZ_NEXT_CRZ_OF_R     \
    ") THEN NULL"                                                                  \
    " ELSE (SELECT" CONFEREZ_DAY_OF_P                                              \
    " FROM reducoes p WHERE p.idEcf = r.idEcf AND p.CRZ > r.CRZ"                   \
    " ORDER BY p.CRZ LIMIT 1) END AS diaSeguinte,"                                 \
    " COALESCE(" cooInicial                                                        \
    ", 0) AS cooInicial,"                                                          \
    " r.COO - 1 AS cooFinal," CONFEREZ_GROUPED_REDUCTION_TOTALS                    \
    " FROM reducoes r LEFT JOIN totalizadores t ON t.idReducao = r.idReducao"      \
    " WHERE r.numFabricacao = :numFabricacao AND r.dtMovimento >= :dataInicial"    \
    " AND r.dtMovimento < :depoisDoFinal"                                          \
    " GROUP BY r.idReducao, r.idEcf, r.dtMovimento, r.CRZ, r.COO, r.gt, r.gtInicial"
constexpr const char* kPrinterReductions = CONFEREZ_PRINTER_REDUCTIONS(
    " CASE WHEN (SELECT COUNT(*) FROM reducoes p WHERE" CONFEREZ_PREVIOUS_CRZ_OF_R
    ") = 1"
    " THEN (SELECT p.COO FROM reducoes p WHERE" CONFEREZ_PREVIOUS_CRZ_OF_R
    " LIMIT 1) END + 1," CONFEREZ_SEARCHED_COO_INICIAL);
constexpr const char* kPrinterReductionsSearched =
    CONFEREZ_PRINTER_REDUCTIONS(CONFEREZ_SEARCHED_COO_INICIAL);
#undef CONFEREZ_PRINTER_REDUCTIONS
#undef CONFEREZ_SEARCHED_COO_INICIAL
#undef CONFEREZ_PREVIOUS_CRZ_OF_R
#undef CONFEREZ_NEXT_CRZ_OF_R
#undef CONFEREZ_DAY_OF_P

// The items of the printer's movements from the first COO of its reductions to the last, with
// their COO and the verification pass's five amounts in parts (the server judges each item once
// instead of in four of the five amounts); no order, the client places each row.
constexpr const char* kPrinterItems =
    "SELECT m.numNF," CONFEREZ_ITEM_PARTS
    " FROM movimentacao m INNER JOIN itens i ON i.idMovimentacao = m.idMovimentacao"
    " WHERE" CONFEREZ_MOVEMENT_FILTER;

// The COO range of one line; the item rows in it are added to that line.
struct Range {
    // Both ends belong to the range.
    std::int32_t first;
    std::int32_t last;
    std::size_t line;
};

class PrinterWalk {
  public:
    // reductions: kPrinterReductions; searched: kPrinterReductionsSearched, opened only where the
    // CRZ column holds no whole numbers.
    PrinterWalk(db::Query& reductions, db::Query& searched, db::Query& items)
        : reductions_(&reductions), searched_(searched), items_(items) {}

    // The gaps of the CRZ sequence found by the last run, in CRZ order.
    const std::vector<MissingReductions>& gaps() const { return gaps_; }

    // The lines of keys [begin, end), all of one serial number.
    std::vector<ReportedReduction> run(std::vector<ReductionKey>::const_iterator begin,
                                       std::vector<ReductionKey>::const_iterator end) {
        std::vector<ReportedReduction> lines;
        std::map<CalendarDate, std::size_t> byDay;
        CalendarDate from = begin->date, to = begin->date;
        for (auto key = begin; key != end; ++key) {
            byDay.emplace(key->date, lines.size());
            lines.push_back({.serial = key->serial, .date = key->date});
            from = std::min(from, key->date);
            to = std::max(to, key->date);
        }
        readReductions(begin->serial, from, to, lines, byDay);
        sumItems(begin->serial, lines);
        return lines;
    }

  private:
    void readReductions(const std::string& serial, const CalendarDate& from, const CalendarDate& to,
                        std::vector<ReportedReduction>& lines,
                        const std::map<CalendarDate, std::size_t>& byDay) {
        openReductions(serial, from, to);
        // The adjacent counter's reduction is the largest below only between whole numbers.
        if (reductions_ != &searched_ && reductions_->numberKind(reductions_->fieldIndex("CRZ")) !=
                                             db::Query::NumberKind::Whole) {
            reductions_->close();
            reductions_ = &searched_;
            openReductions(serial, from, to);
        }
        columns_ = ReductionPositions(*reductions_);
        gaps_.clear();
        std::map<std::int64_t, MissingReductions> gapsByFirstCrz;
        for (; !reductions_->eof(); reductions_->next()) {
            noteGaps(serial, gapsByFirstCrz);
            const auto found = byDay.find(dayOfRow());
            if (found == byDay.end())
                continue;
            ReportedReduction& line = lines[found->second];
            const std::int64_t id = reductions_->asInteger(columns_.id);
            ++line.reductionsOfDay;
            if (line.reductionFound && line.idReducao <= id)
                continue;
            line.idReducao = id;
            line.reductionFound = true;
            line.cooInicial = reductions_->asInteger(columns_.cooInicial);
            line.cooFinal = reductions_->asInteger(columns_.cooFinal);
            for (int k = 0; k < kPairCount; ++k)
                line.ecf[k] = reductions_->asCurrency(columns_.ecf[k]);
        }
        reductions_->close();
        for (auto& [first, gap] : gapsByFirstCrz) gaps_.push_back(std::move(gap));
    }

    void openReductions(const std::string& serial, const CalendarDate& from,
                        const CalendarDate& to) {
        reductions_->setParam("numFabricacao", Variant(serial));
        reductions_->setParam("dataInicial", Variant(dateParameter(from)));
        reductions_->setParam("depoisDoFinal", Variant(dateParameter(to.daysAfter(1))));
        reductions_->open();
    }

    // The day of the current reduction row.
    CalendarDate dayOfRow() const {
        return {reductions_->asInteger(columns_.year), reductions_->asInteger(columns_.month),
                reductions_->asInteger(columns_.day)};
    }

    // A day written as year * 10000 + month * 100 + day; none for a null.
    static std::optional<CalendarDate> dayOf(const Variant& value) {
        if (value.isNull())
            return std::nullopt;
        const auto packed = static_cast<int>(toDouble(value));
        if (packed <= 0)
            return std::nullopt;
        // 20170131 gives 2017, then 201701 % 100 = 1, then 31.
        return CalendarDate{packed / 10000, packed / 100 % 100, packed % 100};
    }

    // The counters missing between the current reduction and its neighbours. Each gap is seen
    // from both of its ends when both are in the range; kept once.
    void noteGaps(const std::string& serial, std::map<std::int64_t, MissingReductions>& gaps) {
        const Variant crzValue = reductions_->value(columns_.crz);
        if (crzValue.isNull())
            return;
        const auto crz = static_cast<std::int64_t>(toDouble(crzValue));
        const CalendarDate day = dayOfRow();
        const Variant previous = reductions_->value(columns_.crzAnterior);
        if (!previous.isNull()) {
            const auto p = static_cast<std::int64_t>(toDouble(previous));
            if (crz - p > 1)
                gaps.try_emplace(
                    p + 1, MissingReductions{serial, p + 1, crz - 1,
                                             dayOf(reductions_->value(columns_.diaAnterior)), day});
        }
        const Variant next = reductions_->value(columns_.crzSeguinte);
        if (!next.isNull()) {
            const auto n = static_cast<std::int64_t>(toDouble(next));
            if (n - crz > 1)
                gaps.try_emplace(
                    crz + 1, MissingReductions{serial, crz + 1, n - 1, day,
                                               dayOf(reductions_->value(columns_.diaSeguinte))});
        }
    }

    void sumItems(const std::string& serial, std::vector<ReportedReduction>& lines) {
        std::vector<Range> ranges;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            const ReportedReduction& line = lines[k];
            if (line.reductionFound && line.cooInicial <= line.cooFinal)
                ranges.push_back({line.cooInicial, line.cooFinal, k});
        }
        if (ranges.empty())
            return;
        std::sort(ranges.begin(), ranges.end(),
                  [](const Range& a, const Range& b) { return a.first < b.first; });
        bool overlapping = false;
        for (std::size_t k = 1; k < ranges.size(); ++k)
            overlapping = overlapping || ranges[k].first <= ranges[k - 1].last;
        std::int32_t last = ranges.front().last;
        for (const Range& range : ranges) last = std::max(last, range.last);

        items_.setParam("numFabricacao", Variant(serial));
        items_.setParam("cooInicial", Variant(ranges.front().first));
        items_.setParam("cooFinal", Variant(last));
        items_.open();
        const int cooColumn = items_.fieldIndex("numNF");
        const ItemPartColumns partColumns = itemPartColumns(items_);
        for (; !items_.eof(); items_.next()) {
            const std::int32_t coo = items_.asInteger(cooColumn);
            const std::array<double, kPairCount> amounts = itemAmountsOf(items_, partColumns);
            if (overlapping) {
                for (const Range& range : ranges) {
                    if (range.first <= coo && coo <= range.last)
                        add(lines[range.line], amounts);
                }
                continue;
            }
            // The last range that starts at or before the COO, if it reaches it.
            const auto after = std::upper_bound(
                ranges.begin(), ranges.end(), coo,
                [](std::int32_t value, const Range& r) { return value < r.first; });
            if (after != ranges.begin() && coo <= std::prev(after)->last)
                add(lines[std::prev(after)->line], amounts);
        }
        items_.close();
    }

    // An item's amounts added in both modes. A mode whose two-decimal operation fails on the item
    // is marked failed for the line and summed no further: one bad item fails its day in that
    // mode, as the verification pass fails on it, not the whole report.
    static void add(ReportedReduction& line, const std::array<double, kPairCount>& amounts) {
        for (IatMode mode : kIatModes) {
            if (line.failedIn(mode))
                continue;
            const std::size_t m = mode == IatMode::Rounding ? 0 : 1;
            try {
                for (int k = 0; k < kPairCount; ++k)
                    addItemAmount(line.sales[m][k], amounts[k], mode);
            } catch (const std::exception& e) {
                line.failed[m] = true;
                line.failures[m] = e.what();
            }
        }
    }

    // Where the reduction statement's columns are, resolved once per result.
    struct ReductionPositions {
        ReductionPositions() = default;
        explicit ReductionPositions(const db::Query& q)
            : id(q.fieldIndex("idReducao")),
              year(q.fieldIndex("ano")),
              month(q.fieldIndex("mes")),
              day(q.fieldIndex("dia")),
              crz(q.fieldIndex("CRZ")),
              crzAnterior(q.fieldIndex("crzAnterior")),
              diaAnterior(q.fieldIndex("diaAnterior")),
              crzSeguinte(q.fieldIndex("crzSeguinte")),
              diaSeguinte(q.fieldIndex("diaSeguinte")),
              cooInicial(q.fieldIndex("cooInicial")),
              cooFinal(q.fieldIndex("cooFinal")) {
            for (int k = 0; k < kPairCount; ++k) ecf[k] = q.fieldIndex(kPairs[k].ecfColumn);
        }
        int id = 0, year = 0, month = 0, day = 0, crz = 0, crzAnterior = 0, diaAnterior = 0,
            crzSeguinte = 0, diaSeguinte = 0, cooInicial = 0, cooFinal = 0;
        std::array<int, kPairCount> ecf{};
    };

    db::Query* reductions_;
    db::Query& searched_;
    db::Query& items_;
    ReductionPositions columns_;
    std::vector<MissingReductions> gaps_;
};

}  // namespace

// Computed anew at each call from the sums already held. The difference is the printer's amount
// less the sales: 100.00 against 99.98 gives 0.02.
std::array<PairResult, kPairCount> ReportedReduction::pairs(IatMode iatMode) const {
    std::array<PairResult, kPairCount> result;
    for (int k = 0; k < kPairCount; ++k) {
        PairResult& pair = result[k];
        pair.ecf = ecf[k];
        pair.sales = sales[iatMode == IatMode::Rounding ? 0 : 1][k];
        pair.difference = pair.ecf - pair.sales;
        pair.colour = colourOf(pair.ecf, pair.sales);
    }
    return result;
}

bool ReportedReduction::agrees(IatMode iatMode) const {
    if (!reductionFound || failedIn(iatMode))
        return false;
    const auto all = pairs(iatMode);
    return std::all_of(all.begin(), all.end(),
                       [](const PairResult& pair) { return pair.colour == Colour::Green; });
}

void runBatchedReport(DatabaseObjects& db, const std::vector<ReductionKey>& keys,
                      const std::function<void(const ReportedReduction&)>& onLine,
                      const std::function<void(const MissingReductions&)>& onGap) {
    db::Query reductions(db.connection, "ZQueryReducoes");
    reductions.setSQL(kPrinterReductions);
    db::Query searched(db.connection, "ZQueryReducoes");
    searched.setSQL(kPrinterReductionsSearched);
    db::Query items(db.connection, "ZQueryItens");
    items.setSQL(kPrinterItems);
    items.setForwardOnly(true);  // streamed: nothing holds a printer's items
    PrinterWalk walk(reductions, searched, items);
    // The keys come ordered by serial number: each printer's keys are together.
    for (auto begin = keys.begin(); begin != keys.end();) {
        auto end = std::find_if(begin, keys.end(), [&](const ReductionKey& key) {
            return key.serial != begin->serial;
        });
        for (const ReportedReduction& line : walk.run(begin, end)) onLine(line);
        if (onGap) {
            for (const MissingReductions& gap : walk.gaps()) onGap(gap);
        }
        begin = end;
    }
}

}  // namespace conferez
