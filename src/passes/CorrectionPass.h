#pragma once

#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "arithmetic/Currency.h"
#include "arithmetic/Variant.h"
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

// One store about to be sent, or just sent: the change, and the row as the correction's read
// gave it. The store names the row in `itens` by `idItem`, the table's primary key; a table
// without one is named by every column listed here, with their values as read.
struct ItemStore {
    const ItemCorrection& change;
    std::vector<std::pair<std::string, Variant>> row;  // the columns of `itens` read, in order
};

struct CorrectionOptions {
    bool dryRun = false;  // walk and report, write nothing
    std::function<void(const ItemCorrection&)> onCorrection;
    // Called just before a store is sent (never in a dry run); an error it raises stops the pass
    // with nothing sent for that store.
    std::function<void(const ItemStore&)> beforeStore;
    // Called just after a store was sent: `failure` is null when it was written, else the error
    // that the pass then raises.
    std::function<void(const ItemStore&, std::exception_ptr failure)> afterStore;
};

inline constexpr const char* kUnfinishedVerification =
    "A última verificação não foi concluída; nenhum valor foi corrigido. Clique em Filtrar e "
    "confira os totais antes de corrigir.";

inline constexpr const char* kScreenChanged =
    "O número de série, a data, o modo IAT ou a conexão na tela mudaram desde a última "
    "verificação; nenhum valor foi corrigido. Clique em Filtrar antes de corrigir.";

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

// The verification pass that ends every pass that writes, so that the window shows what the
// database now holds: its result into `closing`; when it fails, its error replaces `error`.
void runClosingVerification(WindowPort& window, DatabaseObjects& db, PassState& state,
                            VerificationResult& closing, std::exception_ptr& error);

// The text of the correction item query, for measuring it on its own.
const char* correctionItemQueryText();

// The columns of `itens` that the correction item query reads, in ItemStore::row's order.
std::vector<std::string> correctionItemColumns();

}  // namespace conferez
