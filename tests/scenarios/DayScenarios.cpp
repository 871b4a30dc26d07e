// The demo's 13/01/2017 in the window: Filtrar and Corrigir as both windows show them, Detalhes,
// Desfazer after Corrigir, and what a correction could not fix.

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "form/Grids.h"
#include "scenarios/Steps.h"
#include "support/DemoDetails.h"

namespace conferez::scenarios {
namespace {

using enum form::Role;

// The texts, colours and hints of the fifteen amounts, a line each:
// "<object name>\t<text>\t<colour #rrggbb of a sales total, else ->\t<hint>".
Texts amountsShown(const WindowDriver& window) {
    Texts lines;
    for (const form::Control& c : form::kControls) {
        if (c.pair < 0)
            continue;
        const std::string colour = c.role == SalesTotal ? window.textColour(c.role, c.pair) : "-";
        lines.push_back(std::string(c.objectName) + "\t" + window.text(c.role, c.pair) + "\t" +
                        colour + "\t" + window.hint(c.role, c.pair));
    }
    return lines;
}

void theDemoDayAsBothWindowsShowIt(Stage& s) {
    WindowDriver& w = s.window;
    w.click(MissingCoupons);
    Texts lines{"after Filtrar"};
    w.click(Filtrar);
    for (std::string& line : amountsShown(w)) lines.push_back(std::move(line));
    s.check.that(w.screenshot("conferez-window-demo"), "the window's picture is written");
    lines.push_back("after Corrigir");
    w.click(Corrigir);
    for (std::string& line : amountsShown(w)) lines.push_back(std::move(line));
    lines.push_back("boxes");
    for (const Box& box : w.boxes) lines.push_back(box.kind + "\t" + box.text);
    s.check.equal(w.text(Difference, kGrossSale), "0", "the gross sale corrected");
    if (const char* file = std::getenv("CONFEREZ_WINDOW_SNAPSHOT")) {
        std::ofstream out(w.path(file), std::ios::binary);
        for (const std::string& line : lines) out << line << '\n';
        s.check.that(out.good(), std::string("written to ") + file);
    }
}

// What the Detalhes dialog shows as the operator reads it: the grid as it opens, whether the
// reason is in sight then, the CCF column once its title is clicked, and the lines "Copiar" puts
// on the clipboard. Its picture goes to the build folder.
struct DetailsShown {
    GridShown grid;
    bool pictured = false, reasonInSight = false;
    Texts ccfAscending, clipboardLines;
};

void readDetails(WindowDriver& window, OpenDialog& dialog, DetailsShown& shown) {
    const char* const grid = "tblDetalhes";
    shown.grid = dialog.grid(grid);
    shown.pictured = dialog.screenshot("conferez-detalhes");
    const std::size_t reason = shown.grid.column("Motivo"), ccf = shown.grid.column("CCF");
    if (reason < shown.grid.titles.size())
        shown.reasonInSight = dialog.columnInSight(grid, int(reason));
    if (ccf < shown.grid.titles.size()) {
        dialog.clickColumnTitle(grid, int(ccf));
        for (const auto& row : dialog.grid(grid).rows) shown.ccfAscending.push_back(row.at(ccf));
    }
    dialog.click("btnCopiar");
    shown.clipboardLines = split(window.clipboard(), "\r\n");
}

// The demo's day: the coupons in CCF order, the items that can explain its differences, the
// document no total counts; the grid sorts numbers by value and copies for a spreadsheet.
void detalhesShowsTheBreakdownOfTheVerifiedDay(Stage& s) {
    WindowDriver& w = s.window;
    s.check.that(!w.enabled(Detalhes), "Detalhes waits for a verification");
    w.click(Filtrar);
    s.check.that(w.enabled(Detalhes), "Detalhes once verified");
    DetailsShown shown;
    w.onDialog = [&](OpenDialog& dialog) { readDetails(w, dialog, shown); };
    w.click(Detalhes);
    s.check.requireEqual(w.boxes.size(), 1u, "the boxes");
    s.check.equal(w.boxes[0].kind, "dialog", "the box's kind");
    s.check.equal(w.boxes[0].title,
                  "Detalhes: impressora BE091210100011223344, 13/01/2017, IAT arredondamento",
                  "the dialog's title");
    s.check.that(!w.boxes[0].waitCursor, "no wait cursor over the dialog");

    const GridShown& grid = shown.grid;
    s.check.requireEqual(grid.rows.size(), std::size(test::kDemoDayDetails), "the rows");
    const std::size_t reason = grid.column("Motivo"), gross = grid.column("VB arr."),
                      grossTruncated = grid.column("VB trunc."), ccf = grid.column("CCF"),
                      coo = grid.column("COO");
    s.check.equal(reason, 1u, "the reason next to the kind");
    s.check.equal(ccf, 2u, "the CCF's column");
    s.check.equal(coo, 3u, "the COO's column");
    s.check.require(gross < grid.titles.size() && grossTruncated < grid.titles.size(),
                    "the gross sale in each mode");
    // Each title's hint keeps the database's column.
    Texts hints, hintsByColumn;
    for (std::size_t k = 0; k < grid.titles.size() && k < grid.titleHints.size(); ++k) {
        hints.push_back(grid.titles[k] + "=" + grid.titleHints[k]);
        hintsByColumn.push_back(std::to_string(k) + "=" + grid.titleHints[k]);
    }
    const auto holds = [&](const Texts& list, const char* hint) {
        s.check.that(std::find(list.begin(), list.end(), hint) != list.end(), hint);
    };
    for (const char* hint :
         {"CCF=movimentacao.CCF", "COO=movimentacao.numNF", "Quantidade=itens.qtde",
          "Valor unitário=itens.valUn", "Desconto=itens.valDesconto", "Acréscimo=itens.valAcrecimo",
          "Cancelado=itens.cancelado"})
        holds(hints, hint);
    for (const char* hint : {"2=movimentacao.CCF", "3=movimentacao.numNF", "10=itens.qtde",
                             "11=itens.valUn", "13=itens.valDesconto"})
        holds(hintsByColumn, hint);
    for (std::size_t r = 0; r < grid.rows.size(); ++r) {
        const test::DemoDetailsRow& e = test::kDemoDayDetails[r];
        const Texts& cells = grid.rows[r];
        const std::string where = "row " + std::to_string(r);
        s.check.require(cells.size() == grid.titles.size(), where + " has a cell per column");
        s.check.equal(Texts{cells[0], cells[ccf], cells[coo], cells[reason]},
                      Texts{e.kind, e.ccf, e.coo, e.reason}, where);
        s.check.equal(Texts{unpadded(cells[gross]), unpadded(cells[grossTruncated])},
                      Texts{e.grossRounded, e.grossTruncated}, where + ", its gross sale");
        s.check.equal(grid.highlighted.at(r), e.highlight, where + " highlighted");
    }
    s.check.that(shown.reasonInSight, "the reason is in sight as the dialog opens");
    // By value, not as text: the document's null CCF (an empty cell) first, then 800 ... 809.
    s.check.require(!shown.ccfAscending.empty(), "the CCF column once sorted");
    s.check.equal(shown.ccfAscending.front(), "", "the null CCF first");
    s.check.that(std::is_sorted(shown.ccfAscending.begin() + 1, shown.ccfAscending.end(),
                                [](const std::string& a, const std::string& b) {
                                    return std::stoi(a) < std::stoi(b);
                                }),
                 "the CCFs by value");
    // The clipboard: the titles and one line per row, as the grid was filled.
    s.check.equal(shown.clipboardLines.size(), grid.rows.size() + 2, "lines, the last one ended");
    s.check.require(shown.clipboardLines.size() > 1, "the clipboard's lines");
    const Texts titles = split(shown.clipboardLines[0], ";"),
                line = split(shown.clipboardLines[1], ";");
    s.check.equal(titles, grid.titles, "the clipboard's titles");
    s.check.require(line.size() == titles.size(), "a text per title");
    s.check.equal(Texts{line[0], line[ccf], line[coo], line[gross]},
                  Texts{"Cupom", "800", "1501", "19,00"}, "the clipboard's first row");
    s.check.that(shown.pictured, "the dialog's picture is written");
}

// An amount of the Desfazer grid, in cents.
long long cents(std::string amount) {
    amount.erase(std::remove(amount.begin(), amount.end(), '.'), amount.end());
    const std::size_t comma = amount.find(',');
    const std::string whole = amount.substr(0, comma);
    std::string fraction = comma == std::string::npos ? "" : amount.substr(comma + 1);
    fraction.resize(2, '0');
    const long long units = std::stoll(whole);
    return units * 100 + (amount[0] == '-' ? -1 : 1) * std::stoll(fraction);
}

// What the Desfazer dialog showed each time it opened.
struct UndoShown {
    Texts headings, runTitles;
    std::vector<Rows> runs, previews;
    Texts storeHints;
    bool dayButton = false;  // a run of no batch has no day to choose
};

void desfazerPutsTheRowsBackAfterCorrigir(Stage& s) {
    WindowDriver& w = s.window;
    test::TestDatabase& database = *s.database;
    const Rows before = database.queryRows(kItems);
    s.check.require(!before.empty(), "the demo's items");
    w.click(Filtrar);
    s.check.that(!w.enabled(Desfazer), "nothing journaled yet");
    w.click(Corrigir);
    s.check.requireEqual(boxLines(w), Texts{}, "the boxes of Corrigir");
    const Rows corrected = database.queryRows(kItems);
    s.check.require(corrected != before, "Corrigir wrote");
    s.check.that(w.enabled(Desfazer), "Desfazer once journaled");

    UndoShown shown;
    bool confirm = false;
    w.onDialog = [&](OpenDialog& dialog) {
        const Texts labels = dialog.labels();
        shown.headings.push_back(labels.empty() ? "" : labels[0]);
        const GridShown runs = dialog.grid("tblExecucoes");
        shown.runs.push_back(runs.rows);
        shown.runTitles = runs.titles;
        shown.previews.push_back(dialog.grid("tblDesfazer").rows);
        shown.storeHints = {dialog.cellHint("tblDesfazer", 0, 2),
                            dialog.cellHint("tblDesfazer", 0, 3)};
        shown.dayButton = shown.dayButton || dialog.has("btnDesfazerDia");
        if (confirm)
            dialog.click("btnConfirmar");
    };
    // Declined: nothing is written. The IAT option is taken from the run.
    w.click(Truncation);
    w.click(Desfazer);
    s.check.equal(database.queryRows(kItems), corrected, "the items after declining");
    s.check.that(w.enabled(Desfazer), "Desfazer stays");
    s.check.that(w.checked(Rounding), "the run's IAT mode");

    confirm = true;
    w.click(Desfazer);
    s.check.equal(database.queryRows(kItems), before, "the items put back");
    s.check.that(!w.enabled(Desfazer), "nothing left to undo");
    s.check.equal(boxLines(w), Texts{"dialog dlgDesfazer", "dialog dlgDesfazer"}, "the boxes");
    for (const Box& box : w.boxes) s.check.that(!box.waitCursor, "no wait cursor over the dialog");
    s.check.that(!shown.dayButton, "no day to choose");
    s.check.equal(shown.headings, Texts(2, form::kDayRunsHeading), "the heading over the runs");
    // The one correction run, marked as the one to undo (when it ran and by whom vary); one store
    // put back: the unit price the correction raised by 0,03.
    s.check.requireEqual(shown.runs.size(), 2u, "the dialogs");
    s.check.requireEqual(shown.runs[1].size(), 1u, "the runs");
    Texts run = shown.runs[1][0];
    s.check.requireEqual(run.size(), 8u, "the run's cells");
    run[3] = run[5] = "*";
    s.check.equal(run, Texts{"1", kDemoSerial, "13/01/2017", "*", "correção", "*", "arredondamento",
                             "a desfazer"});
    s.check.that(shown.runTitles.size() > 3 && shown.runTitles[3] == "Quando", "the run's time");
    s.check.requireEqual(shown.previews[1].size(), 1u, "the stores put back");
    // The row as the operator finds it on the coupon and the column in the operator's words, the
    // database's names in their hints.
    const Texts& store = shown.previews[1][0];
    s.check.require(store.size() >= 7, "the store's cells");
    s.check.equal(first(store, 4),
                  Texts{kDemoSerial, "13/01/2017", "Item 13 (COO 1502)", "Valor unitário"});
    s.check.equal(shown.storeHints, Texts{"idItem=13", "itens.valUn"}, "the store's hints");
    s.check.equal(cents(store[4]) - cents(store[5]), 3LL, "the amount put back");
    s.check.equal(store[6], "será restaurado", "the store's outcome");
    // The closing verification's figures are the day's as before the correction.
    s.check.equal(pairTexts(w, Difference), Texts{"0,03", "0,03", "0", "0", "0"});
}

// The demo's 13th with no item keeping its increase: after "Corrigir" the one message says which
// total stays different and why.
void corrigirSaysWhatNoRowCouldTake(Stage& s) {
    s.database->exec("UPDATE itens SET valAcrecimo = 0");
    s.window.click(Filtrar);
    s.window.click(Corrigir);
    s.check.requireEqual(s.window.boxes.size(), 1u, "the boxes");
    s.check.equal(s.window.boxes[0].kind, "information", "the box's kind");
    s.check.that(s.window.boxes[0].text.find("Acréscimos: 1,20 (nenhum item vendido com "
                                             "acréscimo maior que zero") != std::string::npos,
                 s.window.boxes[0].text);
}

}  // namespace

void addDayScenarios(std::vector<Scenario>& table) {
    table.push_back({kDemoDayRow, Setting::DemoDay, theDemoDayAsBothWindowsShowIt});
    table.push_back({"DetalhesShowsTheBreakdownOfTheVerifiedDay", Setting::DemoDay,
                     detalhesShowsTheBreakdownOfTheVerifiedDay});
    table.push_back({"DesfazerPutsTheRowsBackAfterCorrigir", Setting::DemoDay,
                     desfazerPutsTheRowsBackAfterCorrigir});
    table.push_back(
        {"CorrigirSaysWhatNoRowCouldTake", Setting::DemoDay, corrigirSaysWhatNoRowCouldTake});
}

}  // namespace conferez::scenarios
