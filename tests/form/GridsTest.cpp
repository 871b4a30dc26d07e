#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "form/Grids.h"

namespace conferez {
namespace {

using Texts = std::vector<std::string>;

struct GridCase {
    const char* name;
    std::function<form::Grid()> make;
    Texts rightAligned;             // the titles of the columns that line up on the right
    std::vector<bool> highlighted;  // by row
};

void PrintTo(const GridCase& c, std::ostream* out) {
    *out << c.name;
}

reports::RunRow run(const char* number, const char* state) {
    reports::RunRow r;
    r.number = number;
    r.state = state;
    return r;
}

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

class ADialogsGrid : public ::testing::TestWithParam<GridCase> {};

// Amounts and counts line up on the right; the rows that ask for a look stand out: the run
// Desfazer takes back, a row left alone by a conflict, a day that will not be corrected.
TEST_P(ADialogsGrid, alignsItsAmountsAndHighlightsWhatAsksForALook) {
    const form::Grid grid = GetParam().make();
    Texts right;
    for (const form::GridColumn& c : grid.columns) {
        if (c.align == form::GridAlign::Right)
            right.push_back(c.title);
    }
    EXPECT_EQ(right, GetParam().rightAligned);
    EXPECT_EQ(grid.highlighted, GetParam().highlighted);
    for (const Texts& row : grid.rows) EXPECT_EQ(row.size(), grid.columns.size());
}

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
                               {false, true}}),
    [](const auto& info) { return std::string(info.param.name); });

// A row per printer: its serial number, a centred symbol per day of the month, and its counts.
TEST(MonthGrid, hasAColumnPerDayBetweenTheSerialNumberAndTheCounts) {
    form::MonthView view;
    view.year = 2016;
    view.month = 2;
    form::MonthRow row;
    row.serial = "BE0001";
    row.days.resize(29);
    row.days[12].status = reports::DayStatus::Differs;
    row.agreeing = 3;
    row.differing = 1;
    view.rows.push_back(row);
    const form::Grid grid = form::monthGrid(view);
    ASSERT_EQ(grid.columns.size(), 1u + 29u + 3u);
    EXPECT_EQ(grid.columns[1].title, "01");
    EXPECT_EQ(grid.columns[29].title, "29");
    EXPECT_EQ(grid.columns[13].align, form::GridAlign::Centre);
    EXPECT_EQ(grid.columns[30].title, "Conferem");
    ASSERT_EQ(grid.rows.size(), 1u);
    EXPECT_EQ(grid.rows[0][0], "BE0001");
    EXPECT_EQ(grid.rows[0][13], reports::dayStatusLook(reports::DayStatus::Differs).symbol);
    EXPECT_EQ((Texts(grid.rows[0].end() - 3, grid.rows[0].end())), (Texts{"3", "1", "0"}));
    EXPECT_TRUE(grid.highlighted.empty());
}

}  // namespace
}  // namespace conferez
