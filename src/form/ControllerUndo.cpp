// The controller's steps of Desfazer: a run, or a batch or one day of it.
#include "form/Controller.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>

#include "form/ControllerSteps.h"
#include "form/Grids.h"
#include "form/Progress.h"
#include "passes/BatchUndo.h"
#include "passes/CorrectionJournal.h"
#include "passes/ErrorText.h"
#include "passes/MonthCorrection.h"
#include "passes/Reductions.h"
#include "passes/Undo.h"
#include "passes/VerificationPass.h"
#include "platform/System.h"
#include "reports/MonthPage.h"
#include "reports/Texts.h"
#include "reports/UndoTable.h"
#include "reports/Unresolved.h"

namespace conferez::form {

using namespace steps;

namespace {

struct UndoPreview {
    std::int64_t run = 0;  // the correction run Desfazer takes back
    DayRuns runs;          // the printer's day in the journal, newest first
    UndoResult dryRun;     // what the undo would put back
};

// Finds the latest run of the form's printer and day on this server that is not undone yet and
// previews its undo (nothing written). The run's IAT mode becomes the form's, as every
// verification of the run takes it. Raises when the preview fails.
UndoPreview previewUndo(WindowPort& window, FrontEnd& front, DatabaseObjects& db, PassState& state,
                        const std::filesystem::path& journalFile, const DayRuns& day) {
    UndoPreview preview;
    preview.runs = day;
    preview.run = *day.undoable;
    UndoOptions options;
    options.dryRun = true;
    options.presentRun = [&](const journal::Run& r) {
        front.setIatMode(journalIatMode(r.header.iat));
    };
    preview.dryRun = runUndo(window, db, state, journalFile, preview.run, options);
    if (preview.dryRun.error)
        std::rethrow_exception(preview.dryRun.error);
    return preview;
}

// Undoes the previewed run; the rows left alone by a conflict and the nothing-to-do cases are
// shown in one message. Raises the undo's error after that.
void applyUndo(WindowPort& window, DatabaseObjects& db, PassState& state,
               const std::filesystem::path& journalFile, std::int64_t run) {
    const UndoResult undo = runUndo(window, db, state, journalFile, run);
    std::string listed;
    for (const std::string& m : reports::undoMessages(run, undo))
        listed += (listed.empty() ? "" : "\n") + m;
    if (!listed.empty())
        window.showMessage(listed);
    if (undo.error)
        std::rethrow_exception(undo.error);
}

// The coupons of the items the undos' stores name.
reports::ItemCoupons couponsOfStores(DatabaseObjects& db, const std::vector<UndoResult>& undos) {
    std::vector<std::string> items;
    for (const UndoResult& undo : undos) {
        for (const UndoneStore& s : undo.stores) items.push_back(reports::storeItem(s.store));
    }
    return couponsIfReadable(db, items);
}

// Desfazer of a day of a batch: the batch's runs and the day's others, newest first, each marked
// with what the answers take back, and the question between the batch and the day alone; the
// values put back are the caller's to add.
UndoQuestion batchQuestion(const BatchUndoResult& dryRun, const journal::Run& dayRun,
                           const DayRuns& day, const CalendarDate& shownDay) {
    const std::int64_t batch = dryRun.batch;
    std::vector<journal::Run> listed = dryRun.runs;
    for (const journal::Run& r : day.runs) {
        if (r.header.batch != batch)
            listed.push_back(r);
    }
    std::sort(listed.begin(), listed.end(),
              [](const journal::Run& a, const journal::Run& b) { return a.id > b.id; });
    UndoQuestion question;
    question.heading = batchRunsHeading(batch);
    question.runs = reports::runRows(listed, [&](const journal::Run& r) {
        if (r.id == dayRun.id)
            return std::string("a desfazer: este dia, ou com o lote");
        return r.header.batch == batch && r.header.kind == journal::RunKind::Correction
                   ? std::string("a desfazer com o lote")
                   : std::string();
    });
    const std::size_t runs = dryRun.runs.size();
    question.question =
        "Desfazer o lote " + std::to_string(batch) + " (" + std::to_string(runs) +
        (runs == 1 ? " execução" : " execuções") + ", uma por dia), ou só a execução " +
        std::to_string(dayRun.id) + ", de " + dayRun.header.serial + " em " +
        reports::displayDate(shownDay) +
        "? Os valores abaixo voltam ao que eram antes do lote; uma linha alterada desde a "
        "correção fica como está.";
    question.offersTheDay = true;
    return question;
}

// The values the undos put back, run after run.
std::vector<reports::UndoRow> undoRowsOf(const std::vector<UndoResult>& undos,
                                         const reports::ItemCoupons& coupons) {
    std::vector<reports::UndoRow> rows;
    for (const UndoResult& undo : undos) {
        for (reports::UndoRow& row : reports::undoRows(undo, coupons))
            rows.push_back(std::move(row));
    }
    return rows;
}

// What a batch undone says of its runs, and that the rest stays where it was stopped.
std::string batchMessages(const BatchUndoResult& done) {
    std::string said;
    for (std::size_t k = 0; k < done.undos.size() && k < done.runs.size(); ++k) {
        for (const std::string& m : reports::undoMessages(done.runs[k].id, done.undos[k]))
            said += (said.empty() ? "" : "\n") + m;
    }
    if (done.stopped)
        said += std::string(said.empty() ? "" : "\n") +
                "Interrompido a pedido: cada execução desfeita ficou inteira; as outras do lote "
                "ficam como estavam.";
    return said;
}

}  // namespace

void Controller::desfazer() {
    const std::filesystem::path file = journalFile();
    const FormInputs in = port_.inputs();
    connectFromWindow(port_, database_.connection);
    const DayRuns day = journalRunsOfDay(file, database_, in.serial, formDay(in));
    if (!day.undoable) {
        throw std::runtime_error(
            "O diário não tem correção desta impressora e data a desfazer "
            "neste servidor. Nenhum valor foi alterado");
    }
    for (const journal::Run& run : day.runs) {
        if (run.id == *day.undoable && run.header.batch) {
            desfazerBatch(*run.header.batch, run, day);
            return;
        }
    }
    const UndoPreview preview = previewUndo(port_, front_, database_, state_, file, day);
    if (preview.dryRun.original)
        takeIatChoice(port_.inputs().serial,
                      {journalIatMode(preview.dryRun.original->header.iat), IatSource::Journal});
    UndoQuestion question;
    question.heading = kDayRunsHeading;
    question.runs = reports::runRows(preview.runs);
    question.question = "Desfazer a execução " + std::to_string(preview.run) +
                        "? Estes valores voltam ao que eram antes dela; uma linha alterada desde a "
                        "correção fica como está.";
    question.preview =
        reports::undoRows(preview.dryRun, couponsOfStores(database_, {preview.dryRun}));
    endWait();
    if (front_.confirmUndo(question) == UndoAnswer::Cancel)
        return;
    beginWait();
    undoRun(file, preview.run);
}

void Controller::undoRun(const std::filesystem::path& file, std::int64_t run) {
    Writing writing(*this);
    writing.begin();
    try {
        applyUndo(port_, database_, state_, file, run);
    } catch (...) {
        raiseKeepingOnlyVerifiedFigures();
    }
}

void Controller::desfazerBatch(std::int64_t batch, const journal::Run& dayRun, const DayRuns& day) {
    const std::filesystem::path file = journalFile();
    const FormInputs in = port_.inputs();
    // The batch's days are verified with a state of their own: the form's stays the form's day.
    PassState batchState;
    const BatchUndoResult dryRun = runBatchUndo(port_, database_, batchState, file, batch, true);
    if (dryRun.error)
        raiseWith(dryRun.error, showFormDayAgain());

    UndoQuestion question = batchQuestion(dryRun, dayRun, day, formDay(in));
    question.preview = undoRowsOf(dryRun.undos, couponsOfStores(database_, dryRun.undos));
    endWait();
    const UndoAnswer answer = front_.confirmUndo(question);
    beginWait();
    if (answer == UndoAnswer::Cancel) {
        raiseIfAny(nullptr, showFormDayAgain());
        return;
    }
    if (answer == UndoAnswer::TheDayOnly) {
        // That day's run alone, journaled as an undo of its own, the form's day verified after it.
        front_.setIatMode(journalIatMode(dayRun.header.iat));
        undoRun(file, dayRun.id);
        return;
    }
    Writing writing(*this);
    writing.begin();
    const ProgressEnd progressEnd{front_};
    const BatchUndoResult done =
        runBatchUndo(port_, database_, batchState, file, batch, false, [&](const MonthProgress& p) {
            return !stopAsked() && front_.showProgress(undoRunLine(p.done + 1, p.total));
        });
    front_.showProgress({});
    if (const std::string said = batchMessages(done); !said.empty())
        port_.showMessage(said);
    raiseIfAny(done.error, showFormDayAgain());
}

}  // namespace conferez::form
