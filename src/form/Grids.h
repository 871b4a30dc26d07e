#pragma once

#include <string>
#include <vector>

#include "form/MonthView.h"
#include "passes/Colour.h"
#include "passes/MonthCorrection.h"
#include "reports/UndoTable.h"

// The grids of the windows' dialogs as texts, the same for every toolkit: which columns, in what
// order and alignment, what each row shows and which rows are highlighted. (The Detalhes grid is
// reports::DetailsTable.)
namespace conferez::form {

enum class GridAlign { Left, Right, Centre };

struct GridColumn {
    std::string title;
    GridAlign align = GridAlign::Left;  // amounts and counts right, a month's days centred
};

struct Grid {
    const char* name;  // the object name programs and tests find it by
    std::vector<GridColumn> columns;
    std::vector<std::vector<std::string>> rows;  // a text per column
    std::vector<bool> highlighted;               // by row: the rows that ask for a look
    // By row, a hint per column that shows when the pointer rests on the cell (the database's
    // name of what the cell says); a row without hints may be left out, an empty hint is none.
    std::vector<std::vector<std::string>> hints = {};

    // The hint of a cell; empty for none.
    const std::string& hint(std::size_t row, std::size_t column) const;
};

// The background of a highlighted row, in every grid.
inline constexpr Rgb kHighlightColour{255, 236, 160};

// "Desfazer": the journal's runs ("tblExecucoes"), newest first, with the printer and day each
// ran for; those the undo takes back highlighted. The line above them says whose runs they are.
Grid runGrid(const std::vector<reports::RunRow>& runs);
inline constexpr const char* kDayRunsHeading =
    "Execuções desta impressora e data no diário, da mais nova para a mais antiga:";
// Above the runs of a batch: "Execuções do lote N no diário, ..."
std::string batchRunsHeading(std::int64_t batch);
// "Desfazer": each value the undo puts back ("tblDesfazer"), with the printer and day of its run;
// a conflict highlighted. The row's and the column's hints say how the database names them.
Grid undoGrid(const std::vector<reports::UndoRow>& preview);
// "Corrigir o mês": each value each day's correction would write ("tblCorrecoes"); a day that will
// not be corrected highlighted, with why.
Grid monthCorrectionGrid(const std::vector<MonthCorrectionRow>& rows);
// "Mês" ("tblMes"): a row per printer, its serial number, the symbol of each day's status and its
// counts (agreeing, differing, reductions missing).
Grid monthGrid(const MonthView& view);

// "Corrigir o mês" done ("tblResultado"): a row per day of its preview, with what became of it,
// its run and why; a day not corrected whole highlighted. Its columns are one table in Grids.cpp
// (a column more is a line more there).
Grid monthResultGrid(const MonthCorrectionResult& result);
// Above it, the days counted: "Lote 3: 81 dias corrigidos, 0 pulados, 2 com erro." (the days not
// run and a stop said too).
std::string monthResultSummary(const MonthCorrectionResult& result);
// What became of a day, in words: "corrigido, confere", "pulado: ...".
std::string monthOutcomeWords(MonthDayOutcome outcome);

}  // namespace conferez::form
