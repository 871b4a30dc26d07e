#include "form/Grids.h"

namespace conferez::form {

Grid runGrid(const std::vector<reports::RunRow>& runs) {
    Grid grid{"tblExecucoes",
              {{"Execução", GridAlign::Right},
               {"Quando (UTC)"},
               {"O quê"},
               {"Usuário"},
               {"IAT"},
               {"Situação"}},
              {},
              {}};
    for (const reports::RunRow& run : runs) {
        grid.rows.push_back({run.number, run.when, run.what, run.user, run.iat, run.state});
        grid.highlighted.push_back(!run.state.empty());
    }
    return grid;
}

Grid undoGrid(const std::vector<reports::UndoRow>& preview) {
    Grid grid{"tblDesfazer",
              {{"Linha"},
               {"Coluna"},
               {"Agora", GridAlign::Right},
               {"Volta a", GridAlign::Right},
               {"Resultado"}},
              {},
              {}};
    for (const reports::UndoRow& row : preview) {
        grid.rows.push_back({row.row, row.column, row.now, row.backTo, row.outcome});
        grid.highlighted.push_back(row.conflict);
    }
    return grid;
}

Grid monthCorrectionGrid(const std::vector<MonthCorrectionRow>& rows) {
    Grid grid{"tblCorrecoes",
              {{"Impressora"},
               {"Dia"},
               {"IAT"},
               {"Linha"},
               {"Coluna"},
               {"Agora", GridAlign::Right},
               {"Novo valor", GridAlign::Right},
               {"Observação"}},
              {},
              {}};
    for (const MonthCorrectionRow& row : rows) {
        grid.rows.push_back(
            {row.serial, row.date, row.iat, row.row, row.column, row.now, row.to, row.note});
        grid.highlighted.push_back(!row.note.empty());
    }
    return grid;
}

Grid monthGrid(const MonthView& view) {
    Grid grid{"tblMes", {{"Número de série"}}, {}, {}};
    for (int d = 1; d <= view.dayCount(); ++d)
        grid.columns.push_back({(d < 10 ? "0" : "") + std::to_string(d), GridAlign::Centre});
    for (const char* count : {"Conferem", "Diferem", "Reduções faltando"})
        grid.columns.push_back({count, GridAlign::Right});
    for (const MonthRow& row : view.rows) {
        std::vector<std::string> texts{row.serial};
        for (const reports::DayCell& day : row.days)
            texts.push_back(reports::dayStatusLook(day.status).symbol);
        for (int count : {row.agreeing, row.differing, row.missingReductions})
            texts.push_back(std::to_string(count));
        grid.rows.push_back(std::move(texts));
    }
    return grid;
}

}  // namespace conferez::form
