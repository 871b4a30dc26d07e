/*
 * Defines the correct command: its options, the rules on which of them go together, the run for
 * one printer's day and the four renderers of its outcome. A day is verified, corrected (or
 * simulated with --dry-run) and then shown from one CorrectionRun, so text, CSV, JSON and workbook
 * all draw on the same results. Errors and side notices go to standard error, apart from the
 * rendered document. A range takes another path, through correctRange, and shares only the options
 * and their checks with the one-day run.
 */
#include <iostream>

#include <CLI/CLI.hpp>

#include "cli/Commands.h"
#include "cli/CorrectRange.h"
#include "cli/Escaping.h"
#include "cli/ItemChangeOutput.h"
#include "cli/OptionTable.h"
#include "cli/Output.h"
#include "reports/Unresolved.h"

namespace conferez::cli {

namespace {

// Registers the options of both forms, one day and range, without judging their combination;
// requireDayOrRange does that once everything is parsed.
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
    // TakeAll hands every repeated value to the callback, which appends to options.serials and
    // returns true to accept them. This is a separate field from the positional SERIAL in
    // options.serial, and requireDayOrRange relies on that to tell the two forms apart.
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
    // With neither end of a range given this is the one-day form. Past this block at least one of
    // --from and --to is present, so a missing one below always means that the other was given
    // alone.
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
    // Runs last because it needs both dates, and the checks above have thrown if either is
    // missing.
    requireDatesInOrder(options);
}

// An empty list still gets a line of its own, so the heading that renderText prints above it is
// never left without content.
std::string changesText(const std::vector<ItemCorrection>& changes, const std::string& indent) {
    if (changes.empty())
        return indent + "(nenhuma linha)\n";
    TextTable table;
    addChangeColumns(table);
    for (const ItemCorrection& c : changes) table.addRow(changeTextRow({}, c));
    return table.render(indent);
}

// The corrected totals a run leaves different, by how much and why.
std::string unresolvedLines(const std::vector<UnresolvedTotal>& unresolved, bool dryRun,
                            const std::string& indent) {
    // Returns nothing at all, heading included, when no total is left different, so the caller can
    // append the result without a test.
    if (unresolved.empty())
        return {};
    std::string out = dryRun ? "Totais que ficariam diferentes depois da correção:\n"
                             : "Totais que ficam diferentes depois da correção:\n";
    for (const UnresolvedTotal& u : unresolved) out += indent + reports::unresolvedText(u) + "\n";
    return out;
}

// What one correction run shows: the verification before it, the correction, and the error that
// stopped it if one did.
struct CorrectionRun {
    // These are references, so the object must not outlive what it points to. execute builds it as
    // a temporary from its own locals, which last through the emit call.
    const VerificationResult& before;
    const CorrectionResult& run;
    const std::optional<std::string>& error;
};

// The correction pass's own messages ("Dados Ok", why nothing was corrected, or that only the
// per-row guards protected what was stored).
std::vector<std::string> ownMessages(const CorrectionRun& c) {
    // The first case that holds wins, so there is at most one message: a day whose data is fine
    // says so even if a later condition also holds. The bar's text is built from the verification
    // before the correction, not from the closing one.
    if (c.run.dataOk)
        return {"Dados Ok"};
    if (c.run.bar != CorrectionBar::None)
        return {correctionBarText(c.before)};
    if (c.run.guardedOnly())
        return {kGuardOnly};
    return {};
}

// Follows the order of the run: totals before, rows changed, rows not written, totals left
// different, messages, totals after. A dry run changes the headings so that a simulated row does
// not read as a stored one.
std::string renderText(const Options& options, const CorrectionRun& c) {
    const CorrectionResult& run = c.run;
    std::string out = subjectLine(options);
    out += "Antes da correção:\n" + passText(c.before, "  ");
    out += options.dryRun ? "Linhas que a correção alteraria (simulação, nada gravado):\n"
                          : "Linhas alteradas:\n";
    out += changesText(run.changes, "  ");
    out += unwrittenText(run.unwritten, "  ");
    out += unresolvedLines(run.unresolved, options.dryRun, "  ");
    out += messageLines(ownMessages(c), "  ");
    // An error can stop the pass before its closing verification is complete; the section is then
    // left out rather than shown half filled.
    if (run.closing.complete) {
        out += options.dryRun ? "Verificação depois da simulação:\n" : "Depois da correção:\n";
        out += passText(run.closing, "  ");
    }
    // No situation line after an error, since totals alone would give a misleading verdict;
    // execute prints the error itself on standard error.
    if (!c.error)
        out += std::string("Situação: ") + statusWords(runStatusWord(run.closing)) + "\n";
    return out;
}

// One table carries several sorts of row, told apart by stage and kind. The first eight columns
// serve totals and messages, and the last five, idItem to new, describe a changed row, which is
// why changeCsvLine is given eight leading cells, blank where they do not apply.
std::string renderCsv(const Options& options, const CorrectionRun& c) {
    const CorrectionResult& run = c.run;
    const char separator = options.csvSeparator;
    std::string out = csvLine({"stage", "kind", "name", "ecf", "sales", "difference", "colour",
                               "message", "idItem", "idMovimentacao", "column", "old", "new"},
                              separator);
    out += csvLine(
        {"run", "iat", iatName(options.iatMode), "", "", "", "", iatSourceName(options.iatSource)},
        separator);
    out += passCsv(c.before, "before", separator);
    for (const ItemCorrection& change : run.changes) {
        // The kind tells a simulation from a real run: "would-change" with --dry-run, "change"
        // without it.
        out += changeCsvLine(
            {"correction", options.dryRun ? "would-change" : "change", "", "", "", "", "", ""},
            change, {}, separator);
    }
    for (const UnwrittenStore& u : run.unwritten) {
        out += changeCsvLine({"correction", storeOutcomeName(u.outcome), "", "", "", "", "", ""},
                             u.change, {}, separator);
    }
    for (const UnresolvedTotal& u : run.unresolved) {
        // The remaining difference stays under its own heading, and the reason goes into the
        // message column, the eighth.
        out += csvLine({"correction", "unresolved", kPairs[u.pair].ecfColumn, "", "",
                        u.difference.text(), "", unresolvedReasonWords(u.pair, u.reason)},
                       separator);
    }
    for (const std::string& m : ownMessages(c))
        out += csvLine({"correction", "message", "", "", "", "", "", m}, separator);
    if (run.closing.complete)
        out += passCsv(run.closing, "after", separator);
    return out;
}

// Reads options.serial and options.date without testing them, so it suits only the one-day form.
// The keys "refused" and "after" are present in every document and are null when the correction
// was not barred or the closing verification is not complete.
std::string renderJson(const Options& options, const CorrectionRun& c) {
    const CorrectionResult& run = c.run;
    Json changes = Json::array();
    for (const ItemCorrection& change : run.changes) changes.push_back(writtenRowJson(change));
    const Json unwritten = unwrittenJson(run.unwritten);
    Json document{{"command", "correct"},
                  {"formatVersion", kJsonFormatVersion},
                  {"serial", *options.serial},
                  {"date", dateText(*options.date)},
                  {"iat", iatName(options.iatMode)},
                  {"iatSource", iatSourceName(options.iatSource)},
                  {"dryRun", options.dryRun},
                  // How other writers were kept out: "guard-only" when only each UPDATE's check
                  // of the value it read did.
                  {"locking", lockingName(run.locking)},
                  {"before", passJson(c.before)},
                  {"writes", changes},
                  {"unwritten", unwritten},
                  // The corrected totals the changes leave different, and why.
                  {"unresolved", unresolvedJson(run.unresolved)},
                  {"messages", ownMessages(c)},
                  {"refused", run.bar == CorrectionBar::None ? Json(nullptr)
                                                             : Json(correctionBarName(run.bar))},
                  {"after", run.closing.complete ? passJson(run.closing) : Json(nullptr)}};
    // "error" appears only when the run failed, and "status" is then "ERROR" whatever the closing
    // totals show.
    if (c.error) {
        document["error"] = *c.error;
        document["status"] = "ERROR";
    } else {
        document["status"] = runStatusWord(run.closing);
    }
    return jsonDocument(document);
}

// Fills the sheets in the order of the run and leaves the summary for last. "Linhas" mixes written
// and unwritten rows, told apart by the outcome given with each, and "Depois" exists only when the
// closing verification is complete.
void renderXlsx(Workbook& book, const Options& options, const CorrectionRun& c) {
    const CorrectionResult& run = c.run;
    addPairsSheet(book, "Antes", c.before);
    Sheet& rows = book.addSheet("Linhas", changeSheetHeadings({}));
    for (const ItemCorrection& change : run.changes)
        rows.addRow(
            changeSheetRow({}, change, options.dryRun ? "seria gravada (simulação)" : "gravada"));
    for (const UnwrittenStore& u : run.unwritten)
        rows.addRow(changeSheetRow({}, u.change, storeOutcomeWords(u.outcome)));
    Sheet& left = book.addSheet("Ficam diferentes", unresolvedSheetHeadings({}));
    for (const UnresolvedTotal& u : run.unresolved) left.addRow(unresolvedSheetRow({}, u));
    if (run.closing.complete)
        addPairsSheet(book, "Depois", run.closing);
    NamedCells summary = subjectCells(options);
    if (options.dryRun)
        summary.push_back({"Simulação", textCell("nada gravado")});
    // An error takes precedence over the totals here too: the situation reads "erro" and the
    // error's text follows in a cell of its own.
    summary.push_back(
        {"Situação", textCell(c.error ? "erro" : statusWords(runStatusWord(run.closing)))});
    addMessageCells(summary, ownMessages(c));
    if (c.error)
        summary.push_back({"Erro", textCell(*c.error)});
    addSummarySheet(book, summary);
}

// Verifies, corrects, shows the result and only then settles the exit status. The checks after
// emit go from most to least serious: an error, output that could not be shown, no Z reduction,
// and last whether the totals agree.
int execute(Session& session, const Options& options) {
    VerificationResult before;
    try {
        before = session.verify(options.dryRun);
    } catch (...) {
        // As "Filtrar" failing: the operator would not go on to "Corrigir".
        return fail(currentErrorText());
    }
    // Uses the verification made before this run's own writes, because a day touched by a
    // journaled run teaches no mode.
    keepLearnedMode(before);
    // The walk's changes and the closing verification are shown even when an error stopped the
    // pass: rows stored before the error stay stored.
    const JournaledCorrection journaled = session.correct(options.dryRun);
    const CorrectionResult& run = journaled.correction;
    // Only stores found changed by others are reported, on standard error so that CSV or JSON on
    // standard output stays parseable.
    for (const journal::Store& s : journaled.settled) {
        if (s.state == journal::StoreState::ChangedByOthers)
            std::cerr << changedByOthersText(s) << '\n';
    }
    // The correction hands its error back inside the result instead of throwing it, which leaves
    // the rows already stored available to the renderers.
    const std::optional<std::string> error = errorTextOf(run.error);
    const bool shown = emit(options, {renderText, renderCsv, renderJson, renderXlsx}, options,
                            CorrectionRun{before, run, error});
    // Comes after emit, so the rows stored before the failure are shown first, and the run's error
    // outweighs a failure to show them.
    if (error)
        return fail(*error);
    // Status 2 here speaks of the output alone: the correction had finished by then, and its
    // stored rows remain.
    if (!shown)
        return kError;
    if (!run.closing.reductionFound) {
        std::cerr << noReductionText(options) << '\n';
        return kNoReduction;
    }
    // Nothing was written: the totals still differ under the mode chosen.
    if (run.bar == CorrectionBar::OtherIatMode)
        std::cerr << correctionBarText(before) << '\n';
    // The closing verification decides, not the first one: a day that differed and was put right
    // returns 0, and one with a total still different returns 1.
    return run.closing.agrees() ? kAgrees : kDiffers;
}

}  // namespace

