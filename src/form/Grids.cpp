#include "form/Grids.h"

#include <algorithm>

#include "reports/Texts.h"
#include "reports/Unresolved.h"

namespace conferez::form {

const std::string& Grid::hint(std::size_t row, std::size_t column) const {
    static const std::string none;
    if (row >= hints.size() || column >= hints[row].size())
        return none;
    return hints[row][column];
}

Grid runGrid(const std::vector<reports::RunRow>& runs) {
    Grid grid{"tblExecucoes",
              {{"Execução", GridAlign::Right},
               {"Impressora"},
               {"Dia"},
               {"Quando"},
               {"O quê"},
               {"Usuário"},
               {"IAT"},
               {"Situação"}},
              {},
              {}};
    for (const reports::RunRow& run : runs) {
        grid.rows.push_back(
            {run.number, run.serial, run.date, run.when, run.what, run.user, run.iat, run.state});
        grid.highlighted.push_back(!run.state.empty());
    }
    return grid;
}

std::string batchRunsHeading(std::int64_t batch) {
    return "Execuções do lote " + std::to_string(batch) +
           " no diário, e as outras desta impressora e data, da mais nova para a mais antiga:";
}

Grid undoGrid(const std::vector<reports::UndoRow>& preview) {
    Grid grid{"tblDesfazer",
              {{"Impressora"},
               {"Dia"},
               {"Linha"},
               {"Coluna"},
               {"Agora", GridAlign::Right},
               {"Volta a", GridAlign::Right},
               {"Resultado"}},
              {},
              {}};
    for (const reports::UndoRow& row : preview) {
        grid.rows.push_back(
            {row.serial, row.date, row.row, row.column, row.now, row.backTo, row.outcome});
        grid.highlighted.push_back(row.conflict);
        grid.hints.push_back({{}, {}, row.rowHint, row.columnHint, {}, {}, {}});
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
        grid.hints.push_back({{}, {}, {}, row.rowHint, row.columnHint, {}, {}, {}});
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

std::string monthOutcomeWords(MonthDayOutcome outcome) {
    switch (outcome) {
        case MonthDayOutcome::Corrected:
            return "corrigido, confere";
        case MonthDayOutcome::StillDiffers:
            return "corrigido, ainda difere";
        case MonthDayOutcome::Changed:
            return "pulado: os dados mudaram desde a prévia";
        case MonthDayOutcome::NoRow:
            return "pulado: nenhuma linha a alterar";
        case MonthDayOutcome::NoReduction:
            return "sem redução Z, não conferido";
        case MonthDayOutcome::Barred:
            return "pulado: confere só no outro modo de IAT";
        case MonthDayOutcome::Busy:
            return "pulado: outro programa está usando as vendas do dia";
        case MonthDayOutcome::Failed:
            return "erro";
        case MonthDayOutcome::NotRun:
            return "não executado";
    }
    return {};
}

namespace {

// Why a day was not run: the step was stopped, or an error stopped it at another day.
std::string whyNotRun(const MonthCorrectionResult& result) {
    if (result.stopped)
        return "interrompido a pedido";
    const auto failed = std::find_if(result.days.begin(), result.days.end(), [](const auto& d) {
        return d.outcome == MonthDayOutcome::Failed;
    });
    if (failed != result.days.end())
        return "o passo parou no erro de " + failed->day.serial + " " +
               reports::displayDate(failed->day.date);
    return result.error ? "o passo parou num erro" : "";
}

// What the day's line adds to its words: the error, why it was skipped or not run.
std::string noteOf(const MonthCorrectionResult& result, const MonthDayResult& day) {
    switch (day.outcome) {
        case MonthDayOutcome::Changed:
        case MonthDayOutcome::NoRow:
            return {};  // the words say it all
        case MonthDayOutcome::NotRun:
            return day.message.empty() ? whyNotRun(result) : day.message;
        default:
            return day.message;
    }
}

// A column of the result: its title and alignment, and what it says of a day.
struct ResultColumn {
    GridColumn column;
    std::string (*text)(const MonthCorrectionResult& result, const MonthDayResult& day);
};

const ResultColumn kResultColumns[] = {
    {{"Impressora"}, [](const auto&, const MonthDayResult& d) { return d.day.serial; }},
    {{"Dia"},
     [](const auto&, const MonthDayResult& d) { return reports::displayDate(d.day.date); }},
    {{"IAT"}, [](const auto&, const MonthDayResult& d) { return std::string(iatName(d.iatMode)); }},
    {{"Resultado"},
     [](const auto&, const MonthDayResult& d) { return monthOutcomeWords(d.outcome); }},
    {{"Linhas", GridAlign::Right},
     [](const auto&, const MonthDayResult& d) {
         return d.changes.empty() ? std::string() : std::to_string(d.changes.size());
     }},
    {{"Execução", GridAlign::Right},
     [](const auto&, const MonthDayResult& d) {
         return d.run ? std::to_string(*d.run) : std::string();
     }},
    // What the day's correction left different, and why.
    {{"Fica diferente"},
     [](const auto&, const MonthDayResult& d) {
         const bool left =
             d.outcome == MonthDayOutcome::StillDiffers || d.outcome == MonthDayOutcome::NoRow;
         return left ? reports::unresolvedList(d.unresolved) : std::string();
     }},
    {{"Observação"}, &noteOf},
};

bool skipped(MonthDayOutcome o) {
    return o == MonthDayOutcome::Changed || o == MonthDayOutcome::NoRow ||
           o == MonthDayOutcome::Barred || o == MonthDayOutcome::Busy;
}

// A count of the summary: its words for one day and for several, which days it counts, and
// whether it is said when it is 0.
struct ResultCount {
    const char *one, *many;
    bool (*counts)(MonthDayOutcome);
    bool saidWhenNone;
};

const ResultCount kResultCounts[] = {
    {"dia corrigido", "dias corrigidos",
     [](MonthDayOutcome o) {
         return o == MonthDayOutcome::Corrected || o == MonthDayOutcome::StillDiffers;
     },
     true},
    {"pulado", "pulados", &skipped, true},
    {"com erro", "com erro", [](MonthDayOutcome o) { return o == MonthDayOutcome::Failed; }, true},
    {"sem redução Z, não conferido", "sem redução Z, não conferidos",
     [](MonthDayOutcome o) { return o == MonthDayOutcome::NoReduction; }, false},
    {"não executado", "não executados",
     [](MonthDayOutcome o) { return o == MonthDayOutcome::NotRun; }, false},
};

}  // namespace

Grid monthResultGrid(const MonthCorrectionResult& result) {
    Grid grid{"tblResultado", {}, {}, {}};
    for (const ResultColumn& c : kResultColumns) grid.columns.push_back(c.column);
    for (const MonthDayResult& day : result.days) {
        std::vector<std::string> texts;
        for (const ResultColumn& c : kResultColumns) texts.push_back(c.text(result, day));
        grid.rows.push_back(std::move(texts));
        grid.highlighted.push_back(day.outcome != MonthDayOutcome::Corrected);
    }
    return grid;
}

std::string monthResultSummary(const MonthCorrectionResult& result) {
    std::string counts;
    for (const ResultCount& c : kResultCounts) {
        const auto n = std::count_if(result.days.begin(), result.days.end(),
                                     [&](const MonthDayResult& d) { return c.counts(d.outcome); });
        if (n == 0 && !c.saidWhenNone)
            continue;
        counts +=
            (counts.empty() ? "" : ", ") + std::to_string(n) + " " + (n == 1 ? c.one : c.many);
    }
    const bool anyRun = std::any_of(result.days.begin(), result.days.end(),
                                    [](const MonthDayResult& d) { return d.run.has_value(); });
    std::string text =
        (result.batch && anyRun ? "Lote " + std::to_string(*result.batch) + ": " : std::string()) +
        counts + ".";
    if (result.stopped)
        text +=
            " Interrompido a pedido: cada dia feito ficou inteiro; os não executados ficam "
            "como estavam.";
    if (const std::string left = reports::unresolvedDaysText(unresolvedDays(result), false);
        !left.empty())
        text += " " + left;
    // As for one day's Corrigir: the operator is told what only each row's own check protected.
    std::string guarded;
    for (const MonthDayResult& day : result.days) {
        if (day.guardedOnly)
            guarded += (guarded.empty() ? "" : ", ") + day.day.serial + " " +
                       reports::displayDate(day.day.date);
    }
    if (!guarded.empty())
        text += " " + std::string(kGuardOnly) + " Dias: " + guarded + ".";
    return text;
}

}  // namespace conferez::form
