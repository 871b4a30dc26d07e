#include <algorithm>
#include <iostream>

#include <CLI/CLI.hpp>

#include "cli/BatchSession.h"
#include "cli/Commands.h"
#include "cli/Escaping.h"
#include "cli/OptionTable.h"
#include "cli/Output.h"

namespace conferez::cli {

namespace {

void addOptions(CLI::App& command, Options& options) {
    addSerialArgument(command, options);
    addDate(command, "--date", options.date,
            "a data do movimento, AAAA-MM-DD ou DD/MM/AAAA (obrigatória)");
    addFlag(command, "--dry-run", options.dryRun, "mostra o que mudaria e não grava nada");
    addFlag(command, "--missing", options.missingCoupons,
            "aponta também os contadores de cupom que faltam na sequência");
    addRange(command, options.from, options.to,
             "em vez de SERIAL e --date: corrige cada redução Z com diferença a partir\n"
             "desta data (hoje, ontem, -N ou mes-passado, como em report)",
             "a última data do movimento do intervalo");
    command
        .add_option("--serial", CLI::callback_t([&options](const CLI::results_t& given) {
                        options.serials.insert(options.serials.end(), given.begin(), given.end());
                        return true;
                    }),
                    "com --from: só esta impressora (repita para várias; sem ela, todas)")
        ->type_name("SERIAL")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->group(kCommandGroup);
}

// One printer and day, or (--from and --to) every reduction of a range.
void requireDayOrRange(const Options& options) {
    if (!options.from && !options.to) {
        if (!options.serials.empty())
            throw UsageError(
                "--serial: só com --from e --to (um dia leva o SERIAL como argumento)");
        requireSerialAndDate(options);
        return;
    }
    if (!options.from)
        throw UsageError("--from: obrigatória com --to");
    if (!options.to)
        throw UsageError("--to: obrigatória com --from");
    if (options.serial)
        throw UsageError("correct: SERIAL não vai com --from; use --serial SERIAL");
    if (options.date)
        throw UsageError("--date: não vai com --from e --to");
    if (options.missingCoupons)
        throw UsageError("--missing: só na correção de um dia");
    requireDatesInOrder(options);
}

std::string changesText(const std::vector<ItemCorrection>& changes, const std::string& indent) {
    if (changes.empty())
        return indent + "(nenhuma linha)\n";
    TextTable table;
    table.addColumn("idItem", TextTable::Align::Right);
    table.addColumn("idMovimentacao", TextTable::Align::Right);
    table.addColumn("Coluna", TextTable::Align::Left);
    table.addColumn("Anterior", TextTable::Align::Decimal);
    table.addColumn("Novo", TextTable::Align::Decimal);
    for (const ItemCorrection& c : changes)
        table.addRow(
            {c.idItem, c.idMovimentacao, c.column, amountText(c.oldValue), amountText(c.newValue)});
    return table.render(indent);
}

// The values the run meant to write and did not, with why: a person reads which rows kept their
// value.
std::string unwrittenText(const std::vector<UnwrittenStore>& unwritten, const std::string& indent) {
    if (unwritten.empty())
        return {};
    std::string out = "Linhas não gravadas:\n";
    for (const UnwrittenStore& u : unwritten) {
        out += indent + u.change.column + " do item " + u.change.idItem + ": " +
               amountText(u.change.oldValue) + " -> " + amountText(u.change.newValue) + " (" +
               storeOutcomeWords(u.outcome) + ")\n";
    }
    return out;
}

// What one correction run shows: the verification before it, the correction, and the error that
// stopped it if one did.
struct CorrectionRun {
    const VerificationResult& before;
    const CorrectionResult& run;
    const std::optional<std::string>& error;
};

// The correction pass's own messages ("Dados Ok", why nothing was corrected, or that only the
// per-row guards protected what was stored).
std::vector<std::string> ownMessages(const CorrectionRun& c) {
    if (c.run.dataOk)
        return {"Dados Ok"};
    if (c.run.bar != CorrectionBar::None)
        return {correctionBarText(c.before)};
    if (c.run.guardedOnly())
        return {kGuardOnly};
    return {};
}

std::string renderText(const Options& options, const CorrectionRun& c) {
    const CorrectionResult& run = c.run;
    std::string out = subjectLine(options);
    out += "Antes da correção:\n" + passText(c.before, "  ");
    out += options.dryRun ? "Linhas que a correção alteraria (simulação, nada gravado):\n"
                          : "Linhas alteradas:\n";
    out += changesText(run.changes, "  ");
    out += unwrittenText(run.unwritten, "  ");
    out += messageLines(ownMessages(c), "  ");
    if (run.closing.complete) {
        out += options.dryRun ? "Verificação depois da simulação:\n" : "Depois da correção:\n";
        out += passText(run.closing, "  ");
    }
    if (!c.error)
        out += std::string("Situação: ") + statusWords(runStatusWord(run.closing)) + "\n";
    return out;
}

std::string renderCsv(const Options& options, const CorrectionRun& c) {
    const CorrectionResult& run = c.run;
    const char separator = options.csvSeparator;
    std::string out = csvLine({"stage", "kind", "name", "ecf", "sales", "difference", "colour",
                               "message", "idItem", "idMovimentacao", "column", "old", "new"},
                              separator);
    out += passCsv(c.before, "before", separator);
    for (const ItemCorrection& change : run.changes) {
        out += csvLine({"correction", options.dryRun ? "would-change" : "change", "", "", "", "",
                        "", "", change.idItem, change.idMovimentacao, change.column,
                        change.oldValue.text(), change.newValue.text()},
                       separator);
    }
    for (const UnwrittenStore& u : run.unwritten) {
        out += csvLine({"correction", storeOutcomeName(u.outcome), "", "", "", "", "", "",
                        u.change.idItem, u.change.idMovimentacao, u.change.column,
                        u.change.oldValue.text(), u.change.newValue.text()},
                       separator);
    }
    for (const std::string& m : ownMessages(c))
        out += csvLine({"correction", "message", "", "", "", "", "", m}, separator);
    if (run.closing.complete)
        out += passCsv(run.closing, "after", separator);
    return out;
}

std::string renderJson(const Options& options, const CorrectionRun& c) {
    const CorrectionResult& run = c.run;
    Json changes = Json::array();
    for (const ItemCorrection& change : run.changes) {
        changes.push_back({{"idItem", change.idItem},
                           {"idMovimentacao", change.idMovimentacao},
                           {"column", change.column},
                           {"old", change.oldValue.text()},
                           {"new", change.newValue.text()}});
    }
    Json unwritten = Json::array();
    for (const UnwrittenStore& u : run.unwritten) {
        unwritten.push_back({{"idItem", u.change.idItem},
                             {"idMovimentacao", u.change.idMovimentacao},
                             {"column", u.change.column},
                             {"old", u.change.oldValue.text()},
                             {"new", u.change.newValue.text()},
                             {"outcome", storeOutcomeName(u.outcome)}});
    }
    Json document{{"command", "correct"},
                  {"serial", *options.serial},
                  {"date", dateText(*options.date)},
                  {"iat", iatName(options.iatMode)},
                  {"dryRun", options.dryRun},
                  // How other writers were kept out: "guard-only" when only each UPDATE's check
                  // of the value it read did.
                  {"locking", lockingName(run.locking)},
                  {"before", passJson(c.before)},
                  {"corrections", changes},
                  {"unwritten", unwritten},
                  {"messages", ownMessages(c)},
                  {"refused", run.bar == CorrectionBar::None ? Json(nullptr)
                                                             : Json(correctionBarName(run.bar))},
                  {"after", run.closing.complete ? passJson(run.closing) : Json(nullptr)}};
    if (c.error) {
        document["error"] = *c.error;
        document["status"] = "ERROR";
    } else {
        document["status"] = runStatusWord(run.closing);
    }
    return jsonDocument(document);
}

int execute(Session& session, const Options& options) {
    VerificationResult before;
    try {
        before = session.verify();
    } catch (...) {
        // As "Filtrar" failing: the operator would not go on to "Corrigir".
        return fail(currentErrorText());
    }
    keepLearnedMode(before);
    // The walk's changes and the closing verification are shown even when an error stopped the
    // pass: rows stored before the error stay stored.
    const JournaledCorrection journaled = session.correct(options.dryRun);
    const CorrectionResult& run = journaled.correction;
    for (const journal::Store& s : journaled.settled) {
        if (s.state == journal::StoreState::ChangedByOthers)
            std::cerr << changedByOthersText(s) << '\n';
    }
    const std::optional<std::string> error = errorTextOf(run.error);
    std::cout << rendered(options, {renderText, renderCsv, renderJson}, options,
                          CorrectionRun{before, run, error})
              << std::flush;
    if (error)
        return fail(*error);
    if (!run.closing.reductionFound) {
        std::cerr << noReductionText(options) << '\n';
        return kNoReduction;
    }
    // Nothing was written: the totals still differ under the mode chosen.
    if (run.bar == CorrectionBar::OtherIatMode)
        std::cerr << correctionBarText(before) << '\n';
    return run.closing.agrees() ? kAgrees : kDiffers;
}

// --- a range of days ------------------------------------------------------------------------

// A range corrected (or only previewed, with --dry-run): the preview, what the correction did
// when it ran, and the error that stopped either.
struct RangeRun {
    const MonthPreview& preview;
    const MonthCorrectionResult* done;  // none in a dry run, or when the preview failed
    const std::optional<std::string>& error;
    bool interrupted;
};

// One day's line: what became of it, and its rows.
struct DayLine {
    const MonthDayPlan& plan;
    const MonthDayResult* result;

