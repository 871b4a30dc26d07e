#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "arithmetic/Currency.h"
#include "passes/PassState.h"
#include "passes/WindowPort.h"

namespace conferez {

// One change the correction walk makes (or, in a dry run, would make) to an item row.
struct ItemCorrection {
    std::string idItem;  // the row's identifier as text, for reports
    std::string idMovimentacao;
    std::string column;  // "valUn", "valDesconto" or "valAcrecimo"
    Currency oldValue;
    Currency newValue;
};

struct CorrectionOptions {
    bool dryRun = false;  // walk and report, write nothing
    std::function<void(const ItemCorrection&)> onCorrection;
};

// The pass refused to write because what the window shows was not verified to the end; what()
// is the text the operator sees.
class CorrectionRefused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kUnfinishedVerification =
    "A última verificação não foi concluída; nenhum valor foi corrigido. Clique em Filtrar e "
    "confira os totais antes de corrigir.";

// "Corrigir": writes each remaining difference into one qualifying item row, then always runs the
// verification pass again; an error that stopped it is raised only after that closing pass.
void runCorrectionPass(WindowPort& window, DatabaseObjects& db, PassState& state,
                       const CorrectionOptions& options = {});

// The texts of the correction item query and of the movement status lookup, for measuring them
// on their own.
const char* correctionItemQueryText();
const char* movementStatusLookupText();

}  // namespace conferez
