#include <iostream>

#include <CLI/CLI.hpp>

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
                  {"iat", iatName(options.iatIndex)},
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
    // The walk's changes and the closing verification are shown even when an error stopped the
    // pass: rows stored before the error stay stored.
    const JournaledCorrection journaled = session.correct(options.dryRun);
    const CorrectionResult& run = journaled.correction;
    for (const journal::Store& s : journaled.settled) {
        if (s.state == journal::StoreState::ChangedByOthers)
            std::cerr << changedByOthersText(s) << '\n';
    }
    std::optional<std::string> error;
    if (run.error) {
        try {
            std::rethrow_exception(run.error);
        } catch (...) {
            error = currentErrorText();
        }
    }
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

}  // namespace

const CommandEntry kCorrectCommand{
    .name = "correct",
    .arguments = "SERIAL --date DATA",
    .summary = "corrige os valores dos itens de uma impressora num dia",
    .description =
        "Confere, grava cada diferença que resta de cancelamentos, descontos, acréscimos e\n"
        "venda líquida numa linha de item que se presta a isso, mostra cada linha alterada e\n"
        "confere de novo. A venda bruta nunca é corrigida. A linha é a primeira em ordem de\n"
        "quantidade e, entre quantidades iguais, de idMovimentacao e idItem. A venda líquida\n"
        "vem por último: grava só o que resta dela depois das outras correções.\n",
    .addOptions = addOptions,
    .requireComplete = requireSerialAndDate,
    .run = execute,
    .runLocal = nullptr,
};

}  // namespace conferez::cli