    const char* outcomeName() const {
        if (result)
            return monthDayOutcomeName(result->outcome);
        if (!plan.error.empty())
            return "failed";
        if (plan.bar != CorrectionBar::None)
            return "barred";
        return plan.changes.empty() ? "no-row" : "would-correct";
    }
    std::string message() const {
        if (result)
            return result->message;
        if (!plan.error.empty())
            return plan.error;
        if (plan.bar != CorrectionBar::None)
            return correctionBarText(plan.before);
        return {};
    }
    const std::vector<ItemCorrection>& changes() const {
        return result ? result->changes : plan.changes;
    }
};

std::vector<DayLine> dayLines(const RangeRun& r) {
    std::vector<DayLine> lines;
    for (std::size_t n = 0; n < r.preview.days.size(); ++n)
        lines.push_back({r.preview.days[n], r.done ? &r.done->days[n] : nullptr});
    return lines;
}

const char* outcomeWords(const std::string& name) {
    static const std::pair<const char*, const char*> words[] = {
        {"would-correct", "seria corrigido"},
        {"corrected", "corrigido, confere"},
        {"still-differs", "corrigido, ainda difere"},
        {"changed", "pulado: os dados mudaram desde a prévia"},
        {"no-row", "pulado: nenhuma linha para corrigir"},
        {"barred", "pulado"},
        {"busy", "pulado: outro programa usava as vendas"},
        {"failed", "erro"},
        {"not-run", "não executado"},
    };
    for (const auto& [n, w] : words) {
        if (name == n)
            return w;
    }
    return "";
}

// Every day of the range agrees now (in a dry run: agreed already).
bool rangeAgrees(const RangeRun& r) {
    return r.done ? r.done->allAgree() : !r.preview.stopped && r.preview.days.empty();
}

std::string rangeStatus(const RangeRun& r) {
    if (r.error || r.interrupted)
        return "ERROR";
    if (r.preview.reductions == 0)
        return "NO_REDUCTION";
    return statusWord(rangeAgrees(r));
}

// The summary's counts: the range's reductions, those that agreed before, and the days by what
// became of them.
std::vector<std::pair<std::string, std::size_t>> summaryCounts(const RangeRun& r) {
    std::vector<std::pair<std::string, std::size_t>> counts{{"reductions", r.preview.reductions},
                                                            {"agreeing", r.preview.agreeing()}};
    for (const char* name : {"would-correct", "corrected", "still-differs", "changed", "no-row",
                             "barred", "busy", "failed", "not-run"}) {
        std::size_t n = 0;
        for (const DayLine& line : dayLines(r)) n += std::string(line.outcomeName()) == name;
        if (n > 0)
            counts.push_back({name, n});
    }
    return counts;
}

std::string rangeHead(const Options& options) {
    return "Reduções Z de " + displayDate(*options.from) + " a " + displayDate(*options.to) +
           (options.serials.empty() ? std::string(", todas as impressoras") : std::string()) +
           (options.dryRun ? " (simulação, nada gravado)" : "") + "\n";
}

std::string renderRangeText(const Options& options, const RangeRun& r) {
    std::string out = rangeHead(options);
    const std::vector<DayLine> lines = dayLines(r);
    if (lines.empty()) {
        out += "  (nenhum dia com diferença)\n";
    } else {
        TextTable days;
        days.addColumn("Impressora", TextTable::Align::Left);
        days.addColumn("Data", TextTable::Align::Left);
        days.addColumn("IAT", TextTable::Align::Left);
        days.addColumn("Linhas", TextTable::Align::Right);
        days.addColumn("Execução", TextTable::Align::Right);
        days.addColumn("Situação", TextTable::Align::Left);
        for (const DayLine& line : lines) {
            std::string situation = outcomeWords(line.outcomeName());
            if (const std::string why = line.message();
                !why.empty() && std::string(line.outcomeName()) != "changed" &&
                std::string(line.outcomeName()) != "no-row")
                situation += ": " + why;
            days.addRow({line.plan.day.serial, displayDate(line.plan.day.date),
                         iatName(line.plan.iatMode), std::to_string(line.changes().size()),
                         line.result && line.result->run ? std::to_string(*line.result->run) : "",
                         situation});
        }
        out += days.render("  ");
        TextTable rows;
        rows.addColumn("Impressora", TextTable::Align::Left);
        rows.addColumn("Data", TextTable::Align::Left);
        rows.addColumn("idItem", TextTable::Align::Right);
        rows.addColumn("idMovimentacao", TextTable::Align::Right);
        rows.addColumn("Coluna", TextTable::Align::Left);
        rows.addColumn("Anterior", TextTable::Align::Decimal);
        rows.addColumn("Novo", TextTable::Align::Decimal);
        bool any = false;
        for (const DayLine& line : lines) {
            for (const ItemCorrection& c : line.changes()) {
                rows.addRow({line.plan.day.serial, displayDate(line.plan.day.date), c.idItem,
                             c.idMovimentacao, c.column, amountText(c.oldValue),
                             amountText(c.newValue)});
                any = true;
            }
        }
        if (any) {
            out += r.done ? "Linhas alteradas:\n"
                          : "Linhas que a correção alteraria (simulação, nada gravado):\n";
            out += rows.render("  ");
        }
        for (const DayLine& line : lines) {
            if (line.result)
                out += unwrittenText(line.result->unwritten, "  ");
        }
    }
    out += "Resumo: " + std::to_string(r.preview.reductions) + " reduções Z, " +
           std::to_string(r.preview.agreeing()) + " já conferiam";
    for (const auto& [name, n] : summaryCounts(r)) {
        if (name != "reductions" && name != "agreeing")
            out += ", " + std::to_string(n) + " " + outcomeWords(name);
    }
    out += ".\n";
    // A batch whose days all were skipped holds no run: nothing to undo, nothing to say.
    const bool anyRun = r.done && std::any_of(r.done->days.begin(), r.done->days.end(),
                                              [](const MonthDayResult& d) { return d.run; });
    if (anyRun)
        out += "Registrado no diário como o lote " + std::to_string(*r.done->batch) + ".\n";
    if (!r.error && !r.interrupted)
        out += std::string("Situação: ") + statusWords(rangeStatus(r).c_str()) + "\n";
    return out;
}

std::string renderRangeCsv(const Options& options, const RangeRun& r) {
    const char separator = options.csvSeparator;
    std::string out = csvLine({"kind", "serial", "date", "iat", "outcome", "run", "idItem",
                               "idMovimentacao", "column", "old", "new", "message"},
                              separator);
    for (const DayLine& line : dayLines(r)) {
        const std::string serial = line.plan.day.serial;
        const std::string date = dateText(line.plan.day.date);
        const std::string run =
            line.result && line.result->run ? std::to_string(*line.result->run) : "";
        out += csvLine({"day", serial, date, iatName(line.plan.iatMode), line.outcomeName(), run,
                        "", "", "", "", "", line.message()},
                       separator);
        for (const ItemCorrection& c : line.changes()) {
            out += csvLine({r.done ? "change" : "would-change", serial, date, "", "", run, c.idItem,
                            c.idMovimentacao, c.column, c.oldValue.text(), c.newValue.text(), ""},
                           separator);
        }
        if (line.result) {
            for (const UnwrittenStore& u : line.result->unwritten) {
                out += csvLine({storeOutcomeName(u.outcome), serial, date, "", "", run,
                                u.change.idItem, u.change.idMovimentacao, u.change.column,
                                u.change.oldValue.text(), u.change.newValue.text(), ""},
                               separator);
            }
        }
    }
    std::string counts;
    for (const auto& [name, n] : summaryCounts(r))
        counts += (counts.empty() ? "" : " ") + name + "=" + std::to_string(n);
    if (r.done && r.done->batch)
        counts += " batch=" + std::to_string(*r.done->batch);
    out +=
        csvLine({"summary", "", "", "", rangeStatus(r), "", "", "", "", "", "", counts}, separator);
    return out;
}

std::string renderRangeJson(const Options& options, const RangeRun& r) {
    Json days = Json::array();
    for (const DayLine& line : dayLines(r)) {
        Json changes = Json::array();
        for (const ItemCorrection& c : line.changes()) {
            changes.push_back({{"idItem", c.idItem},
                               {"idMovimentacao", c.idMovimentacao},
                               {"column", c.column},
                               {"old", c.oldValue.text()},
                               {"new", c.newValue.text()}});
        }
        Json unwritten = Json::array();
        if (line.result) {
            for (const UnwrittenStore& u : line.result->unwritten) {
                unwritten.push_back({{"idItem", u.change.idItem},
                                     {"idMovimentacao", u.change.idMovimentacao},
                                     {"column", u.change.column},
                                     {"old", u.change.oldValue.text()},
                                     {"new", u.change.newValue.text()},
                                     {"outcome", storeOutcomeName(u.outcome)}});
            }
        }
        const bool ran = line.result && line.result->after.complete;
        days.push_back(
            {{"serial", line.plan.day.serial},
             {"date", dateText(line.plan.day.date)},
             {"iat", iatName(line.plan.iatMode)},
             {"outcome", line.outcomeName()},
             {"run", line.result && line.result->run ? Json(*line.result->run) : Json(nullptr)},
             {"before", passJson(line.plan.before)},
             {"corrections", changes},
             {"unwritten", unwritten},
             {"message", line.message()},
             {"after", ran ? passJson(line.result->after) : Json(nullptr)}});
    }
    Json summary = Json::object();
    for (const auto& [name, n] : summaryCounts(r)) summary[name] = n;
    Json document{{"command", "correct"},
                  {"from", dateText(*options.from)},
                  {"to", dateText(*options.to)},
                  {"serials", options.serials},
                  {"dryRun", options.dryRun},
                  {"batch", r.done && r.done->batch ? Json(*r.done->batch) : Json(nullptr)},
                  {"days", days},
                  {"summary", summary},
                  {"interrupted", r.interrupted}};
    if (r.error)
        document["error"] = *r.error;
    document["status"] = rangeStatus(r);
    return jsonDocument(document);
}

int correctRange(BatchSession& session, const Options& options) {
    // Each printer in the mode kept for it, else --iat.
    MonthScope scope{*options.from, *options.to, options.serials, keptIatModes(options.iatMode)};
    const MonthPreview preview = session.preview(scope);
    for (const MonthDayPlan& plan : preview.days) keepLearnedMode(plan.before);
    std::optional<std::string> error = errorTextOf(preview.error);
    std::optional<MonthCorrectionResult> done;
    if (!error && !options.dryRun && !preview.stopped && !session.interrupted()) {
        done = session.correct(preview);
        error = errorTextOf(done->error);
        for (const journal::Store& s : done->settled) {
            if (s.state == journal::StoreState::ChangedByOthers)
                std::cerr << changedByOthersText(s) << '\n';
        }
    }
    const bool interrupted =
        preview.stopped || (done && done->stopped) || (!done && session.interrupted());
    const RangeRun run{preview, done ? &*done : nullptr, error, interrupted};
    std::cout << rendered(options, {renderRangeText, renderRangeCsv, renderRangeJson}, options, run)
              << std::flush;
    if (error)
        return fail(*error);
    if (interrupted) {
        std::cerr << "Correção interrompida (Ctrl+C): os dias listados como não executados ficaram "
                     "como estavam; cada dia corrigido está inteiro no diário.\n";
        return kError;
    }
    // A day whose preview failed is an error of its own.
    for (const MonthDayPlan& plan : preview.days) {
        if (!plan.error.empty())
            return fail(plan.error);
    }
    if (preview.reductions == 0) {
        std::cerr << "Nenhuma redução Z de " + displayDate(*options.from) + " a " +
                         displayDate(*options.to) + ".\n";
        return kNoReduction;
    }
    return rangeAgrees(run) ? kAgrees : kDiffers;
}

}  // namespace

const CommandEntry kCorrectCommand{
    .name = "correct",
    .arguments = "SERIAL --date DATA | --from DATA --to DATA [--serial SERIAL]...",
    .summary = "corrige os valores dos itens de uma impressora num dia",
    .description =
        "Confere, grava cada diferença que resta de cancelamentos, descontos, acréscimos e\n"
        "venda líquida numa linha de item que se presta a isso, mostra cada linha alterada e\n"
        "confere de novo. A venda bruta nunca é corrigida. A linha é a primeira em ordem de\n"
        "quantidade e, entre quantidades iguais, de idMovimentacao e idItem. A venda líquida\n"
        "vem por último: grava só o que resta dela depois das outras correções.\n"
        "Com --from e --to: primeiro a prévia de cada redução Z com diferença no intervalo (as\n"
        "linhas, colunas e valores que a correção gravaria; nada gravado), depois cada dia, um\n"
        "por vez, como a correção de um dia, cada um com sua execução no diário e todas num\n"
        "mesmo lote (undo --batch desfaz o lote). Um dia cujos dados mudaram desde a prévia,\n"
        "ou sem linha que se preste à correção, é pulado e os outros seguem. Ctrl+C para entre\n"
        "um dia e outro. Saída: 0 todo dia confere depois, 1 algum ainda difere ou foi pulado,\n"
        "2 um erro (ou Ctrl+C), 3 nenhuma redução Z no intervalo.\n",
    .addOptions = addOptions,
    .requireComplete = requireDayOrRange,
    .run = execute,
    .runLocal = nullptr,
    .runBatch = correctRange,
};

}  // namespace conferez::cli
