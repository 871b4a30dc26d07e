#pragma once

#include <cstdint>

#include "arithmetic/Currency.h"
#include "database/Connection.h"
#include "database/Query.h"
#include "passes/Pairs.h"
#include "passes/VerificationResult.h"

namespace conferez {

// The state that the verification pass leaves for the correction pass; owned by the form.
struct PassState {
    std::int32_t cooInicial = 0;
    std::int32_t cooFinal = 0;
    Currency TotalBruto;
    Currency TotalCancelamento;
    Currency TotalDesconto;
    Currency TotalAcrescimo;
    Currency TotalLiquido;

    // What the last verification pass found, and whether it ran to its end: a correction must
    // only ever write what the operator saw verified.
    VerificationResult verification;

    // The sales total of a pair (kPairs order).
    Currency& salesTotal(int pair) { return this->*kSalesTotals[pair]; }
    const Currency& salesTotal(int pair) const { return this->*kSalesTotals[pair]; }

  private:
    static constexpr Currency PassState::*kSalesTotals[kPairCount] = {
        &PassState::TotalBruto, &PassState::TotalCancelamento, &PassState::TotalDesconto,
        &PassState::TotalAcrescimo, &PassState::TotalLiquido};
};

// The database objects the form owns, shared by all passes.
struct DatabaseObjects {
    db::Connection ZConnection1;
    db::Query ZQuery1{ZConnection1, "ZQuery1"};
    db::Query ZQuery2{ZConnection1, "ZQuery2"};
    db::Query ZQuery3{ZConnection1, "ZQuery3"};
};

}  // namespace conferez
