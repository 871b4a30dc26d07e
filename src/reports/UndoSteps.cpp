/*
 * Splits an undo around the operator's answer. previewUndo connects, picks the run from the
 * journal and tries it as a dry run; applyUndo then takes the run number from that preview and
 * calls runUndo for the actual change. runUndo hands back failures in its result, and both
 * functions raise them again for the window.
 */
#include "reports/UndoSteps.h"

#include <exception>
#include <stdexcept>

#include "passes/Reductions.h"
#include "reports/UndoTable.h"

namespace conferez::reports {

UndoPreview previewUndo(WindowPort& window, DatabaseObjects& db, PassState& state,
                        const std::filesystem::path& journalFile,
                        const std::function<void(int iatIndex)>& setIatIndex) {
    const FormInputs in = window.inputs();
    connectFromWindow(window, db.connection);
    UndoPreview preview;
    // The journal is searched with the database at hand, so the connection comes first.
    preview.runs = journalRunsOfDay(journalFile, db, in.serial, in.date);
    if (!preview.runs.undoable) {
        throw std::runtime_error(
            "O diário não tem correção desta impressora e data a desfazer "
            "neste servidor. Nenhum valor foi alterado");
    }
    preview.run = *preview.runs.undoable;
    UndoOptions options;
    options.dryRun = true;
    options.presentRun = [&](const journal::Run& r) { setIatIndex(iatIndexOf(r.header.iat)); };
    preview.dryRun = runUndo(window, db, state, journalFile, preview.run, options);
    // A failed dry run ends here, before there is a question to ask.
    if (preview.dryRun.error)
        std::rethrow_exception(preview.dryRun.error);
    preview.question = "Desfazer a execução " + std::to_string(preview.run) +
                       "? Estes valores voltam ao que eram antes dela; uma linha alterada desde a "
                       "correção fica como está.";
    return preview;
}

void applyUndo(WindowPort& window, DatabaseObjects& db, PassState& state,
               const std::filesystem::path& journalFile, std::int64_t run) {
    const UndoResult undo = runUndo(window, db, state, journalFile, run);
    std::string listed;
    for (const std::string& m : undoMessages(run, undo)) listed += (listed.empty() ? "" : "\n") + m;
    if (!listed.empty())
        window.showMessage(listed);
    // Raised only after the message, so the operator still learns of the conflicts found before
    // the failure.
    if (undo.error)
        std::rethrow_exception(undo.error);
}

bool journalHoldsAnUndoableRun(const std::filesystem::path& journalFile, DatabaseObjects& db,
                               const VerificationResult& verification) {
    // Without a verified reduction or an open connection, the answer is false and the journal is
    // not read.
    if (!verification.reductionFound || !db.connection.isOpen())
        return false;
    try {
        return journalRunsOfDay(journalFile, db, verification.serial, verification.date)
            .undoable.has_value();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace conferez::reports
