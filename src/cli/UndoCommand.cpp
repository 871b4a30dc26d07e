#include <iostream>

#include "cli/Commands.h"
#include "cli/Escaping.h"
#include "cli/Output.h"
#include "passes/CorrectionJournal.h"
#include "passes/Undo.h"

namespace conferez::cli {

namespace {

std::string amount(std::int64_t tenThousandths) {
    return Currency::fromCount(tenThousandths).text();
}

std::string rowText(const journal::Store& s) {
    std::string text;
    for (const journal::KeyValue& k : s.key) {
        if (k.column == s.column)
            continue;
        if (!text.empty())
            text += "; ";
        text += k.column + "=" +
                (k.kind == journal::KeyValue::Kind::Null ? std::string("nulo") : k.value);
    }
    return text;
}

std::string outcomeText(UndoOutcome outcome) {
    switch (outcome) {
        case UndoOutcome::Restored:
            return "restaurado";
        case UndoOutcome::WouldRestore:
            return "seria restaurado";
        case UndoOutcome::Conflict:
            return "conflito: a linha mudou desde a correção; deixada como está";
    }
    return {};
}

// What the undo says besides its stores.
std::vector<std::string> ownMessages(const Options& options, const UndoResult& undo) {
    std::vector<std::string> messages;
    const std::string run = "A execução " + std::to_string(options.run);
    if (undo.nothingWritten)
        messages.push_back(run + " não gravou nenhum valor; nada a desfazer.");
    if (undo.alreadyUndone)
        messages.push_back(run + " já foi desfeita; nada foi alterado.");
    for (const journal::Store& s : undo.settled) {
        if (s.state == journal::StoreState::ChangedByOthers)
            messages.push_back(changedByOthersText(s));
    }
    return messages;
}

std::string render(const Options& subject, const Options& options, const UndoResult& undo,
                   const std::optional<std::string>& error) {
    const bool after = undo.closing.complete;
    const std::vector<std::string> messages = ownMessages(options, undo);
    switch (options.format) {
        case Format::Text: {
            std::string out = subjectLine(subject);
            out += "Desfazendo a execução " + std::to_string(options.run) +
                   (options.dryRun ? " (simulação, nada gravado)" : "") + ":\n";
            if (undo.stores.empty()) {
                out += "  (nenhuma linha)\n";
            } else {
                TextTable table;
                table.addColumn("Gravação", TextTable::Align::Right);
                table.addColumn("Linha", TextTable::Align::Left);
                table.addColumn("Coluna", TextTable::Align::Left);
                table.addColumn("Corrigido", TextTable::Align::Decimal);
                table.addColumn("Anterior", TextTable::Align::Decimal);
                table.addColumn("Resultado", TextTable::Align::Left);
                for (const UndoneStore& u : undo.stores) {
                    table.addRow({std::to_string(u.store.id), rowText(u.store), u.store.column,
                                  amount(u.store.newValue), amount(u.store.oldValue),
                                  outcomeText(u.outcome)});
                }
                out += table.render("  ");
            }
            out += messageLines(messages, "  ");
            if (undo.undoRun)
                out += "  Registrado no diário como a execução " + std::to_string(*undo.undoRun) +
                       ".\n";
            if (after) {
                out += "Verificação após desfazer:\n";
                out += passText(undo.closing, "  ");
            }
            if (!error)
                out += std::string("Situação: ") + statusWords(runStatusWord(undo.closing)) + "\n";
            return out;
        }
        case Format::Csv: {
            std::string out =
                csvLine({"stage", "kind", "name", "ecf", "sales", "difference", "colour", "message",
                         "store", "row", "column", "corrected", "previous", "outcome"},
                        options.csvSeparator);
            for (const UndoneStore& u : undo.stores) {
                out += csvLine({"undo", "store", "", "", "", "", "", "", std::to_string(u.store.id),
                                rowText(u.store), u.store.column, amount(u.store.newValue),
                                amount(u.store.oldValue), undoOutcomeName(u.outcome)},
                               options.csvSeparator);
            }
            for (const std::string& m : messages)
                out += csvLine({"undo", "message", "", "", "", "", "", m}, options.csvSeparator);
            if (after)
                out += passCsv(undo.closing, "after", options.csvSeparator);
            return out;
        }
        case Format::Json: {
            Json stores = Json::array();
            for (const UndoneStore& u : undo.stores) {
                stores.push_back({{"store", u.store.id},
                                  {"row", rowText(u.store)},
                                  {"column", u.store.column},
                                  {"corrected", amount(u.store.newValue)},
                                  {"previous", amount(u.store.oldValue)},
                                  {"outcome", undoOutcomeName(u.outcome)}});
            }
            Json document{{"command", "undo"},
                          {"run", options.run},
                          {"dryRun", options.dryRun},
                          {"serial", subject.serial},
                          {"date", subject.date ? dateText(*subject.date) : std::string()},
                          {"iat", iatName(subject.iatIndex)},
                          {"undoRun", undo.undoRun ? Json(*undo.undoRun) : Json(nullptr)},
                          {"alreadyUndone", undo.alreadyUndone},
                          {"stores", stores},
                          {"messages", messages},
                          {"after", after ? passJson(undo.closing) : Json(nullptr)}};
            if (error) {
                document["error"] = *error;
                document["status"] = "ERROR";
            } else {
                document["status"] = runStatusWord(undo.closing);
            }
            return jsonDocument(document);
        }
        case Format::Html:  // a format of report only: refused with the options
            break;
    }
    return {};
}

}  // namespace

int undoCommand(Session& session, const Options& options) {
    const UndoResult undo = session.undo(options.run, options.dryRun);
    std::optional<std::string> error;
    if (undo.error) {
        try {
            std::rethrow_exception(undo.error);
        } catch (...) {
            error = currentErrorText();
        }
    }
    if (!undo.original)  // not in the journal, or no journal: nothing to show but why
        return fail(error.value_or(""));
    // The run's printer, day and IAT mode, as its closing verification took them.
    Options subject = options;
    const journal::RunHeader& h = undo.original->header;
    subject.serial = h.serial;
    subject.date = parseDate(h.date).value_or(CalendarDate{});
    subject.iatIndex = iatIndexOf(h.iat);
    std::cout << render(subject, options, undo, error) << std::flush;
    if (error)
        return fail(*error);
    if (!undo.closing.reductionFound)
        std::cerr << noReductionText(subject) << '\n';
    // The status says what undo did; the closing verification is shown, and decides nothing.
    for (const UndoneStore& u : undo.stores) {
        if (u.outcome == UndoOutcome::Conflict)
            return kUndoConflicts;
    }
    return kUndoRestored;
}

}  // namespace conferez::cli
