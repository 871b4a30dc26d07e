/*
 * Picks, from a day's rows read one at a time, the few that come first in the correction walk for
 * each total. walkKeysOf looks up the columns once and refuses a result whose order cannot be
 * reproduced here. offerCurrentRow then turns the current row into a WalkKey and offers it to a
 * CandidateKeeper, which holds one bounded heap per total. After the last row, kept() and
 * movements() read the heaps out.
 */
#include "passes/WalkCandidates.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <string_view>

namespace conferez::correction {
namespace {

// A decimal text's sign, whole digits (no leading zeros) and decimals (no trailing zeros).
struct DecimalParts {
    bool negative = false;
    std::string_view whole;
    std::string_view decimals;
};

// The parts are views into `text`, which must outlive them. "-012.500" gives negative, "12" and
// "5"; "-0.00" leaves both parts empty and loses its sign, so it equals "0".
DecimalParts partsOf(std::string_view text) {
    DecimalParts p;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        p.negative = text[0] == '-';
        text.remove_prefix(1);
    }
    const std::size_t point = text.find('.');
    p.whole = text.substr(0, point);
    p.decimals = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    while (!p.whole.empty() && p.whole.front() == '0') p.whole.remove_prefix(1);
    while (!p.decimals.empty() && p.decimals.back() == '0') p.decimals.remove_suffix(1);
    if (p.whole.empty() && p.decimals.empty())
        p.negative = false;  // -0 is 0
    return p;
}

int compareMagnitudes(const DecimalParts& a, const DecimalParts& b) {
    // With leading zeros gone, the longer whole part is the larger number, and equal lengths
    // compare digit by digit.
    if (a.whole.size() != b.whole.size())
        return a.whole.size() < b.whole.size() ? -1 : 1;
    if (const int c = a.whole.compare(b.whole); c != 0)
        return c < 0 ? -1 : 1;
    // Decimals compare from the left whatever their length: "5" is above "45" as 0.5 is above
    // 0.45, and "1" is below "12".
    const int c = a.decimals.compare(b.decimals);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

bool belowOne(const Variant& quantity) {
    return quantity.isNull() || toDouble(quantity) < 1.0;
}

std::optional<std::int64_t> wholeOf(const db::Query& rows, int index) {
    const std::string text = rows.asString(index);
    std::int64_t value = 0;
    // A number too large for 64 bits gives none, as an empty text does.
    if (text.empty() ||
        std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc())
        return std::nullopt;
    return value;
}

std::optional<WalkKeys> walkKeysOf(const db::Query& rows) {
    WalkKeys keys;
    // Only the address is kept, so the query must outlive the WalkKeys.
    keys.rows_ = &rows;
    keys.qtde_ = rows.fieldIndex("qtde");
    keys.idMovimentacao_ = rows.fieldIndex("idMovimentacao");
    keys.idItem_ = rows.fieldIndex("idItem");
    keys.counts_ = rows.fieldIndex("contaItem");
    const db::Query::NumberKind qtde = rows.numberKind(keys.qtde_);
    if (qtde == db::Query::NumberKind::Text ||
        rows.numberKind(keys.idMovimentacao_) != db::Query::NumberKind::Whole ||
        rows.numberKind(keys.idItem_) != db::Query::NumberKind::Whole)
        return std::nullopt;
    // Whole and decimal quantities compare as exact text; only an approximate column compares as
    // doubles.
    keys.exactQtde_ = qtde != db::Query::NumberKind::Approximate;
    return keys;
}

void WalkKeys::offerCurrentRow(CandidateKeeper& keeper, std::size_t arrival) const {
    const db::Query& rows = *rows_;
    // contaItem is read as a bit mask, bit k standing for total k; 0 means the row counts in none.
    const auto pairs = static_cast<unsigned>(rows.asInteger(counts_));
    if (pairs == 0 || belowOne(rows.value(qtde_)))
        return;
    WalkKey key;
    key.exactQtde = exactQtde_;
    if (exactQtde_)
        key.qtde = rows.asString(qtde_);
    else
        key.qtdeNumber = rows.asFloat(qtde_);
    key.idMovimentacao = wholeOf(rows, idMovimentacao_).value_or(0);
    key.idItem = wholeOf(rows, idItem_);
    key.arrival = arrival;
    keeper.offer(pairs, key);
}

int compareDecimalTexts(const std::string& a, const std::string& b) {
    const DecimalParts x = partsOf(a), y = partsOf(b);
    if (x.negative != y.negative)
        return x.negative ? -1 : 1;
    // Between two negatives the larger magnitude is the lower number: for "-3" and "-12" the
    // magnitudes give -1, so the result is 1.
    const int magnitude = compareMagnitudes(x, y);
    return x.negative ? -magnitude : magnitude;
}

bool WalkKey::operator<(const WalkKey& other) const {
    // Only this key's exactQtde is consulted, so keys compared with each other must come from the
    // same result.
    const int q = exactQtde                       ? compareDecimalTexts(qtde, other.qtde)
                  : qtdeNumber < other.qtdeNumber ? -1
                  : qtdeNumber > other.qtdeNumber ? 1
                                                  : 0;
    if (q != 0)
        return q < 0;
    if (idMovimentacao != other.idMovimentacao)
        return idMovimentacao < other.idMovimentacao;
    // The two differ here, so at most one is null, and the null one goes first.
    if (idItem != other.idItem)
        return !idItem || (other.idItem && *idItem < *other.idItem);
    return arrival < other.arrival;
}

void CandidateKeeper::offer(unsigned pairs, const WalkKey& key) {
    for (int k = 0; k < kPairCount; ++k) {
        // With pairs = 5 (binary 101) the row is offered to totals 0 and 2.
        if (!(pairs >> k & 1u))
            continue;
        std::vector<WalkKey>& heap = heaps_[k];
        if (heap.size() < keep_) {
            heap.push_back(key);
            std::push_heap(heap.begin(), heap.end());
            continue;
        }
        // The heap is full, so one row is left out whether the new one is dropped or replaces
        // another.
        more_[k] = true;
        // front() is the kept row latest in the walk's order, and it alone can be displaced. With
        // keep_ = 2 and quantities 3 and 5 held, a 4 replaces the 5, while a 6 is dropped. keep_
        // must be at least 1, or front() would read an empty heap.
        if (key < heap.front()) {
            std::pop_heap(heap.begin(), heap.end());
            heap.back() = key;
            std::push_heap(heap.begin(), heap.end());
        }
    }
}

std::map<std::pair<std::int64_t, std::optional<std::int64_t>>, unsigned> CandidateKeeper::kept()
    const {
    std::map<std::pair<std::int64_t, std::optional<std::int64_t>>, unsigned> rows;
    for (int k = 0; k < kPairCount; ++k) {
        // A row kept for several totals becomes one entry with their bits joined: totals 0 and 2
        // give 5.
        for (const WalkKey& key : heaps_[k]) rows[{key.idMovimentacao, key.idItem}] |= 1u << k;
    }
    return rows;
}

std::vector<std::int64_t> CandidateKeeper::movements() const {
    std::set<std::int64_t> movements;
    for (const std::vector<WalkKey>& heap : heaps_) {
        for (const WalkKey& key : heap) movements.insert(key.idMovimentacao);
    }
    return {movements.begin(), movements.end()};
}

}  // namespace conferez::correction
