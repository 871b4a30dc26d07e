/*
 * Takes back journaled corrections, either one run (execute) or a batch of them (undoBatch), and
 * shows the result as text, CSV or JSON. Both paths go the same way: the session does the undo, a
 * result without a journaled run ends at once with its error, and otherwise the result is rendered
 * before the error is reported, so that what was done ahead of a failure is still shown. The exit
 * status is chosen last, from the error, the output and the conflicts. requireRun has to pass
 * first, since each path dereferences its own number without a check.
 */
#include <iostream>

#include <CLI/CLI.hpp>

#include "cli/BatchSession.h"
#include "cli/Commands.h"
#include "cli/Escaping.h"
#include "cli/ItemChangeOutput.h"
#include "cli/OptionTable.h"
#include "cli/Output.h"
#include "passes/CorrectionJournal.h"
#include "passes/Undo.h"

namespace conferez::cli {

namespace {

// A journal number: a whole number from 1, nothing around it.
long long journalNumber(const std::string& name, const std::string& text, const char* what) {
    std::size_t used = 0;
    long long number = 0;
    try {
        number = std::stoll(text, &used);
    } catch (const std::exception&) {
        // Text that is no number, or one too large for a long long, ends here; zero characters
        // used cannot match the size of a text that has some, so it is refused below.
        used = 0;
    }
    // "12x" is read as 12 but uses 2 of its 3 characters; "0" and "-3" are used whole and fall to
    // the range; "+5" would pass both tests as 5, hence the look at its first character.
    if (text.empty() || used != text.size() || number <= 0 || text.front() == '+')
        throw UsageError(name + ": '" + text + "' não é um número de " + what);
    return number;
}

void addOptions(CLI::App& command, Options& options) {
    // A name without dashes makes RUN a positional argument. The callback returns true because a
    // bad number has already left it as a UsageError.
    command
        .add_option("RUN", CLI::callback_t([&options](const CLI::results_t& given) {
                        options.run = journalNumber("RUN", given.back(), "execução");
                        return true;
                    }))
        ->group(kHidden);
    addValue(command, "--batch", "LOTE",
             "em vez de RUN: desfaz cada execução do lote (uma correção de --from a --to),\n"
             "da mais nova para a mais antiga",
             [&options](const std::string& value) {
                 options.batch = journalNumber("--batch", value, "lote");
             });
    addFlag(command, "--dry-run", options.dryRun, "mostra o que seria restaurado e não grava nada");
}

// Lets through exactly one of the two numbers, so that the code after it can take the one it needs
// as present.
void requireRun(const Options& options) {
    if (options.run && options.batch)
        throw UsageError("undo: RUN ou --batch, não os dois");
    if (!options.run && !options.batch)
        throw UsageError("undo: falta o número da execução (RUN) ou do lote (--batch) no diário");
}

// What an undo of the journal's run `run` says besides its stores.
std::vector<std::string> runMessages(std::int64_t run, const UndoResult& undo) {
    // Shared by the three renderers and, run by run, by the batch's. An empty list means there is
    // nothing to add to the table of stores.
    std::vector<std::string> messages;
    const std::string named = "A execução " + std::to_string(run);
    if (undo.nothingWritten)
        messages.push_back(named + " não gravou nenhum valor; nada a desfazer.");
    if (undo.alreadyUndone)
        messages.push_back(named + " já foi desfeita; nada foi alterado.");
    // Of the settled stores, only those in the ChangedByOthers state give a message; the other
    // states are passed over.
    for (const journal::Store& s : undo.settled) {
        if (s.state == journal::StoreState::ChangedByOthers)
            messages.push_back(changedByOthersText(s));
    }
    return messages;
}

// The subject of the undo's renderers: the run's printer, day and IAT mode as options, what the
// undo did, and the error that stopped it if one did.
struct UndoRun {
    // Kept apart from the command's own options, which still give the run number, the dry run and
    // the CSV separator. The three members are references to execute's locals and last no longer
    // than they do.
    const Options& subject;
    const UndoResult& undo;
    const std::optional<std::string>& error;
};

std::string renderText(const Options& options, const UndoRun& r) {
    // `original` is dereferenced below: execute renders nothing when the journal did not give the
    // run.
    const UndoResult& undo = r.undo;
    // A run whose day the journal names in no form of a day is shown as the journal has it.
    const journal::RunHeader& h = undo.original->header;
    std::string out = r.subject.date ? subjectLine(r.subject)
                                     : "Impressora " + h.serial + "  data " + h.date + "\n";
    out += "Desfazendo a execução " + std::to_string(*options.run) +
           (options.dryRun ? " (simulação, nada gravado)" : "") + ":\n";
    if (undo.stores.empty()) {
        out += "  (nenhuma linha)\n";
    } else {
        TextTable table;
        addUndoneColumns(table);
        // No leading cells, as the heading above already names the run; the batch's table puts the
        // run and its subject there.
        for (const UndoneStore& u : undo.stores) table.addRow(undoneTextRow({}, u));
        out += table.render("  ");
    }
    out += messageLines(runMessages(*options.run, undo), "  ");
    if (undo.undoRun)
        out += "  Registrado no diário como a execução " + std::to_string(*undo.undoRun) + ".\n";
    // An undo that stopped early may have no complete closing verification, and then this part is
    // left out.
    if (undo.closing.complete) {
        // A dry run put nothing back: its verification is of the day as it still stands.
        out += options.dryRun ? "Verificação do dia como está (simulação, nada foi desfeito):\n"
                              : "Verificação após desfazer:\n";
        out += passText(undo.closing, "  ");
    }
    // The word comes from the closing verification, so it is not given beside an error, which the
    // caller reports.
    if (!r.error)
        out += std::string("Situação: ") + statusWords(runStatusWord(undo.closing)) + "\n";
    return out;
}

std::string renderCsv(const Options& options, const UndoRun& r) {
    const UndoResult& undo = r.undo;
    std::string out = csvLine({"stage", "kind", "name", "ecf", "sales", "difference", "colour",
                               "message", "write", "row", "column", "old", "new", "outcome"},
                              options.csvSeparator);
    // The eight cells fill the columns from stage to message; undoneCsvLine adds the remaining
    // six, from write to outcome.
    for (const UndoneStore& u : undo.stores)
        out +=
            undoneCsvLine({"undo", "write", "", "", "", "", "", ""}, u, {}, options.csvSeparator);
    for (const std::string& m : runMessages(*options.run, undo))
        out += csvLine({"undo", "message", "", "", "", "", "", m}, options.csvSeparator);
    // The verification's rows go under the stage "after", apart from the "undo" rows above.
    if (undo.closing.complete)
        out += passCsv(undo.closing, "after", options.csvSeparator);
    return out;
}

std::string renderJson(const Options& options, const UndoRun& r) {
    const Options& subject = r.subject;
    const UndoResult& undo = r.undo;
    Json writes = Json::array();
    for (const UndoneStore& u : undo.stores) writes.push_back(undoneJson(u));
    // The keys up to `after` are there in every document: an undo without a run of its own gives a
    // null `undoRun`, an incomplete verification a null `after`, and a day that cannot be read an
    // empty `date`. `error` is added only when there is one.
    Json document{{"command", "undo"},
                  {"formatVersion", kJsonFormatVersion},
                  {"run", *options.run},
                  {"dryRun", options.dryRun},
                  {"serial", subject.serial.value_or("")},
                  {"date", subject.date ? dateText(*subject.date) : std::string()},
                  {"iat", iatName(subject.iatMode)},
                  {"undoRun", undo.undoRun ? Json(*undo.undoRun) : Json(nullptr)},
                  {"alreadyUndone", undo.alreadyUndone},
                  {"writes", writes},
                  {"messages", runMessages(*options.run, undo)},
                  {"after", undo.closing.complete ? passJson(undo.closing) : Json(nullptr)}};
    // An error overrides the verification's word, even when that verification is complete.
    if (r.error) {
        document["error"] = *r.error;
        document["status"] = "ERROR";
    } else {
        document["status"] = runStatusWord(undo.closing);
    }
    return jsonDocument(document);
}

int execute(Session& session, const Options& options) {
    const UndoResult undo = session.undo(*options.run, options.dryRun);
    const std::optional<std::string> error = errorTextOf(undo.error);
    if (!undo.original)  // not in the journal, or no journal: nothing to show but why
        return fail(error.value_or(""));
    // The run's printer, day and IAT mode, as its closing verification took them.
    Options subject = options;
    // The command line gave only a number, so the printer, day and mode shown come from the
    // journal. parseDate may give no day; the renderers check for that.
    const journal::RunHeader& h = undo.original->header;
    subject.serial = h.serial;
    subject.date = parseDate(h.date);
    subject.iatMode = journalIatMode(h.iat);
    const bool shown =
        emit(options, {renderText, renderCsv, renderJson}, options, UndoRun{subject, undo, error});
    // The error goes before a failed output, and both before the conflicts: a status of conflict
    // or restored means that the undo ended without an error and was shown.
    if (error)
        return fail(*error);
    if (!shown)
        return kError;
    // A note on standard error only; the exit status does not change for it.
    if (!undo.closing.reductionFound && subject.date)
        std::cerr << noReductionText(subject) << '\n';
    // The status says what undo did; the closing verification is shown, and decides nothing.
    for (const UndoneStore& u : undo.stores) {
        // One conflict is enough: five values restored and one left give kUndoConflicts. A run
        // with no stores, such as one already undone, falls through to kUndoRestored.
        if (u.outcome == UndoOutcome::Conflict)
            return kUndoConflicts;
    }
    return kUndoRestored;
}

// --- a batch ---------------------------------------------------------------------------------

struct BatchRun {
    // Refers to undoBatch's locals, as UndoRun does to execute's.
    const BatchUndoResult& undo;
    const std::optional<std::string>& error;
};

// A date that cannot be parsed is shown as the journal has it.
std::string undoRunSubject(const journal::Run& r) {
    const std::optional<CalendarDate> day = parseDate(r.header.date);
    return r.header.serial + " " + (day ? displayDate(*day) : r.header.date);
}

std::vector<std::string> batchMessages(const BatchUndoResult& b) {
    std::vector<std::string> messages;
    // undos[n] is the undo of runs[n], and undos can be the shorter list: with 3 runs and 2 undos,
    // runs[2] was not tried. The loops over the batch rest on this pairing, and those that go
    // through all the runs must check n before they index undos.
    for (std::size_t n = 0; n < b.undos.size(); ++n) {
        for (std::string& m : runMessages(b.runs[n].id, b.undos[n]))
            messages.push_back(std::move(m));
    }
    return messages;
}

const char* batchStatus(const BatchRun& r) {
    // An error or an interruption hides any conflict, since the batch was not carried through.
    if (r.error || r.undo.stopped)
        return "ERROR";
    return r.undo.anyConflict() ? "CONFLICT" : "OK";
}

std::string renderBatchText(const Options& options, const BatchRun& r) {
    const BatchUndoResult& b = r.undo;
    std::string out = "Desfazendo o lote " + std::to_string(b.batch) +
                      (options.dryRun ? " (simulação, nada gravado)" : "") + ":\n";
    TextTable table;
    table.addColumn("Execução", TextTable::Align::Right);
    table.addColumn("Impressora e data", TextTable::Align::Left);
    addUndoneColumns(table);
    // Runs can be there without a single store between them; the flag then replaces a table of
    // bare headings with one line.
    bool any = false;
    for (std::size_t n = 0; n < b.undos.size(); ++n) {
        for (const UndoneStore& u : b.undos[n].stores) {
            table.addRow(
                undoneTextRow({std::to_string(b.runs[n].id), undoRunSubject(b.runs[n])}, u));
            any = true;
        }
    }
    out += any ? table.render("  ") : "  (nenhuma linha)\n";
    // Starts where the undos end: with 3 runs and 2 undos, only the third is named here.
    for (std::size_t n = b.undos.size(); n < b.runs.size(); ++n)
        out += "  Execução " + std::to_string(b.runs[n].id) + " (" + undoRunSubject(b.runs[n]) +
               "): não desfeita.\n";
    out += messageLines(batchMessages(b), "  ");
    if (b.undoBatch)
        out += "  Registrado no diário como o lote " + std::to_string(*b.undoBatch) + ".\n";
    // One line for each day with its status word, where a single run's report gives the whole
    // verification.
    for (std::size_t n = 0; n < b.undos.size(); ++n) {
        if (b.undos[n].closing.complete)
            out += (options.dryRun ? "Verificação do dia como está ("
                                   : "Verificação após desfazer (") +
                   undoRunSubject(b.runs[n]) + (options.dryRun ? ", nada foi desfeito" : "") +
                   "): " + statusWords(runStatusWord(b.undos[n].closing)) + "\n";
    }
    return out;
}

std::string renderBatchCsv(const Options& options, const BatchRun& r) {
    const BatchUndoResult& b = r.undo;
    // Eleven columns shared by four kinds of row; each kind leaves empty the cells it has no use
    // for, so that the columns hold throughout.
    std::string out = csvLine({"kind", "run", "serial", "date", "write", "row", "column", "old",
                               "new", "outcome", "message"},
                              options.csvSeparator);
    for (std::size_t n = 0; n < b.runs.size(); ++n) {
        const journal::Run& run = b.runs[n];
        const bool tried = n < b.undos.size();
        // The outcome column holds the status word of the run's closing verification: empty when
        // the run was tried but its verification is not complete, "not-run" when it was not tried.
        out += csvLine(
            {"run", std::to_string(run.id), run.header.serial, run.header.date, "", "", "", "", "",
             tried ? (b.undos[n].closing.complete ? runStatusWord(b.undos[n].closing) : "")
                   : "not-run",
             ""},
            options.csvSeparator);
        if (!tried)
            continue;
        // Four leading cells, the six of the store, and one empty cell for the message column,
        // which here comes after the outcome.
        for (const UndoneStore& u : b.undos[n].stores) {
            out +=
                undoneCsvLine({"write", std::to_string(run.id), run.header.serial, run.header.date},
                              u, {""}, options.csvSeparator);
        }
    }
    for (const std::string& m : batchMessages(b))
        out += csvLine({"message", "", "", "", "", "", "", "", "", "", m}, options.csvSeparator);
    // The last row puts the status of the whole batch under outcome and, when the undo was
    // journaled as a batch, its number under message, as in "batch=7".
    out += csvLine({"summary", "", "", "", "", "", "", "", "", batchStatus(r),
                    b.undoBatch ? "batch=" + std::to_string(*b.undoBatch) : ""},
                   options.csvSeparator);
    return out;
}

std::string renderBatchJson(const Options& options, const BatchRun& r) {
    const BatchUndoResult& b = r.undo;
    Json runs = Json::array();
    for (std::size_t n = 0; n < b.runs.size(); ++n) {
        const journal::Run& run = b.runs[n];
        Json writes = Json::array();
        const bool tried = n < b.undos.size();
        if (tried) {
            for (const UndoneStore& u : b.undos[n].stores) writes.push_back(undoneJson(u));
        }
        // Null for a run that was not tried, as there is no entry of undos to point to; the fields
        // below test it before they read. Such a run has `alreadyUndone` false and no writes, so
        // `tried` is what sets it apart from one that had nothing to restore.
        const UndoResult* u = tried ? &b.undos[n] : nullptr;
        runs.push_back(
            {{"run", run.id},
             {"serial", run.header.serial},
             {"date", run.header.date},
             {"iat", run.header.iat},
             {"tried", tried},
             {"undoRun", u && u->undoRun ? Json(*u->undoRun) : Json(nullptr)},
             {"alreadyUndone", u && u->alreadyUndone},
             {"writes", writes},
             {"after", u && u->closing.complete ? passJson(u->closing) : Json(nullptr)}});
    }
    // `interrupted` can be true with no `error` key, and `status` is "ERROR" all the same.
    Json document{{"command", "undo"},
                  {"formatVersion", kJsonFormatVersion},
                  {"batch", b.batch},
                  {"dryRun", options.dryRun},
                  {"undoBatch", b.undoBatch ? Json(*b.undoBatch) : Json(nullptr)},
                  {"runs", runs},
                  {"messages", batchMessages(b)},
                  {"interrupted", b.stopped}};
    if (r.error)
        document["error"] = *r.error;
    document["status"] = batchStatus(r);
    return jsonDocument(document);
}

int undoBatch(BatchSession& session, const Options& options) {
    const BatchUndoResult undo = session.undo(*options.batch, options.dryRun);
    const std::optional<std::string> error = errorTextOf(undo.error);
    if (undo.runs.empty())  // not in the journal, or no journal: nothing to show but why
        return fail(error.value_or(""));
    const bool shown = emit(options, {renderBatchText, renderBatchCsv, renderBatchJson}, options,
                            BatchRun{undo, error});
    // The same order as in execute, with the interruption after the error and the output: a batch
    // cut short ends in kError even if the runs it reached were restored without conflict.
    if (error)
        return fail(*error);
    if (!shown)
        return kError;
    if (undo.stopped) {
        std::cerr << "Desfazer interrompido (Ctrl+C): as execuções listadas como não desfeitas "
                     "ficaram como estavam.\n";
        return kError;
    }
    return undo.anyConflict() ? kUndoConflicts : kUndoRestored;
}

}  // namespace

// `run` takes the single run and `runBatch` the batch. Which of them is called must agree with
// what requireRun let through, since execute reads options.run and undoBatch options.batch.
const CommandEntry kUndoCommand{
    .name = "undo",
    .arguments = "RUN | --batch LOTE",
    .summary = "desfaz uma correção registrada no diário",
    .description =
        "Restaura o valor anterior de cada gravação feita pela execução RUN do diário, da mais\n"
        "nova para a mais antiga, onde a linha ainda tem o valor que a correção gravou; uma\n"
        "linha alterada desde então é um conflito e fica como está. Registrado no diário como\n"
        "execução própria; termina conferindo o número de série e a data da execução, o que é\n"
        "mostrado e não decide nada. Só no servidor e banco da execução: sem @@server_uuid\n"
        "(MariaDB), também pelo mesmo endereço (host e porta, ou socket) da execução.\n"
        "Saída: 0 todo valor gravado foi restaurado, 1 algum valor ficou como estava por\n"
        "conflito, 2 um erro (outro servidor incluído).\n"
        "Com --batch: o mesmo para cada execução do lote, da mais nova para a mais antiga, todas\n"
        "registradas num lote novo; todas precisam ser do servidor e banco desta conexão antes\n"
        "que algo seja alterado. Um erro para o lote ali; Ctrl+C para entre uma execução e "
        "outra.\n",
    .addOptions = addOptions,
    .requireComplete = requireRun,
    .run = execute,
    .runLocal = nullptr,
    .runBatch = undoBatch,
};

}  // namespace conferez::cli
