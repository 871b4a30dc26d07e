/*
 * Checks the tables that the dialogs and the month view show, without any window: small helpers
 * build the input rows, a form function turns them into a Grid, and the tests read its columns,
 * rows, hints and highlighted flags. Cells are found by position, so the tests also pin the order
 * of the columns. The month's correction is checked twice from the same kind of result, once as a
 * grid and once as the summary sentence above it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "form/Grids.h"

namespace conferez {
namespace {

using Texts = std::vector<std::string>;

// The grid is made by a function so that it is built inside the running test, not while the cases
// are being registered.
struct GridCase {
    const char* name;
    std::function<form::Grid()> make;
    Texts rightAligned;             // the titles of the columns that line up on the right
    std::vector<bool> highlighted;  // by row
};

// GoogleTest finds this overload by the argument's type and prints the case's name in a failure,
// instead of the bytes of the struct.
void PrintTo(const GridCase& c, std::ostream* out) {
    *out << c.name;
}

reports::RunRow run(const char* number, const char* state) {
    reports::RunRow r;
    r.number = number;
    r.state = state;
    return r;
}

// The row's other texts stay empty, since the highlight is expected to follow the conflict and not
// the value.
reports::UndoRow store(const char* now, bool conflict) {
    reports::UndoRow r;
    r.now = now;
    r.conflict = conflict;
    return r;
}

form::MonthCorrectionRow value(const char* to, const char* note) {
    form::MonthCorrectionRow r;
    r.to = to;
    r.note = note;
    return r;
}

// A run number also gives the day one change, so that a day that ran has something to count under
// "Linhas"; without a run the day has no changes.
MonthDayResult day(const char* serial, int dayOfMonth, MonthDayOutcome outcome,
                   std::optional<std::int64_t> run = std::nullopt, const char* message = "") {
    MonthDayResult d{.day = {serial, {2017, 1, dayOfMonth}}};
    d.outcome = outcome;
    d.run = run;
    d.message = message;
    if (run)
        d.changes.push_back(
            {"13", "1001", "valUn", Currency::fromCount(79000), Currency::fromCount(79300)});
    return d;
}

// The batch is stored as given even when no day has a run, which lets the cases check that the
// summary then leaves the batch number out.
MonthCorrectionResult result(std::vector<MonthDayResult> days, std::optional<std::int64_t> batch,
                             bool stopped = false) {
    MonthCorrectionResult r;
    r.days = std::move(days);
    r.batch = batch;
    r.stopped = stopped;
    return r;
}

class ADialogsGrid : public ::testing::TestWithParam<GridCase> {};

// Amounts and counts line up on the right; the rows that ask for a look stand out: the run
// Desfazer takes back, a row left alone by a conflict, a day that will not be corrected.
TEST_P(ADialogsGrid, alignsItsAmountsAndHighlightsWhatAsksForALook) {
    const form::Grid grid = GetParam().make();
    // Titles are gathered in column order and compared as a whole, so a column wrongly aligned to
    // the right fails the test just as a missing one does.
    Texts right;
    for (const form::GridColumn& c : grid.columns) {
        if (c.align == form::GridAlign::Right)
            right.push_back(c.title);
    }
    EXPECT_EQ(right, GetParam().rightAligned);
    EXPECT_EQ(grid.highlighted, GetParam().highlighted);
    // Each row needs exactly one cell per column; a cell forgotten in a row would shift the ones
    // after it under the wrong titles.
    for (const Texts& row : grid.rows) EXPECT_EQ(row.size(), grid.columns.size());
}

// Each case has at least one plain row beside a highlighted one. In MonthResult the third day has
// a run and is highlighted all the same, because its outcome is StillDiffers: having run is not
// enough to be plain.
INSTANTIATE_TEST_SUITE_P(
    Grids, ADialogsGrid,
    ::testing::Values(GridCase{"Runs",
                               [] {
                                   return form::runGrid({run("2", ""), run("1", "a desfazer")});
                               },
                               {"Execução"},
                               {false, true}},
                      GridCase{
                          "Undo",
                          [] {
                              return form::undoGrid({store("7,93", false), store("8,00", true)});
                          },
                          {"Agora", "Volta a"},
                          {false, true}},
                      GridCase{"MonthCorrection",
                               [] {
                                   return form::monthCorrectionGrid(
                                       {value("7,93", ""),
                                        value("", "não será corrigido: nenhuma linha a alterar")});
                               },
                               {"Agora", "Novo valor"},
                               {false, true}},
                      GridCase{"MonthResult",
                               [] {
                                   return form::monthResultGrid(
                                       result({day("BE0001", 13, MonthDayOutcome::Corrected, 4),
                                               day("BE0001", 14, MonthDayOutcome::Busy),
                                               day("BE0001", 15, MonthDayOutcome::StillDiffers, 5)},
                                              7));
                               },
                               {"Linhas", "Execução"},
                               {false, true, true}}),
    [](const auto& info) { return std::string(info.param.name); });

// The cells that name the database's row and column show its names as their hints; the others
// have none.
TEST(UndoGrid, givesTheRowsAndColumnsNamesOfTheDatabaseAsHints) {
    reports::UndoRow row = store("7,93", false);
    row.row = "Item 13 (COO 1502)";
    row.rowHint = "idItem=13";
    row.column = "Valor unitário";
    row.columnHint = "itens.valUn";
    const form::Grid grid = form::undoGrid({row});
    Texts hints;
    // Title and hint are joined into one text so that a failure shows which column has the wrong
    // hint.
    for (std::size_t k = 0; k < grid.columns.size(); ++k)
        hints.push_back(grid.columns[k].title + "=" + grid.hint(0, k));
    EXPECT_EQ(hints, (Texts{"Impressora=", "Dia=", "Linha=idItem=13", "Coluna=itens.valUn",
                            "Agora=", "Volta a=", "Resultado="}));
    // The grid has only row 0, so this asks past the end and must get an empty text.
    EXPECT_EQ(grid.hint(1, 2), "") << "no such row";
}

struct SummaryCase {
    const char* name;
    MonthCorrectionResult result;
    std::string summary;
    Texts notes;  // the "Observação" of each day
};

void PrintTo(const SummaryCase& c, std::ostream* out) {
    *out << c.name;
}

class AMonthsResult : public ::testing::TestWithParam<SummaryCase> {};

// The days counted above the grid, its batch when a day ran; a day not run says why: the step
// was stopped, or an error stopped it on another day.
TEST_P(AMonthsResult, countsItsDaysAndSaysWhyADayWasNotRun) {
    const SummaryCase& c = GetParam();
    EXPECT_EQ(form::monthResultSummary(c.result), c.summary);
    const form::Grid grid = form::monthResultGrid(c.result);
    Texts notes;
    // The note is taken as the last cell of the row; the check of the last column's title below is
    // what makes that reading valid.
    for (const Texts& row : grid.rows) notes.push_back(row.back());
    EXPECT_EQ(grid.columns.back().title, "Observação");
    EXPECT_EQ(notes, c.notes);
}

// The wording follows the counts: "1 dia corrigido" but "0 dias corrigidos", and the days not run
// are mentioned only when there are some. Changed and Busy both count as skipped, hence 2 in
// EveryDaySkipped. A day not run after a failure names the failed day, here BE0001 13/01/2017,
// while after a stop it says that the stop was asked for.
INSTANTIATE_TEST_SUITE_P(
    Results, AMonthsResult,
    ::testing::Values(
        SummaryCase{"EveryDayCorrected",
                    result({day("BE0001", 13, MonthDayOutcome::Corrected, 4),
                            day("DR0002", 12, MonthDayOutcome::Corrected, 5)},
                           7),
                    "Lote 7: 2 dias corrigidos, 0 pulados, 0 com erro.",
                    {"", ""}},
        SummaryCase{"StoppedAfterADay",
                    result({day("BE0001", 13, MonthDayOutcome::Corrected, 4),
                            day("DR0002", 12, MonthDayOutcome::NotRun)},
                           7, true),
                    "Lote 7: 1 dia corrigido, 0 pulados, 0 com erro, 1 não executado. "
                    "Interrompido a pedido: cada dia feito ficou inteiro; os não executados "
                    "ficam como estavam.",
                    {"", "interrompido a pedido"}},
        SummaryCase{
            "AnErrorOnADay",
            result({day("BE0001", 13, MonthDayOutcome::Failed, std::nullopt, "SQL Error: ..."),
                    day("DR0002", 12, MonthDayOutcome::NotRun)},
                   7),
            "0 dias corrigidos, 0 pulados, 1 com erro, 1 não executado.",
            {"SQL Error: ...", "o passo parou no erro de BE0001 13/01/2017"}},
        SummaryCase{
            "EveryDaySkipped",
            result({day("BE0001", 13, MonthDayOutcome::Changed),
                    day("BE0001", 14, MonthDayOutcome::Busy, std::nullopt, "Outro programa ...")},
                   7),
            "0 dias corrigidos, 2 pulados, 0 com erro.",
            {"", "Outro programa ..."}}),
    [](const auto& info) { return std::string(info.param.name); });

// A row per printer: its serial number, a centred symbol per day of the month, and its counts.
TEST(MonthGrid, hasAColumnPerDayBetweenTheSerialNumberAndTheCounts) {
    form::MonthView view;
    view.year = 2016;
    view.month = 2;
    form::MonthRow row;
    row.serial = "BE0001";
    // February 2016 has 29 days, so the grid needs 1 + 29 + 3 = 33 columns.
    row.days.resize(29);
    // Days count from 0 here, so index 12 is the 13th. In the grid it is column 13, because the
    // serial number takes column 0.
    row.days[12].status = reports::DayStatus::Differs;
    row.agreeing = 3;
    row.differing = 1;
    view.rows.push_back(row);
    const form::Grid grid = form::monthGrid(view);
    // Stops the test if columns are missing, since the lines below index them directly.
    ASSERT_EQ(grid.columns.size(), 1u + 29u + 3u);
    EXPECT_EQ(grid.columns[1].title, "01");
    EXPECT_EQ(grid.columns[29].title, "29");
    EXPECT_EQ(grid.columns[13].align, form::GridAlign::Centre);
    EXPECT_EQ(grid.columns[30].title, "Conferem");
    ASSERT_EQ(grid.rows.size(), 1u);
    EXPECT_EQ(grid.rows[0][0], "BE0001");
    EXPECT_EQ(grid.rows[0][13], reports::dayStatusLook(reports::DayStatus::Differs).symbol);
    // The third count was never set on the row and is expected as 0, not as an empty cell.
    EXPECT_EQ((Texts(grid.rows[0].end() - 3, grid.rows[0].end())), (Texts{"3", "1", "0"}));
    // The month's grid flags no row, even one with a differing day; the symbol in the cell shows
    // it.
    EXPECT_TRUE(grid.highlighted.empty());
}

}  // namespace
}  // namespace conferez
