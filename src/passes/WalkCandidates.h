#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "arithmetic/Variant.h"
#include "database/Query.h"
#include "passes/Pairs.h"

// Which of the day's rows the correction walk decides with, chosen as the day streams past.
namespace conferez::correction {

// Where a row stands in the walk's order: by quantity, then idMovimentacao, then idItem (a null
// first, as the server orders it), then as the server sent it. The quantity compares as its
// column computes: a decimal exactly, a double as a double.
struct WalkKey {
    std::string qtde;       // a decimal's text, for an exact column
    double qtdeNumber = 0;  // for a floating-point column
    bool exactQtde = true;
    std::int64_t idMovimentacao = 0;
    std::optional<std::int64_t> idItem;
    std::size_t arrival = 0;

    bool operator<(const WalkKey& other) const;
};

// A null quantity counts as below 1: the walk never changes such a row.
bool belowOne(const Variant& quantity);

// A whole number column's value; none for a null.
std::optional<std::int64_t> wholeOf(const db::Query& rows, int index);

// -1, 0 or 1 as decimal text `a` (as the server writes a number: "-12.500", "3") is below, equal
// to or above `b`.
int compareDecimalTexts(const std::string& a, const std::string& b);

// Keeps, for each corrected total, the first `keep` rows in the walk's order that count in it, of
// the rows offered one by one; never more than that many a total.
class CandidateKeeper {
  public:
    explicit CandidateKeeper(std::size_t keep) : keep_(keep) {}

    // A row that counts in the totals of `pairs` (1 << k for each total k).
    void offer(unsigned pairs, const WalkKey& key);

    // The rows kept: for each, by idMovimentacao and idItem, the totals it was kept for.
    std::map<std::pair<std::int64_t, std::optional<std::int64_t>>, unsigned> kept() const;
    // The movements of the rows kept, each once.
    std::vector<std::int64_t> movements() const;
    // Whether a total had more rows than were kept.
    const std::array<bool, kPairCount>& more() const { return more_; }

  private:
    std::size_t keep_;
    std::array<std::vector<WalkKey>, kPairCount> heaps_;  // max-heaps of the rows kept
    std::array<bool, kPairCount> more_{};
};

// Where a result holds what places a row in the walk's order, and what it counts in (contaItem),
// resolved once per result.
class WalkKeys {
  public:
    // Offers the current row to `keeper` when it counts in a corrected total and its quantity is
    // 1 or more; `arrival` is its place in the result.
    void offerCurrentRow(CandidateKeeper& keeper, std::size_t arrival) const;

  private:
    friend std::optional<WalkKeys> walkKeysOf(const db::Query& rows);
    const db::Query* rows_ = nullptr;
    int qtde_ = 0, idMovimentacao_ = 0, idItem_ = 0, counts_ = 0;
    bool exactQtde_ = true;
};

// None where the server orders the quantity or a key as a text: then the server alone can tell
// the walk's order.
std::optional<WalkKeys> walkKeysOf(const db::Query& rows);

}  // namespace conferez::correction