// The extern declaration in cli/Commands.h gives this const external linkage, which the command
// table in Cli.cpp needs. With runLocal null, run() asks for a connection and then picks runBatch
// when --from is given and execute otherwise. takesHtml keeps its default of false.
const CommandEntry kCorrectCommand{
    .name = "correct",
    .arguments = "SERIAL --date DATA | --from DATA --to DATA [--serial SERIAL]...",
    .summary = "corrige os valores dos itens de uma impressora num dia",
    .description =
        "Confere, grava cada diferença que resta de cancelamentos, descontos, acréscimos e\n"
        "venda líquida numa linha de item que se presta a isso, mostra cada linha alterada e\n"
        "confere de novo. A venda bruta nunca é corrigida. A linha é a primeira em ordem de\n"
        "quantidade e, entre quantidades iguais, de idMovimentacao e idItem. Descontos e\n"
        "acréscimos levam a diferença inteira; cancelamentos e venda líquida vão ao valor\n"
        "unitário de até três casas que move o valor do item exatamente pela diferença (o mais\n"
        "perto de valUn + diferença / qtde); a linha que não tem esse valor acima de zero é\n"
        "pulada. A venda líquida vem por último: grava o que resta dela depois das outras\n"
        "correções, mesmo que antes conferisse. Cada total que fica diferente é listado com o\n"
        "motivo (nenhuma linha do dia pode levá-lo, ou é a venda bruta).\n"
        "Com --from e --to: primeiro a prévia de cada redução Z com diferença no intervalo (as\n"
        "linhas, colunas e valores que a correção gravaria; nada gravado), depois cada dia, um\n"
        "por vez, como a correção de um dia, cada um com sua execução no diário e todas num\n"
        "mesmo lote (undo --batch desfaz o lote). Um dia cujos dados mudaram desde a prévia,\n"
        "ou sem linha que se preste à correção, é pulado e os outros seguem. Ctrl+C para entre\n"
        "um dia e outro. Saída: 0 todo dia confere depois, 1 algum ainda difere ou foi pulado,\n"
        "2 um erro (ou Ctrl+C), 3 nenhuma redução Z no intervalo, ou um dia que ficou sem a\n"
        "sua redução Z (não conferido).\n",
    .addOptions = addOptions,
    .requireComplete = requireDayOrRange,
    .run = execute,
    .runLocal = nullptr,
    .takesXlsx = true,
    .runBatch = correctRange,
};

}  // namespace conferez::cli
