#pragma once

#include <string>
#include <vector>

#include "form/MonthView.h"
#include "passes/Colour.h"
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
};

// The background of a highlighted row, in every grid.
inline constexpr Rgb kHighlightColour{255, 236, 160};

// "Desfazer": the journal's runs of the printer's day ("tblExecucoes"), newest first, the one it
// takes back highlighted; the line above them.
Grid runGrid(const std::vector<reports::RunRow>& runs);
inline constexpr const char* kRunsCaption =
    "Execuções desta impressora e data no diário, da mais nova para a mais antiga:";
// "Desfazer": each value the undo puts back ("tblDesfazer"), a conflict highlighted.
Grid undoGrid(const std::vector<reports::UndoRow>& preview);
// "Corrigir o mês": each value each day's correction would write ("tblCorrecoes"); a day that will
// not be corrected highlighted, with why.
Grid monthCorrectionGrid(const std::vector<MonthCorrectionRow>& rows);
// "Mês" ("tblMes"): a row per printer, its serial number, the symbol of each day's status and its
// counts (agreeing, differing, reductions missing).
Grid monthGrid(const MonthView& view);

}  // namespace conferez::form
