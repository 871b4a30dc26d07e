#pragma once

#include <string>

#include "PrivateServer.h"

namespace conferez::faults {

inline constexpr const char* kSerial = "BE0000FAULT0001";

// The printer's reduction of 13 January 2017 after the one of the 12th (COO 100), so that the
// coupons with numNF 101 to 109 are the ones verified; gross is gt - gtInicial, and each of the
// other totals, when not empty, is a totalizer of its letter. In the admin's current database.
inline void addReductions(AdminClient& admin, const std::string& serial, const std::string& gross,
                          const std::string& cancellations = "",
                          const std::string& discounts = "") {
    const std::string s = admin.quote(serial);
    admin.run(
        "INSERT INTO reducoes (idEcf, numFabricacao, dtMovimento, CRZ, COO, gt, gtInicial) "
        "VALUES (1, " +
        s + ", '2017-01-12', 99, 100, 1000, 1000), (1, " + s + ", '2017-01-13', 100, 110, 1000 + " +
        gross + ", 1000)");
    const std::string id = admin.scalar("SELECT MAX(idReducao) FROM reducoes");
    if (!cancellations.empty())
        admin.run("INSERT INTO totalizadores (idReducao, codTotalizador, valor) VALUES (" + id +
                  ", 'Can-T', " + cancellations + ")");
    if (!discounts.empty())
        admin.run("INSERT INTO totalizadores (idReducao, codTotalizador, valor) VALUES (" + id +
                  ", 'DT', " + discounts + ")");
}

inline std::string addMovement(AdminClient& admin, const std::string& serial, int ccf, int numNF) {
    admin.run("INSERT INTO movimentacao (CCF, stMov, tpNota, numFabricacao, numNF) VALUES (" +
              std::to_string(ccf) + ", 'E', 'CF', " + admin.quote(serial) + ", " +
              std::to_string(numNF) + ")");
    return admin.scalar("SELECT LAST_INSERT_ID()");
}

inline std::string addItem(AdminClient& admin, const std::string& movement, const std::string& qtde,
                           const std::string& valUn, const std::string& valDesconto = "0",
                           const std::string& cancelado = "N") {
    admin.run(
        "INSERT INTO itens (idMovimentacao, idProduto, qtde, valUn, valAcrecimo, "
        "valDesconto, subTotal, cancelado) VALUES (" +
        movement + ", 1, " + qtde + ", " + valUn + ", 0, " + valDesconto + ", NULL, '" + cancelado +
        "')");
    return admin.scalar("SELECT LAST_INSERT_ID()");
}

// One coupon with one item of qtde 1 and the given unit price, and a reduction whose gross (and
// net sale) is `gross`: a net sale difference of gross - valUn for "Corrigir" to fix.
inline std::string addOneItemDay(AdminClient& admin, const std::string& serial,
                                 const std::string& valUn, const std::string& gross) {
    addReductions(admin, serial, gross);
    return addItem(admin, addMovement(admin, serial, 1, 101), "1", valUn);
}

}  // namespace conferez::faults
