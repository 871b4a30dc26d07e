#pragma once

#include <gtest/gtest.h>

#include <array>
#include <exception>
#include <optional>
#include <string>

#include "RecordingWindow.h"
#include "passes/Pairs.h"
#include "passes/PassState.h"
#include "passes/VerificationPass.h"
#include "support/TestServer.h"

namespace conferez::testing {

// A text column's value in a fixture row: nullopt is SQL NULL.
using Text = std::optional<std::string>;
// A numeric column's value written as an SQL literal: "12.34", "NULL".
using Number = std::string;

// A missing value becomes the bare word NULL, while an empty string becomes two quotes.
// Backslashes are escaped as well as quotes, because MySQL reads a backslash inside a string as an
// escape: BE'0911 becomes 'BE\'0911'.
inline std::string sqlText(const Text& value) {
    if (!value)
        return "NULL";
    std::string quoted = "'";
    for (char c : *value) {
        if (c == '\'' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

inline constexpr const char* kSerial = "BE091110100011220911";

// By default gt equals gtInicial, so the printer's gross is 0, and COO 1000 ends the day's coupon
// range at 999, which takes in the default numNF of 500 below.
struct Reduction {
    Number idEcf = "1";
    Text numFabricacao = kSerial;
    Text dtMovimento = "2017-01-13";
    Number CRZ = "100";
    Number COO = "1000";
    Number gt = "5000.00";
    Number gtInicial = "5000.00";
};

struct Movement {
    Number CCF = "1";
    Text stMov = "E";
    Text tpNota = "CF";
    Text numFabricacao = kSerial;
    Number numNF = "500";
};

struct Item {
    Number qtde = "1";
    Number valUn = "0";
    Number valAcrecimo = "0";
    Number valDesconto = "0";
    Text cancelado = "N";
};

using Row = std::array<std::string, 5>;

// A fresh database with the four tables, the form's database objects and state, and a headless
// window whose connection edits reach the database; the serial number edit holds kSerial and the
// date a Reduction's day.
class PassFixture : public ::testing::Test {
  protected:
    PassFixture() {
        test::configure(objects.connection, database);
        window.screen.connection.hostName = objects.connection.hostName();
        window.screen.connection.user = objects.connection.user();
        window.screen.connection.password = test::serverAddress().password;
        window.screen.connection.database = database.name();
        window.screen.serial = kSerial;
        window.screen.date = CalendarDate{2017, 1, 13};  // a Reduction's dtMovimento
    }

    // The text of a pass's error; empty where there is none.
    static std::string errorOf(std::exception_ptr error) {
        if (!error)
            return {};
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return e.what();
        }
    }

    int addReduction(const Reduction& r) {
        database.exec(
            "INSERT INTO reducoes (idEcf, numFabricacao, dtMovimento, CRZ, COO, gt, gtInicial) "
            "VALUES (" +
            r.idEcf + ", " + sqlText(r.numFabricacao) + ", " + sqlText(r.dtMovimento) + ", " +
            r.CRZ + ", " + r.COO + ", " + r.gt + ", " + r.gtInicial + ")");
        return lastId();
    }
    void addTotalizer(int idReducao, const Text& codTotalizador, const Number& valor) {
        database.exec("INSERT INTO totalizadores (idReducao, codTotalizador, valor) VALUES (" +
                      std::to_string(idReducao) + ", " + sqlText(codTotalizador) + ", " + valor +
                      ")");
    }
    int addMovement(const Movement& m) {
        database.exec(
            "INSERT INTO movimentacao (CCF, stMov, tpNota, numFabricacao, numNF) VALUES (" + m.CCF +
            ", " + sqlText(m.stMov) + ", " + sqlText(m.tpNota) + ", " + sqlText(m.numFabricacao) +
            ", " + m.numNF + ")");
        return lastId();
    }
    // subTotal is stored as NULL in every item, so the totals the tests expect can come only from
    // quantity, price, increase and discount.
    int addItem(int idMovimentacao, const Item& i) {
        database.exec(
            "INSERT INTO itens (idMovimentacao, idProduto, qtde, valUn, valAcrecimo, valDesconto, "
            "subTotal, cancelado) VALUES (" +
            std::to_string(idMovimentacao) + ", 1, " + i.qtde + ", " + i.valUn + ", " +
            i.valAcrecimo + ", " + i.valDesconto + ", NULL, " + sqlText(i.cancelado) + ")");
        return lastId();
    }
    // A coupon with one plain item of the given unit price.
    int addCoupon(const Movement& m, const Number& valUn) {
        // The id returned is the movement's, not the item's, so a test can hang further items on
        // the same coupon.
        const int id = addMovement(m);
        addItem(id, Item{.valUn = valUn});
        return id;
    }

    void filtrar() { runVerificationPass(window, objects, state); }

    Row ecfTexts() { return window.shown.printerTotals; }
    Row salesTexts() { return window.shown.salesTotals; }
    Row differenceTexts() { return window.shown.differences; }
    std::array<Rgb, 5> salesColours() {
        std::array<Rgb, 5> colours;
        for (std::size_t k = 0; k < colours.size(); ++k)
            colours[k] = window.shown.colours[k].value();
        return colours;
    }
    Row salesTotals() const {
        return {state.TotalBruto().text(), state.TotalCancelamento().text(),
                state.TotalDesconto().text(), state.TotalAcrescimo().text(),
                state.TotalLiquido().text()};
    }

    // Members are destroyed in reverse order: the connection inside objects goes before the
    // database it is connected to.
    test::TestDatabase database{test::Schema::Standard};
    DatabaseObjects objects;
    PassState state;
    RecordingWindow window;

  private:
    // LAST_INSERT_ID() is replaced by the next insert on the connection, so it has to be read
    // straight after the row it belongs to.
    int lastId() { return std::stoi(database.queryScalar("SELECT LAST_INSERT_ID()")); }
};

}  // namespace conferez::testing
