#pragma once

#include <cstdint>
#include <string>

#include "database/Connection.h"
#include "arithmetic/Currency.h"
#include "database/Query.h"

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

    // Whether the last verification pass found its reduction and ran to its end, and the serial
    // number it was run for: a correction must only ever write what the operator saw verified.
    bool lastPassComplete = false;
    std::string lastSerial;
};

// The database objects the form owns, shared by all passes.
struct DatabaseObjects {
    db::Connection ZConnection1;
    db::Query ZQuery1{ZConnection1, "ZQuery1"};
    db::Query ZQuery2{ZConnection1, "ZQuery2"};
    db::Query ZQuery3{ZConnection1, "ZQuery3"};
};

}  // namespace conferez
