#include "passes/CorrectionPass.h"

#include <vector>

namespace conferez {

std::vector<ItemCorrection> CorrectionPlan::changes() const {
    std::vector<ItemCorrection> changes;
    for (const PlannedStore& p : stores) changes.push_back(p.change);
    return changes;
}

const char* unresolvedReasonName(PairIndex pair, UnresolvedReason reason) {
    switch (reason) {
        case UnresolvedReason::NoRow:
            switch (pair) {
                case kCancellations:
                    return "no-cancelled-item";
                case kDiscounts:
                    return "no-discounted-item";
                case kIncreases:
                    return "no-increased-item";
                default:
                    return "no-sold-item";
            }
        case UnresolvedReason::BelowZero:
            return "below-zero";
        case UnresolvedReason::NoExactValue:
            return pair == kDiscounts   ? "no-exact-discount"
                   : pair == kIncreases ? "no-exact-increase"
                                        : "no-unit-price";
        case UnresolvedReason::NotCorrected:
            return "gross-not-corrected";
    }
    return "";
}

const char* unresolvedReasonWords(PairIndex pair, UnresolvedReason reason) {
    switch (reason) {
        case UnresolvedReason::NoRow:
            switch (pair) {
                case kCancellations:
                    return "nenhum item cancelado com quantidade 1 ou mais e valores preenchidos "
                           "entre os cupons do dia";
                case kDiscounts:
                    return "nenhum item vendido com desconto maior que zero e quantidade 1 ou "
                           "mais entre os cupons do dia";
                case kIncreases:
                    return "nenhum item vendido com acréscimo maior que zero e quantidade 1 ou "
                           "mais entre os cupons do dia";
                default:
                    return "nenhum item vendido com quantidade 1 ou mais e valores preenchidos "
                           "entre os cupons do dia";
            }
        case UnresolvedReason::BelowZero:
            switch (pair) {
                case kDiscounts:
                    return "a diferença deixaria o desconto de cada item com desconto em zero ou "
                           "menos";
                case kIncreases:
                    return "a diferença deixaria o acréscimo de cada item com acréscimo em zero ou "
                           "menos";
                default:
                    return "a diferença deixaria o valor unitário de cada item que a aceita em "
                           "zero ou menos";
            }
        case UnresolvedReason::NoExactValue:
            switch (pair) {
                case kDiscounts:
                    return "nenhum desconto de até três casas, acima de zero, leva um item à "
                           "diferença exata";
                case kIncreases:
                    return "nenhum acréscimo de até três casas, acima de zero, leva um item à "
                           "diferença exata";
                default:
                    return "nenhum valor unitário de até três casas, acima de zero, leva um item "
                           "à diferença exata";
            }
        case UnresolvedReason::NotCorrected:
            return "a venda bruta não é corrigida: acompanha os outros totais, salvo o "
                   "arredondamento de cada item e os itens que só contam nela";
    }
    return "";
}

const char* storeOutcomeName(StoreOutcome outcome) {
    switch (outcome) {
        case StoreOutcome::Written:
            return "written";
        case StoreOutcome::NotWritten:
            return "not-written";
        case StoreOutcome::Conflict:
            return "conflict";
        case StoreOutcome::Unknown:
            return "unknown";
    }
    return "";
}

const char* storeOutcomeWords(StoreOutcome outcome) {
    switch (outcome) {
        case StoreOutcome::Written:
            return "gravado";
        case StoreOutcome::NotWritten:
            return "não gravado";
        case StoreOutcome::Conflict:
            return "conflito: a linha mudou desde a leitura; nada foi sobrescrito";
        case StoreOutcome::Unknown:
            return "sem resposta do servidor: será conferido na próxima correção ou desfazer";
    }
    return "";
}

const char* lockingName(Locking locking) {
    switch (locking) {
        case Locking::None:
            return "none";
        case Locking::Transaction:
            return "transaction";
        case Locking::TableLocks:
            return "table-locks";
        case Locking::GuardOnly:
            return "guard-only";
    }
    return "";
}

}  // namespace conferez
