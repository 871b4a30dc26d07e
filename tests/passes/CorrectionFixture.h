#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "PassFixture.h"
#include "arithmetic/Variant.h"
#include "passes/CorrectionPass.h"

namespace conferez {

// For printing reported corrections in tests; found by argument-dependent lookup.
inline std::ostream& operator<<(std::ostream& out, const ItemCorrection& c) {
    return out << "{item " << c.idItem << ", movement " << c.idMovimentacao << ", " << c.column
               << ": " << c.oldValue.text() << " -> " << c.newValue.text() << "}";
}

}  // namespace conferez

namespace conferez::testing {

inline Currency money(const std::string& text) {
    return toCurrency(Variant(text));
}

// An amount as an SQL literal.
inline std::string sqlAmount(Currency amount) {
    std::string text = amount.text();
    for (char& c : text) {
        if (c == ',')
            c = '.';
    }
    return text;
}

// The differences (printer minus items) that a scenario asks the verification pass to find, in
// the order of the four corrections.
struct Differences {
    std::string cancelamentos = "0";
    std::string descontos = "0";
    std::string acrescimos = "0";
    std::string VendaLiquida = "0";
};

// One cell that a scenario expects the correction pass to change.
struct Change {
    std::string table;
    int id;  // the row's primary key
    std::string column;
    std::string value;  // as the server gives it back, e.g. "10.5000"
};

// Every row of the four tables, keyed by table, then by primary key; a row maps column to value.
using Snapshot = std::map<std::string, std::map<std::string, std::map<std::string, std::string>>>;

// The printer BE... with its previous reduction (COO 100) and the reduction of 13 January 2017
// (COO 110), so that the coupons with numNF 101 to 109 are the ones verified and corrected.
class CorrectionFixture : public PassFixture {
  protected:
    CorrectionFixture() {
        addReduction({.dtMovimento = "2017-01-12", .CRZ = "99", .COO = "100"});
        reductionId = addReduction({.CRZ = "100", .COO = "110"});
    }

    int movement(const Text& stMov = "E", const Text& serial = kSerial) {
        return addMovement({.CCF = std::to_string(++lastCcf),
                            .stMov = stMov,
                            .numFabricacao = serial,
                            .numNF = std::to_string(100 + lastCcf)});
    }

    // Sets the reduction's totals to the sales totals that the items give plus the differences,
    // then runs the verification pass that the correction will take up.
    void setDifferences(const Differences& d) {
        filtrar();
        const Currency cancelamentos = state.TotalCancelamento() + money(d.cancelamentos);
        const Currency descontos = state.TotalDesconto() + money(d.descontos);
        const Currency acrescimos = state.TotalAcrescimo() + money(d.acrescimos);
        const Currency liquida = state.TotalLiquido() + money(d.VendaLiquida);
        const Currency bruta = liquida + cancelamentos + descontos;
        const std::string id = std::to_string(reductionId);
        database.exec("UPDATE reducoes SET gtInicial = 1000, gt = 1000 + " + sqlAmount(bruta) +
                      " WHERE idReducao = " + id);
        database.exec("DELETE FROM totalizadores WHERE idReducao = " + id);
        addTotalizer(reductionId, "Can-T", sqlAmount(cancelamentos));
        addTotalizer(reductionId, "DT", sqlAmount(descontos));
        addTotalizer(reductionId, "AT", sqlAmount(acrescimos));
        filtrar();
        const Row shown = differenceTexts();
        ASSERT_EQ(
            (std::vector<std::string>{shown[1], shown[2], shown[3], shown[4]}),
            (std::vector<std::string>{money(d.cancelamentos).text(), money(d.descontos).text(),
                                      money(d.acrescimos).text(), money(d.VendaLiquida).text()}));
        ASSERT_TRUE(state.verification.complete);
    }

    std::vector<ItemCorrection> corrigir(bool dryRun = false) {
        std::vector<ItemCorrection> made;
        CorrectionOptions options;
        options.dryRun = dryRun;
        options.journal.onCorrection = [&](const ItemCorrection& c) { made.push_back(c); };
        runCorrectionPass(window, objects, state, options);
        return made;
    }

    // Runs the pass expecting it to raise; returns the message, with the corrections reported.
    std::string corrigirFailing(std::vector<ItemCorrection>* made = nullptr,
                                std::function<void(const ItemCorrection&)> hook = {}) {
        CorrectionOptions options;
        options.journal.onCorrection = [&](const ItemCorrection& c) {
            if (made)
                made->push_back(c);
            if (hook)
                hook(c);
        };
        try {
            runCorrectionPass(window, objects, state, options);
        } catch (const std::exception& e) {
            return e.what();
        }
        ADD_FAILURE() << "the correction pass raised no error";
        return {};
    }

    std::string cell(const std::string& table, const std::string& key, int id,
                     const std::string& column) {
        return database.queryScalar("SELECT " + column + " FROM " + table + " WHERE " + key +
                                    " = " + std::to_string(id));
    }
    std::string itemCell(int idItem, const std::string& column) {
        return cell("itens", "idItem", idItem, column);
    }

    Snapshot snapshot() {
        Snapshot s;
        for (const char* table : {"reducoes", "totalizadores", "movimentacao", "itens"}) {
            std::vector<std::string> columns;
            for (const auto& c : database.queryRows(std::string("SHOW COLUMNS FROM ") + table)) {
                columns.push_back(c.at(0));
            }
            auto& rows = s[table];
            for (const auto& r : database.queryRows(std::string("SELECT * FROM ") + table)) {
                auto& row = rows[r.at(0)];
                for (std::size_t k = 0; k < columns.size(); ++k) row[columns[k]] = r.at(k);
            }
        }
        return s;
    }

    // Exactly the given cells differ between the two snapshots, holding the given values, and no
    // row of any of the four tables appeared, vanished or changed otherwise.
    static void expectOnlyChanges(const Snapshot& before, const Snapshot& after,
                                  const std::vector<Change>& changes) {
        Snapshot expected = before;
        for (const Change& c : changes) {
            std::string& value = expected.at(c.table).at(std::to_string(c.id)).at(c.column);
            EXPECT_NE(value, c.value) << c.table << " " << c.id << " " << c.column
                                      << " already held the value the scenario expects";
            value = c.value;
        }
        for (const auto& [table, rows] : expected) {
            EXPECT_EQ(rows.size(), after.at(table).size()) << table;
            for (const auto& [id, row] : rows) {
                const auto found = after.at(table).find(id);
                if (found == after.at(table).end()) {
                    ADD_FAILURE() << table << " row " << id << " vanished";
                    continue;
                }
                for (const auto& [column, value] : row) {
                    EXPECT_EQ(found->second.at(column), value)
                        << table << " row " << id << " column " << column;
                }
            }
        }
    }

    int reductionId = 0;
    int lastCcf = 0;
};

// The demo database's day that differs, its first printer's 13/01/2017, in the case's IAT mode.
class DemoDayFixture : public PassFixture, public ::testing::WithParamInterface<IatMode> {
  protected:
    DemoDayFixture() {
        database.runFile(test::supportDir() + "/../../demo/demo.sql");
        window.screen.serial = "BE091210100011223344";
        window.screen.date = {2017, 1, 13};
        window.screen.iatMode = GetParam();
    }
};

}  // namespace conferez::testing
