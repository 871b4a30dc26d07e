#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "arithmetic/Currency.h"
#include "passes/PassState.h"
#include "passes/VerificationResult.h"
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

inline constexpr const char* kUnfinishedVerification =
    "A última verificação não foi concluída; nenhum valor foi corrigido. Clique em Filtrar e "
    "confira os totais antes de corrigir.";

// What a correction pass did, in the order it happened.
struct CorrectionResult {
    bool dataOk = false;  // the four totals already agreed: "Dados Ok", nothing read or written
    std::vector<ItemCorrection> changes;  // stored, or in a dry run that would have been
    VerificationResult closing;           // the closing verification, complete or not
    std::exception_ptr error;  // what stopped the pass, or the closing verification's own error
};

// "Corrigir": writes each remaining difference into one qualifying item row, then always runs the
// verification pass again. Raises nothing: an error is returned, after the closing pass.
CorrectionResult runCorrection(WindowPort& window, DatabaseObjects& db, PassState& state,
                               const CorrectionOptions& options = {});

// The same for the window's click: the error that stopped it is raised after the closing pass.
void runCorrectionPass(WindowPort& window, DatabaseObjects& db, PassState& state,
                       const CorrectionOptions& options = {});

// The texts of the correction item query and of the movement status lookup, for measuring them
// on their own.
const char* correctionItemQueryText();
const char* movementStatusLookupText();

}  // namespace conferez
