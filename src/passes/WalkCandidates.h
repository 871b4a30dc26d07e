#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

}  // namespace conferez::correction
