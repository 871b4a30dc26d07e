#include "passes/BatchedReport.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "database/Query.h"
#include "passes/ItemAmounts.h"
#include "passes/MovementFilter.h"
#include "passes/ReductionColumns.h"

namespace conferez {

namespace {

// A printer's reductions of a range of days, with the verification pass's columns. Several
// reductions of one day: the one with the lowest idReducao is used.
constexpr const char* kPrinterReductions =
    "SELECT r.idReducao, YEAR(r.dtMovimento) AS ano, MONTH(r.dtMovimento) AS mes,"
    " DAYOFMONTH(r.dtMovimento) AS dia," CONFEREZ_REDUCTION_COLUMNS
    " FROM reducoes r"
    " WHERE r.numFabricacao = :numFabricacao AND r.dtMovimento BETWEEN :dataInicial AND :dataFinal";

// The items of the printer's movements from the first COO of its reductions to the last, with
// their COO and the verification pass's five amounts; no order, the client places each row.
constexpr const char* kPrinterItems =
    "SELECT m.numNF," CONFEREZ_ITEM_AMOUNTS
    " FROM movimentacao m INNER JOIN itens i ON i.idMovimentacao = m.idMovimentacao"
    " WHERE" CONFEREZ_MOVEMENT_FILTER;

using DayKey = std::tuple<int, int, int>;

DayKey dayKey(const CalendarDate& date) {
    return {date.year, date.month, date.day};
}

// The COO range of one line; the item rows in it are added to that line.
struct Range {
    std::int32_t first;
    std::int32_t last;
    std::size_t line;
};

class PrinterWalk {
  public:
    PrinterWalk(db::Query& reductions, db::Query& items) : reductions_(reductions), items_(items) {}

    // The lines of keys [begin, end), all of one serial number.
    std::vector<ReportedReduction> run(std::vector<ReductionKey>::const_iterator begin,
                                       std::vector<ReductionKey>::const_iterator end) {
        std::vector<ReportedReduction> lines;
        std::map<DayKey, std::size_t> byDay;
        CalendarDate from = begin->date, to = begin->date;
        for (auto key = begin; key != end; ++key) {
            byDay.emplace(dayKey(key->date), lines.size());
            lines.push_back({.serial = key->serial, .date = key->date});
            if (dayKey(key->date) < dayKey(from))
                from = key->date;
            if (dayKey(to) < dayKey(key->date))
                to = key->date;
        }
        readReductions(begin->serial, from, to, lines, byDay);
        sumItems(begin->serial, lines);
        return lines;
    }

  private:
    void readReductions(const std::string& serial, const CalendarDate& from, const CalendarDate& to,
                        std::vector<ReportedReduction>& lines,
                        const std::map<DayKey, std::size_t>& byDay) {
        reductions_.setParam("numFabricacao", Variant(serial));
        reductions_.setParam("dataInicial", Variant(dateParameter(from)));
        reductions_.setParam("dataFinal", Variant(dateParameter(to)));
        reductions_.open();
        std::vector<std::int64_t> chosenId(lines.size(), 0);
        for (; !reductions_.eof(); reductions_.next()) {
            const auto found =
                byDay.find({reductions_.asInteger("ano"), reductions_.asInteger("mes"),
                            reductions_.asInteger("dia")});
            if (found == byDay.end())
                continue;
            ReportedReduction& line = lines[found->second];
            const std::int64_t id = reductions_.asInteger("idReducao");
            if (line.reductionFound && chosenId[found->second] <= id)
                continue;
            chosenId[found->second] = id;
            line.reductionFound = true;
            line.cooInicial = reductions_.asInteger("cooInicial");
            line.cooFinal = reductions_.asInteger("cooFinal");
            for (int k = 0; k < kPairCount; ++k)
                line.ecf[k] = reductions_.asCurrency(kPairs[k].ecfColumn);
        }
        reductions_.close();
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
        std::array<int, kPairCount> amountColumn;
        for (int k = 0; k < kPairCount; ++k)
            amountColumn[k] = items_.fieldIndex(kPairs[k].salesColumn);
        std::array<double, kPairCount> amounts;
        for (; !items_.eof(); items_.next()) {
            const std::int32_t coo = items_.asInteger(cooColumn);
            for (int k = 0; k < kPairCount; ++k) amounts[k] = items_.asFloat(amountColumn[k]);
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

    static void add(ReportedReduction& line, const std::array<double, kPairCount>& amounts) {
        for (int k = 0; k < kPairCount; ++k) {
            addItemAmount(line.sales[0][k], amounts[k], true);
            addItemAmount(line.sales[1][k], amounts[k], false);
        }
    }

    db::Query& reductions_;
    db::Query& items_;
};

}  // namespace

std::array<PairResult, kPairCount> ReportedReduction::pairs(int iatIndex) const {
    std::array<PairResult, kPairCount> result;
    for (int k = 0; k < kPairCount; ++k) {
        PairResult& pair = result[k];
        pair.ecf = ecf[k];
        pair.sales = sales[iatIndex == 0 ? 0 : 1][k];
        pair.difference = pair.ecf - pair.sales;
        // As the verification pass decides it on the texts shown: equal amounts, equal texts.
        pair.colour = pair.ecf == pair.sales  ? Colour::Green
                      : pair.ecf < pair.sales ? Colour::Yellow
                                              : Colour::Red;
    }
    return result;
}

bool ReportedReduction::agrees(int iatIndex) const {
    const auto all = pairs(iatIndex);
    return std::all_of(all.begin(), all.end(),
                       [](const PairResult& pair) { return pair.colour == Colour::Green; });
}

void runBatchedReport(DatabaseObjects& db, const std::vector<ReductionKey>& keys,
                      const std::function<void(const ReportedReduction&)>& onLine) {
    db::Query reductions(db.ZConnection1, "ZQueryReducoes");
    reductions.setSQL(kPrinterReductions);
    db::Query items(db.ZConnection1, "ZQueryItens");
    items.setSQL(kPrinterItems);
    items.setForwardOnly(true);  // streamed: nothing holds a printer's items
    PrinterWalk walk(reductions, items);
    // The keys come ordered by serial number: each printer's keys are together.
    for (auto begin = keys.begin(); begin != keys.end();) {
        auto end = std::find_if(begin, keys.end(), [&](const ReductionKey& key) {
            return key.serial != begin->serial;
        });
        for (const ReportedReduction& line : walk.run(begin, end)) onLine(line);
        begin = end;
    }
}

}  // namespace conferez
