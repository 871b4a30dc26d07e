// "Mês" on the demo: a day opened from the month view, "Corrigir o mês" declined and confirmed, a
// day of the batch put back alone, and a wait for another program's lock cut off.

#include <algorithm>
#include <utility>

#include "form/Grids.h"
#include "reports/MonthPage.h"
#include "scenarios/Steps.h"

namespace conferez::scenarios {
namespace {

using enum form::Role;
using reports::DayStatus;

// The month view answered as the operator corrects the month: "Corrigir o mês" (every printer,
// none selected) the first time it shows, closed when it shows again. Whether it was the month
// view.
bool correctTheMonthOnce(OpenDialog& dialog, int& monthsShown) {
    if (dialog.name() != "dlgMes")
        return false;
    if (++monthsShown == 1)
        dialog.click("btnCorrigirMes");
    return true;
}

// A day of the month grid as the operator reads it: "<printer> <day> <mark> <background>".
std::string dayShown(OpenDialog& dialog, const GridShown& grid, int row, int day) {
    return grid.rows.at(std::size_t(row)).at(0) + " " + std::to_string(day) + " " +
           grid.rows[std::size_t(row)].at(std::size_t(day)) + " " +
           dialog.cellColour("tblMes", row, day);
}

std::string dayExpected(const std::string& serial, int day, DayStatus status) {
    const reports::DayStatusLook look = reports::dayStatusLook(status);
    return serial + " " + std::to_string(day) + " " + look.symbol + " " +
           hexColour(look.background);
}

// "Mês" opens the month in the window, a row per printer, each day in its state's mark and
// colour and each row's counts; a click on the second printer's 12th closes it, puts that printer
// and day into the form and filters it. The serial number then offers the database's printers.
void mesOpensADayClickedInIt(Stage& s) {
    WindowDriver& w = s.window;
    w.type(Serial, "ANOTHER");
    w.pickDate({2017, 1, 2});
    GridShown grid;
    std::string title;
    Texts days;
    bool pictured = false;
    w.onDialog = [&](OpenDialog& dialog) {
        if (dialog.name() != "dlgMes")
            return;
        title = dialog.text("lblMes");
        grid = dialog.grid("tblMes");
        for (int row = 0; row < int(grid.rows.size()); ++row) {
            for (int day : {1, 11, 12, 13, 14, 15})
                days.push_back(dayShown(dialog, grid, row, day));
        }
        pictured = dialog.screenshot("conferez-mes");
        dialog.clickCell("tblMes", 1, 12);
    };
    w.click(Mes);
    // The day clicked is filtered: no message.
    s.check.requireEqual(w.boxes.size(), 1u, "the boxes");
    s.check.equal(w.boxes[0].title, "Mês: Janeiro de 2017", "the dialog's title");
    s.check.that(!w.boxes[0].waitCursor, "no wait cursor over the month");
    s.check.equal(title, "Janeiro de 2017", "the month's name");
    s.check.requireEqual(grid.rows.size(), 2u, "a row per printer");
    // The serial number, a cell per day, then agreeing, differing and reductions missing.
    s.check.equal(grid.rows[0].size(), 1u + 31u + 3u, "the cells of a row");
    const auto counts = [](const Texts& row) {
        return Texts(row.end() - std::ptrdiff_t(std::min<std::size_t>(3, row.size())), row.end());
    };
    s.check.equal(Rows{counts(grid.rows[0]), counts(grid.rows[1])},
                  Rows{{"3", "1", "0"}, {"2", "0", "0"}}, "the counts");
    const std::pair<int, DayStatus> firstPrinter[] = {
        {1, DayStatus::NoReduction}, {11, DayStatus::Agrees}, {12, DayStatus::Agrees},
        {13, DayStatus::Differs},    {14, DayStatus::Agrees}, {15, DayStatus::NoReduction}};
    const std::pair<int, DayStatus> secondPrinter[] = {
        {1, DayStatus::NoReduction}, {11, DayStatus::NoReduction}, {12, DayStatus::Agrees},
        {13, DayStatus::Agrees},     {14, DayStatus::NoReduction}, {15, DayStatus::NoReduction}};
    Texts expected;
    for (const auto& [day, status] : firstPrinter)
        expected.push_back(dayExpected(kDemoSerial, day, status));
    for (const auto& [day, status] : secondPrinter)
        expected.push_back(dayExpected(kSecondSerial, day, status));
    s.check.equal(days, expected, "the days");
    s.check.that(pictured, "the month's picture is written");

    // The day opened: its printer and date in the form, verified, its totals shown.
    const FormInputs in = w.form().inputs();
    s.check.equal(in.serial, kSecondSerial, "the printer opened");
    s.check.equal(in.date, CalendarDate{2017, 1, 12}, "the day opened");
    s.check.equal(w.form().state().verification.serial, kSecondSerial, "the printer verified");
    s.check.that(w.form().state().verification.reductionFound, "its reduction found");
    s.check.equal(w.text(SalesTotal, kGrossSale), "80", "its gross sale");
    s.check.equal(salesColours(w), Texts(kPairCount, "#008000"), "every total agrees");
    s.check.that(w.enabled(Detalhes), "Detalhes once verified");
    s.check.that(!w.waitCursor(), "no wait cursor after the click");
    // The printers the database knows, the most recently reduced first.
    s.check.equal(w.printers(), Texts{kDemoSerial, kSecondSerial}, "the printers offered");
}

// "Corrigir o mês" in the month view: the preview of every value the demo's 13th would write and
// the question; declined, nothing is written and the month shows again.
void corrigirOMesPreviewsTheMonthAndDecliningWritesNothing(Stage& s) {
    WindowDriver& w = s.window;
    const Rows before = s.database->queryRows(kItems);
    Rows preview;
    Texts question;
    int months = 0;
    w.onDialog = [&](OpenDialog& dialog) {
        if (correctTheMonthOnce(dialog, months) || dialog.name() != "dlgCorrigirMes")
            return;
        preview = dialog.grid("tblCorrecoes").rows;
        question = dialog.labels();
    };
    w.click(Mes);
    s.check.equal(boxLines(w), Texts{"dialog dlgMes", "dialog dlgCorrigirMes", "dialog dlgMes"},
                  "the boxes");
    s.check.that(!question.empty() && question[0].rfind("Corrigir 1 dia de 01/2017?", 0) == 0,
                 "the question");
    s.check.equal(preview,
                  Rows{{kDemoSerial, "13/01/2017", "arredondamento", "Item 13 (COO 1502)",
                        "Valor unitário", "7,90", "7,93", ""}},
                  "the preview");
    s.check.equal(s.database->queryRows(kItems), before, "the items");
}

// The demo's month corrected with a second differing day (the second printer's 12th), then
// Desfazer on the 13th the form shows: the result counts the days in its grid; Desfazer lists the
// batch's runs with their printers and days and puts back the day shown alone; the form then
// shows that day as the server has it, differing again. The dialogs' pictures go to the build
// folder.
void corrigirOMesAndDesfazerOfOneDay(Stage& s) {
    WindowDriver& w = s.window;
    s.database->run("UPDATE reducoes SET gt = 40290.05 WHERE idReducao = 5");
    w.click(Filtrar);
    s.check.equal(pairTexts(w, Difference), Texts{"0,03", "0,03", "0", "0", "0"}, "before");
    std::string summary, heading;
    Rows days, runs;
    int months = 0;
    bool pictured = true;
    w.onDialog = [&](OpenDialog& dialog) {
        const std::string name = dialog.name();
        if (correctTheMonthOnce(dialog, months))
            return;
        if (name == "dlgCorrigirMes") {
            dialog.click("btnConfirmar");
        } else if (name == "dlgResultadoMes") {
            summary = dialog.text("lblResumo");
            days = dialog.grid("tblResultado").rows;
            pictured = dialog.screenshot("conferez-resultado-mes") && pictured;
        } else {
            runs = dialog.grid("tblExecucoes").rows;
            const Texts labels = dialog.labels();
            heading = labels.empty() ? "" : labels[0];
            pictured = dialog.screenshot("conferez-desfazer-lote") && pictured;
            dialog.click("btnDesfazerDia");
        }
    };
    w.click(Mes);
    s.check.equal(summary, "Lote 1: 2 dias corrigidos, 0 pulados, 0 com erro.", "the summary");
    s.check.requireEqual(days.size(), 2u, "the days of the result");
    s.check.equal(first(days[0], 4),
                  Texts{kDemoSerial, "13/01/2017", "arredondamento", "corrigido, confere"});
    // The form shows the corrected day as the server has it.
    s.check.equal(pairTexts(w, Difference), Texts(kPairCount, "0"), "the month corrected");

    w.click(Desfazer);
    s.check.equal(heading, form::batchRunsHeading(1), "the heading over the runs");
    s.check.requireEqual(runs.size(), 2u, "the batch's runs");
    s.check.equal(first(runs[0], 3), Texts{"2", kSecondSerial, "12/01/2017"}, "the newest run");
    s.check.equal(first(runs[1], 3), Texts{"1", kDemoSerial, "13/01/2017"}, "the form's day");
    // Only the day shown went back; the form shows it differing again.
    s.check.equal(s.database->queryRows(kItems13And30), Rows{{"7.900"}, {"80.050"}}, "valUn");
    s.check.equal(pairTexts(w, Difference), Texts{"0,03", "0,03", "0", "0", "0"}, "put back");
    s.check.equal(boxLines(w),
                  Texts{"dialog dlgMes", "dialog dlgCorrigirMes", "dialog dlgResultadoMes",
                        "dialog dlgMes", "dialog dlgDesfazer"},
                  "the boxes");
    s.check.that(pictured, "the dialogs' pictures are written");
}

// Another program holds the day's rows, and the correction waits for them (the lock wait an hour,
// so that only the stop can end it): the progress line and "Parar" stay in sight, and "Parar" or
// closing the window cuts the wait off at once; the day says so, nothing is written, the window
// stays open, and the month is shown again.
void aStopCutsTheWaitForAnotherProgramsLock(Stage& s, bool byClosing) {
    WindowDriver& w = s.window;
    w.form().database().connection.setLockWaitTimeout(3600);
    const Rows before = s.database->queryRows(kItems);
    const HeldItem held(*s.database);
    Texts seen;
    Rows result;
    int months = 0;
    const auto stopOnceWaiting = [&] {
        if (!held.waitedFor())
            return false;
        seen.push_back(w.text(Progress) + (w.shown(Parar) ? " +Parar" : ""));
        if (byClosing)
            w.close();
        else
            w.click(Parar);
        return true;
    };
    w.onDialog = [&](OpenDialog& dialog) {
        if (correctTheMonthOnce(dialog, months))
            return;
        if (dialog.name() == "dlgResultadoMes") {
            result = dialog.grid("tblResultado").rows;
            return;
        }
        // Confirmed; the day's correction is then waited for, once the server says it waits.
        w.whileTheStepRuns(stopOnceWaiting);
        dialog.click("btnConfirmar");
    };
    w.click(Mes);
    s.check.equal(seen, Texts{"Corrigindo: dia 1 de 1… +Parar"}, "the line while it waited");
    s.check.equal(
        boxLines(w),
        Texts{"dialog dlgMes", "dialog dlgCorrigirMes", "dialog dlgResultadoMes", "dialog dlgMes"},
        "the boxes");
    s.check.requireEqual(result.size(), 1u, "the days of the result");
    s.check.equal(first(result[0], 4), Texts{kDemoSerial, "13/01/2017", "arredondamento", "erro"},
                  "the day");
    s.check.that(result[0].back().rfind("Interrompido a pedido", 0) == 0, result[0].back());
    s.check.equal(s.database->queryRows(kItems), before, "the items");
    s.check.that(w.isOpen(), "the window stays open");
    s.check.that(!w.shown(Parar) && !w.shown(Progress), "Parar and the line are gone");
    s.check.that(!w.waitCursor(), "no wait cursor after the click");
}

}  // namespace

void addMonthScenarios(std::vector<Scenario>& table) {
    table.push_back({"MesOpensADayClickedInIt", Setting::DemoDay, mesOpensADayClickedInIt});
    table.push_back({"CorrigirOMesPreviewsTheMonthAndDecliningWritesNothing", Setting::DemoDay,
                     corrigirOMesPreviewsTheMonthAndDecliningWritesNothing});
    table.push_back(
        {"CorrigirOMesAndDesfazerOfOneDay", Setting::DemoDay, corrigirOMesAndDesfazerOfOneDay});
    table.push_back({"PararCutsTheWaitForAnotherProgramsLock", Setting::DemoDay,
                     [](Stage& s) { aStopCutsTheWaitForAnotherProgramsLock(s, false); }});
    table.push_back({"ClosingTheWindowCutsTheWaitForAnotherProgramsLock", Setting::DemoDay,
                     [](Stage& s) { aStopCutsTheWaitForAnotherProgramsLock(s, true); }});
}

}  // namespace conferez::scenarios
