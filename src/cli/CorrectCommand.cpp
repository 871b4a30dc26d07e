#include <iostream>

#include "cli/Commands.h"
#include "cli/Escaping.h"
#include "cli/Output.h"

namespace conferez::cli {

namespace {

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
        table.addRow({c.idItem, c.idMovimentacao, c.column, c.oldValue.text(), c.newValue.text()});
    return table.render(indent);
}

// The correction pass's own messages ("Dados Ok").
std::vector<std::string> ownMessages(const CorrectionResult& run) {
    if (run.dataOk)
        return {"Dados Ok"};
    return {};
}

std::string render(const Options& options, const VerificationResult& before,
                   const CorrectionResult& run, const std::optional<std::string>& error) {
    const bool after = run.closing.complete;
    switch (options.format) {
        case Format::Text: {
            std::string out = subjectLine(options);
            out += "Antes da correção:\n" + passText(before, "  ");
            out += options.dryRun ? "Linhas que a correção alteraria (simulação, nada gravado):\n"
                                  : "Linhas alteradas:\n";
            out += changesText(run.changes, "  ");
            if (!run.unwritten.empty()) {
                out += "Linhas não gravadas:\n";
                for (const UnwrittenStore& u : run.unwritten) {
                    out += "  " + u.change.column + " do item " + u.change.idItem + ": " +
                           u.change.oldValue.text() + " -> " + u.change.newValue.text() + " (" +
                           storeOutcomeName(u.outcome) + ")\n";
                }
            }
            out += messageLines(ownMessages(run), "  ");
            if (after) {
                out +=
                    options.dryRun ? "Verificação depois da simulação:\n" : "Depois da correção:\n";
                out += passText(run.closing, "  ");
            }
            if (!error)
                out += std::string("Situação: ") + statusWords(runStatusWord(run.closing)) + "\n";
            return out;
        }
        case Format::Csv: {
            const char separator = options.csvSeparator;
            std::string out =
                csvLine({"stage", "kind", "name", "ecf", "sales", "difference", "colour", "message",
                         "idItem", "idMovimentacao", "column", "old", "new"},
                        separator);
            out += passCsv(before, "before", separator);
            for (const ItemCorrection& c : run.changes) {
                out += csvLine({"correction", options.dryRun ? "would-change" : "change", "", "",
                                "", "", "", "", c.idItem, c.idMovimentacao, c.column,
                                c.oldValue.text(), c.newValue.text()},
                               separator);
            }
            for (const UnwrittenStore& u : run.unwritten) {
                out += csvLine({"correction", storeOutcomeName(u.outcome), "", "", "", "", "", "",
                                u.change.idItem, u.change.idMovimentacao, u.change.column,
                                u.change.oldValue.text(), u.change.newValue.text()},
                               separator);
            }
            for (const std::string& m : ownMessages(run))
                out += csvLine({"correction", "message", "", "", "", "", "", m}, separator);
            if (after)
                out += passCsv(run.closing, "after", separator);
            return out;
        }
        case Format::Json: {
            Json changes = Json::array();
            for (const ItemCorrection& c : run.changes) {
                changes.push_back({{"idItem", c.idItem},
                                   {"idMovimentacao", c.idMovimentacao},
                                   {"column", c.column},
                                   {"old", c.oldValue.text()},
                                   {"new", c.newValue.text()}});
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
                          {"serial", options.serial},
                          {"date", dateText(*options.date)},
                          {"iat", iatName(options.iatIndex)},
                          {"dryRun", options.dryRun},
                          {"before", passJson(before)},
                          {"corrections", changes},
                          {"unwritten", unwritten},
                          {"messages", ownMessages(run)},
                          {"after", after ? passJson(run.closing) : Json(nullptr)}};
            if (error) {
                document["error"] = *error;
                document["status"] = "ERROR";
            } else {
                document["status"] = runStatusWord(run.closing);
            }
            return jsonDocument(document);
        }
        case Format::Html:  // a format of report only: refused with the options
            break;
    }
    return {};
}

}  // namespace

int correctCommand(Session& session, const Options& options) {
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
    std::cout << render(options, before, run, error) << std::flush;
    if (error)
        return fail(*error);
    if (!run.closing.reductionFound) {
        std::cerr << noReductionText(options) << '\n';
        return kNoReduction;
    }
    return run.closing.agrees() ? kAgrees : kDiffers;
}

}  // namespace conferez::cli
