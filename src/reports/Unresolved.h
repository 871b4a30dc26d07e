#pragma once

#include <string>
#include <vector>

#include "passes/CorrectionPass.h"
#include "passes/MonthCorrection.h"

// What a person reads of the corrected totals that a correction leaves different.
namespace conferez::reports {

// "Descontos: 1,00 (nenhum item com desconto maior que zero ... entre os cupons do dia)".
std::string unresolvedText(const UnresolvedTotal& total);
// The totals' unresolvedText in order, "; " between them; empty for none.
std::string unresolvedList(const std::vector<UnresolvedTotal>& totals);

// The message after a correction that leaves totals different, a line a total ("Totais que
// ficaram diferentes depois da correção:" ...); empty when it leaves none. A dry
// run's says what the correction would leave.
std::string unresolvedMessage(const std::vector<UnresolvedTotal>& totals, bool dryRun);

// The days of a step over many days left with such a difference, counted by total and reason:
// "2 dias ficaram com total diferente depois da correção: Descontos em 1 dia (nenhum item ...);
// Líquido em 1 dia (...)."
// (`dryRun`: would stay); empty when there is none.
std::string unresolvedDaysText(const UnresolvedDays& days, bool dryRun);

}  // namespace conferez::reports
