#include "reports/Unresolved.h"

#include "reports/Texts.h"

namespace conferez::reports {

std::string unresolvedText(const UnresolvedTotal& total) {
    return std::string(kPairs[total.pair].caption) + ": " + amountText(total.difference) + " (" +
           unresolvedReasonWords(total.pair, total.reason) + ")";
}

std::string unresolvedList(const std::vector<UnresolvedTotal>& totals) {
    std::string text;
    for (const UnresolvedTotal& u : totals) text += (text.empty() ? "" : "; ") + unresolvedText(u);
    return text;
}

std::string unresolvedMessage(const std::vector<UnresolvedTotal>& totals, bool dryRun) {
    if (totals.empty())
        return {};
    std::string text = dryRun ? "Totais que ficariam diferentes depois da correção:"
                              : "Totais que ficaram diferentes depois da correção:";
    for (const UnresolvedTotal& u : totals) text += "\n" + unresolvedText(u) + ".";
    return text;
}

std::string unresolvedDaysText(const UnresolvedDays& days, bool dryRun) {
    if (days.days == 0)
        return {};
    const auto count = [](std::size_t n) {
        return std::to_string(n) + (n == 1 ? " dia" : " dias");
    };
    std::string text =
        count(days.days) +
        (days.days == 1 ? (dryRun ? " ficaria" : " ficou") : (dryRun ? " ficariam" : " ficaram")) +
        " com total diferente depois da correção: ";
    for (std::size_t n = 0; n < days.totals.size(); ++n) {
        const UnresolvedDays::Total& t = days.totals[n];
        text += (n == 0 ? "" : "; ") + std::string(kPairs[t.pair].caption) + " em " +
                count(t.days) + " (" + unresolvedReasonWords(t.pair, t.reason) + ")";
    }
    return text + ".";
}

}  // namespace conferez::reports
