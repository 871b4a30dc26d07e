#include "form/Controller.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "passes/BatchUndo.h"
#include "passes/CorrectionJournal.h"
#include "passes/ErrorText.h"
#include "passes/Explain.h"
#include "passes/MonthCorrection.h"
#include "passes/Reductions.h"
#include "passes/Undo.h"
#include "passes/VerificationPass.h"
#include "platform/System.h"
#include "reports/DetailsTable.h"
#include "reports/MonthPage.h"
#include "reports/Texts.h"
#include "reports/UndoTable.h"
#include "reports/Unresolved.h"

namespace conferez::form {

namespace {

const char* const kMonthNames[] = {"Janeiro",  "Fevereiro", "Março",    "Abril",
                                   "Maio",     "Junho",     "Julho",    "Agosto",
                                   "Setembro", "Outubro",   "Novembro", "Dezembro"};

std::string monthText(int year, int month) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%04d", month, year);
    return text;
}

// The month page of the view's month written to "conferez-mes-AAAA-MM.html" in `folder`, which
// is made readable by its owner only when missing; the file is replaced whole.
std::filesystem::path writeMonthPage(const MonthView& view, const std::filesystem::path& folder) {
    const CalendarDate from{view.year, view.month, 1};
    const CalendarDate to{view.year, view.month, view.dayCount()};
    const std::string page = reports::htmlReport(from, to, iatName(view.iatMode), view.printers);
    char name[40];
    std::snprintf(name, sizeof name, "conferez-mes-%04d-%02d.html", view.year, view.month);
    platform::createPrivateFolder(folder);
    const std::filesystem::path file = folder / name;
    platform::replacePrivateFile(file, page);
    return file;
}

struct UndoPreview {
    std::int64_t run = 0;  // the correction run Desfazer takes back
    DayRuns runs;          // the printer's day in the journal, newest first
    UndoResult dryRun;     // what the undo would put back
    std::string question;  // what the dialog asks
};

// The form's day, which a window always shows.
const CalendarDate& formDay(const FormInputs& in) {
    if (!in.date)
        throw std::logic_error("the front end shows no day");
    return *in.date;
}

// Connects from the window's settings, finds the latest run of the form's printer and day on
// this server that is not undone yet and previews its undo (nothing written). The run's IAT
// mode becomes the form's, as every verification of the run takes it. Raises when there is
// nothing to undo or the preview fails.
UndoPreview previewUndo(WindowPort& window, FrontEnd& front, DatabaseObjects& db, PassState& state,
                        const std::filesystem::path& journalFile) {
    const FormInputs in = window.inputs();
    connectFromWindow(window, db.connection);
    UndoPreview preview;
    preview.runs = journalRunsOfDay(journalFile, db, in.serial, formDay(in));
    if (!preview.runs.undoable) {
        throw std::runtime_error(
            "O diário não tem correção desta impressora e data a desfazer "
            "neste servidor. Nenhum valor foi alterado");
    }
    preview.run = *preview.runs.undoable;
    UndoOptions options;
    options.dryRun = true;
    options.presentRun = [&](const journal::Run& r) {
        front.setIatMode(journalIatMode(r.header.iat));
    };
    preview.dryRun = runUndo(window, db, state, journalFile, preview.run, options);
    if (preview.dryRun.error)
        std::rethrow_exception(preview.dryRun.error);
    preview.question = "Desfazer a execução " + std::to_string(preview.run) +
                       "? Estes valores voltam ao que eram antes dela; uma linha alterada desde a "
                       "correção fica como está.";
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

// The days and IAT modes of a month's correction: the month view's, of one printer or of every
// printer shown, each in the mode its row was judged in.
MonthScope monthScope(const MonthView& view, const std::string& serial) {
    MonthScope scope{.from = {view.year, view.month, 1},
                     .to = {view.year, view.month, view.dayCount()}};
    if (!serial.empty())
        scope.serials = {serial};
    std::map<std::string, IatChoice> modes;
    for (const MonthRow& row : view.rows) modes[row.serial] = {row.iatMode, row.iatSource};
    const IatChoice formIat{view.iatMode, IatSource::Given};
    scope.iatOf = [modes, formIat](const std::string& s) {
        const auto found = modes.find(s);
        return found == modes.end() ? formIat : found->second;
    };
    return scope;
}

std::string unresolvedList(const std::vector<UnresolvedTotal>& totals) {
    std::string text;
    for (const UnresolvedTotal& u : totals)
        text += (text.empty() ? "" : "; ") + reports::unresolvedText(u);
    return text;
}

// The preview's lines: every value each day's correction would write, what it would leave
// different, and why a day will not be corrected.
std::vector<MonthCorrectionRow> previewRows(const MonthPreview& preview) {
    std::vector<MonthCorrectionRow> rows;
    for (const MonthDayPlan& plan : preview.days) {
        MonthCorrectionRow day;
        day.serial = plan.day.serial;
        day.date = reports::displayDate(plan.day.date);
        day.iat = iatName(plan.iatMode);
        if (!plan.correctable()) {
            day.note = !plan.error.empty() ? "não será corrigido: " + plan.error
                       : plan.bar == CorrectionBar::NoReduction
                           ? std::string("não será corrigido: sem redução Z, nada foi conferido")
                       : plan.bar != CorrectionBar::None
                           ? std::string("não será corrigido: confere só no outro modo de IAT")
                       : plan.unresolved.empty()
                           ? std::string("não será corrigido: nenhuma linha a alterar")
                           : "não será corrigido: " + unresolvedList(plan.unresolved);
            rows.push_back(day);
            continue;
        }
        for (const ItemCorrection& change : plan.changes) {
            MonthCorrectionRow value = day;
            value.row = "idItem=" + change.idItem;
            value.column = change.column;
            value.now = reports::amountText(change.oldValue);
            value.to = reports::amountText(change.newValue);
            rows.push_back(std::move(value));
        }
        for (const UnresolvedTotal& u : plan.unresolved) {
            MonthCorrectionRow left = day;
            left.note = "ficará diferente: " + reports::unresolvedText(u);
            rows.push_back(std::move(left));
        }
    }
    return rows;
}

// What became of one day of the month's correction, as its line of the closing message says it.
std::string outcomeText(const MonthDayResult& day) {
    std::string what;
    switch (day.outcome) {
        case MonthDayOutcome::Corrected:
            what = "corrigido, confere";
            break;
        case MonthDayOutcome::StillDiffers:
            what = "corrigido, ainda difere";
            break;
        case MonthDayOutcome::Changed:
            what = "pulado: os dados mudaram desde a prévia";
            break;
        case MonthDayOutcome::NoRow:
            what = "pulado: nenhuma linha a alterar";
            break;
        case MonthDayOutcome::NoReduction:
            what = "sem redução Z, não conferido: " + day.message;
            break;
        case MonthDayOutcome::Barred:
            what = "pulado: confere só no outro modo de IAT";
            break;
        case MonthDayOutcome::Failed:
            what = "erro: " + day.message;
            break;
        case MonthDayOutcome::NotRun:
            what = "não executado";
            break;
    }
    if (day.run)
        what += " (execução " + std::to_string(*day.run) + ")";
    if ((day.outcome == MonthDayOutcome::StillDiffers || day.outcome == MonthDayOutcome::NoRow) &&
        !day.unresolved.empty())
        what += " — " + unresolvedList(day.unresolved);
    return day.day.serial + " " + reports::displayDate(day.day.date) + ": " + what;
}

// The closing message of a month's correction: its batch, whether it was stopped, and a line a day.
std::string monthResultText(const MonthCorrectionResult& result) {
    std::string text;
    if (result.batch)
        text = "Lote " + std::to_string(*result.batch) + ".";
    if (result.stopped)
        text += std::string(text.empty() ? "" : " ") +
                "Interrompido a pedido: cada dia feito ficou inteiro; os não executados ficam como "
                "estavam.";
    if (const std::string left = reports::unresolvedDaysText(unresolvedDays(result), false);
        !left.empty())
        text += (text.empty() ? "" : "\n") + left;
    std::string guarded;
    for (const MonthDayResult& day : result.days) {
        text += (text.empty() ? "" : "\n") + outcomeText(day);
        if (day.guardedOnly)
            guarded += (guarded.empty() ? "" : ", ") + day.day.serial + " " +
                       reports::displayDate(day.day.date);
    }
    // As for one day's Corrigir: the operator is told what only each row's own check protected.
    if (!guarded.empty())
        text += "\n" + std::string(kGuardOnly) + " Dias: " + guarded + ".";
    return text;
}

}  // namespace

Controller::Controller(FrontEnd& front, PageOpener* opener)
    : front_(front), defaultOpener_(opener), opener_(opener) {}

FormInputs Controller::initialInputs(const std::string& defaultPassword) {
    FormInputs initial;
    initial.date = kFirstDate;
    initial.connection = initialConnectionSettings(database_.connection);
    initial.connection.password = defaultPassword;
    database_.connection.setPassword(defaultPassword);
    return initial;
}

std::filesystem::path Controller::journalFile() const {
    return journalFile_.empty() ? defaultJournalFile() : journalFile_;
}

void Controller::click(Role button) {
    // A click that reaches the window while a step runs (it handles its events between a month's
    // days) is not a step of its own.
    if (running_)
        return;
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running{running_};
    std::string text;
    beginWait();
    try {
        switch (button) {
            case Role::Filtrar:
                filtrar();
                break;
            case Role::Corrigir:
                corrigir();
                break;
            case Role::Detalhes:
                detalhes();
                break;
            case Role::Desfazer:
                desfazer();
                break;
            case Role::Mes:
                mes();
                break;
            default:
                throw std::logic_error("this control is no button of the form");
        }
        updateButtons();
        refreshPrinters();
        endWait();
        return;
    } catch (...) {
        text = currentErrorText();
    }
    updateButtons();
    refreshPrinters();
    endWait();
    front_.showError(text);
}

void Controller::filtrar() {
    const FormInputs in = port_.inputs();
    std::string unread;
    takeIatChoice(in.serial, iatChoiceFor(in.serial, in, &unread));
    const VerificationResult& result = runVerificationWithWarning(port_, database_, state_);
    if (!unread.empty())
        port_.showMessage(unread);
    if (keepMode_) {
        if (const std::optional<IatMode> mode = modeTaughtBy(result, journalFile()))
            keepMode_(result.serial, *mode);
    }
}

IatChoice Controller::iatChoiceFor(const std::string& serial, const FormInputs& in,
                                   std::string* unread) const {
    if (serial == iatShownFor_)
        return in.iatMode != iatShown_.mode ? IatChoice{in.iatMode, IatSource::Given} : iatShown_;
    return otherPrinterChoice(serial, in, unread);
}

IatChoice Controller::otherPrinterChoice(const std::string& serial, const FormInputs& in,
                                         std::string* unread) const {
    std::optional<IatMode> kept;
    try {
        const std::map<std::string, IatMode> modes = keptModes();
        if (const auto found = modes.find(serial); found != modes.end())
            kept = found->second;
    } catch (...) {
        if (!unread)
            throw;
        *unread = currentErrorText();
    }
    // A choice the operator made is no choice for this printer's kept mode: the choice holds only
    // for the printers without one.
    if (kept)
        return {*kept, IatSource::Kept};
    const bool chosen = in.iatMode != iatShown_.mode || iatShown_.source == IatSource::Given;
    return chosen ? IatChoice{in.iatMode, IatSource::Given} : IatChoice{};
}

void Controller::takeIatChoice(const std::string& serial, const IatChoice& choice) {
    front_.setIatMode(choice.mode);
    iatShown_ = choice;
    iatShownFor_ = serial;
    front_.showIatChoice(choice);
}

void Controller::corrigir() {
    const JournaledCorrection done =
        runJournaledCorrectionPass(port_, database_, state_, journalFile());
    // Red totals after "Corrigir" say why: what no row of the day could take.
    if (const std::string why = reports::unresolvedMessage(done.correction.unresolved, false);
        !why.empty())
        port_.showMessage(why);
}

void Controller::detalhes() {
    const Explanation explanation = explainReduction(port_, database_, state_);
    const reports::DetailsTable table = reports::detailsTable(explanation);
    if (!explanation.verification.reductionFound)
        throw std::runtime_error(table.summary);
    endWait();
    front_.showDetails(table);
}

void Controller::desfazer() {
    const std::filesystem::path file = journalFile();
    {
        const FormInputs in = port_.inputs();
        connectFromWindow(port_, database_.connection);
        const DayRuns day = journalRunsOfDay(file, database_, in.serial, formDay(in));
        for (const journal::Run& run : day.runs) {
            if (day.undoable && run.id == *day.undoable && run.header.batch) {
                desfazerBatch(*run.header.batch);
                return;
            }
        }
    }
    const UndoPreview preview = previewUndo(port_, front_, database_, state_, file);
    if (preview.dryRun.original)
        takeIatChoice(port_.inputs().serial,
                      {journalIatMode(preview.dryRun.original->header.iat), IatSource::Journal});
    endWait();
    if (!front_.confirmUndo(preview.question, reports::runRows(preview.runs),
                            reports::undoRows(preview.dryRun)))
        return;
    beginWait();
    applyUndo(port_, database_, state_, file, preview.run);
}

void Controller::desfazerBatch(std::int64_t batch) {
    const std::filesystem::path file = journalFile();
    const BatchUndoResult dryRun = runBatchUndo(port_, database_, state_, file, batch, true);
    if (dryRun.error)
        std::rethrow_exception(dryRun.error);
    DayRuns listed;
    listed.runs = dryRun.runs;
    std::vector<reports::UndoRow> preview;
    for (const UndoResult& undo : dryRun.undos) {
        const std::vector<reports::UndoRow> rows = reports::undoRows(undo);
        preview.insert(preview.end(), rows.begin(), rows.end());
    }
    const std::string question =
        "Desfazer o lote " + std::to_string(batch) + " (" + std::to_string(dryRun.runs.size()) +
        (dryRun.runs.size() == 1 ? " execução" : " execuções") +
        ", uma por dia)? Estes valores voltam ao que eram antes dele; uma linha alterada desde a "
        "correção fica como está.";
    endWait();
    if (!front_.confirmUndo(question, reports::runRows(listed), preview))
        return;
    beginWait();
    const BatchUndoResult done = runBatchUndo(port_, database_, state_, file, batch, false);
    std::string listedMessages;
    for (std::size_t k = 0; k < done.undos.size() && k < done.runs.size(); ++k) {
        for (const std::string& m : reports::undoMessages(done.runs[k].id, done.undos[k]))
            listedMessages += (listedMessages.empty() ? "" : "\n") + m;
    }
    if (!listedMessages.empty())
        port_.showMessage(listedMessages);
    if (done.error)
        std::rethrow_exception(done.error);
}

void Controller::corrigirMes(const MonthView& view, const std::string& serial) {
    const MonthScope scope = monthScope(view, serial);
    struct ProgressEnd {
        FrontEnd& front;
        ~ProgressEnd() { front.showProgress({}); }
    } progressEnd{front_};
    const auto progress = [this](const char* what) {
        return [this, what](const MonthProgress& p) {
            return front_.showProgress(std::string(what) + ": dia " + std::to_string(p.done + 1) +
                                       " de " + std::to_string(p.total) + "…");
        };
    };
    const std::string month = monthText(view.year, view.month);
    const MonthPreview preview =
        previewMonthCorrection(port_, database_, state_, scope, progress("Conferindo o mês"));
    front_.showProgress({});
    if (preview.error)
        std::rethrow_exception(preview.error);
    if (preview.stopped) {
        port_.showMessage("A conferência de " + month +
                          " foi interrompida antes do fim.\nNenhum valor foi alterado.");
        return;
    }

    const std::vector<MonthCorrectionRow> rows = previewRows(preview);
    const auto correctable = static_cast<std::size_t>(
        std::count_if(preview.days.begin(), preview.days.end(),
                      [](const MonthDayPlan& p) { return p.correctable(); }));
    if (correctable == 0) {
        std::string text = preview.days.empty()
                               ? "Todas as reduções Z de " + month + " conferem. Dados Ok"
                               : "Nenhum dia de " + month +
                                     " com diferença tem correção a gravar. Nenhum valor foi "
                                     "alterado";
        if (const std::string left = reports::unresolvedDaysText(unresolvedDays(preview), true);
            !left.empty())
            text += ".\n" + left;
        // Each day listed says why: one without its reduction was not checked at all.
        for (const MonthCorrectionRow& row : rows)
            text += "\n" + row.serial + " " + row.date + ": " + row.note;
        port_.showMessage(text);
        return;
    }
    std::string question =
        "Corrigir " + std::to_string(correctable) + (correctable == 1 ? " dia" : " dias") + " de " +
        month +
        "? Cada dia é conferido de novo e corrigido à parte, com sua execução no diário, todas "
        "num mesmo lote; um dia cujos dados mudaram desde esta prévia é pulado.";
    if (const std::string left = reports::unresolvedDaysText(unresolvedDays(preview), true);
        !left.empty())
        question += "\n" + left;
    endWait();
    if (!front_.confirmMonthCorrection(question, rows))
        return;
    beginWait();
    const MonthCorrectionResult result = correctMonth(port_, database_, state_, journalFile(),
                                                      preview, progress("Corrigindo o mês"));
    front_.showProgress({});
    port_.showMessage(monthResultText(result));
    if (result.error)
        std::rethrow_exception(result.error);
}

void Controller::mes() {
    const CalendarDate day = formDay(port_.inputs());
    MonthView view = readMonth(day.year, day.month);
    for (bool first = true;; first = false) {
        endWait();
        const MonthChoice choice = front_.showMonth(view, first);
        beginWait();
        switch (choice.kind) {
            case MonthChoice::Close:
                return;
            case MonthChoice::Previous:
            case MonthChoice::Next: {
                int year = view.year;
                int month = view.month + (choice.kind == MonthChoice::Next ? 1 : -1);
                if (month == 0 || month == 13) {
                    year += month == 0 ? -1 : 1;
                    month = month == 0 ? 12 : 1;
                }
                view = readMonth(year, month);
                break;
            }
            case MonthChoice::OpenInBrowser:
                openMonthPage(view);
                break;
            case MonthChoice::OpenDay: {
                const auto row =
                    std::find_if(view.rows.begin(), view.rows.end(),
                                 [&](const MonthRow& r) { return r.serial == choice.serial; });
                if (row == view.rows.end() || choice.day < 1 || choice.day > view.dayCount())
                    throw std::logic_error("the month view has no such day");
                front_.showDay(row->serial, view.day(choice.day));
                takeIatChoice(row->serial, {row->iatMode, row->iatSource});
                filtrar();
                return;
            }
            case MonthChoice::CorrectMonth:
                corrigirMes(view, choice.serial);
                view = readMonth(view.year, view.month);
                break;
        }
    }
}

MonthView Controller::readMonth(int year, int month) {
    const FormInputs in = port_.inputs();
    MonthView view;
    view.year = year;
    view.month = month;
    view.iatMode = in.iatMode;
    view.title = std::string(kMonthNames[month - 1]) + " de " + std::to_string(year);
    // Each printer as Filtrar would take its day: the form's as the form shows it, every other
    // in its kept mode, else the operator's choice or the default.
    std::map<std::string, IatChoice> choices;
    const auto iatOf = [&](const std::string& serial) {
        const auto found = choices.find(serial);
        if (found != choices.end())
            return found->second;
        const IatChoice choice = serial == in.serial ? iatChoiceFor(serial, in)
                                                     : otherPrinterChoice(serial, in, nullptr);
        choices.emplace(serial, choice);
        return choice;
    };
    const CalendarDate from{year, month, 1};
    const CalendarDate to{year, month, view.dayCount()};
    struct ProgressEnd {
        FrontEnd& front;
        ~ProgressEnd() { front.showProgress({}); }
    } progressEnd{front_};
    front_.showProgress("Lendo as reduções Z de " + monthText(year, month) + "…");
    const std::vector<ReductionKey> keys = listReductions(port_, database_, std::nullopt, from, to);
    reports::ReportLines lines(iatOf);
    std::size_t read = 0;
    runBatchedReport(
        database_, keys,
        [&](const ReportedReduction& r) {
            lines.addReduction(r);
            front_.showProgress("Lendo o mês " + monthText(year, month) + ": " +
                                std::to_string(++read) + " de " + std::to_string(keys.size()) +
                                " reduções Z…");
        },
        [&](const MissingReductions& gap) { lines.addGap(gap); });
    view.printers = reports::printerMonths(lines.lines(), from, to);
    for (const reports::PrinterMonth& printer : view.printers) {
        MonthRow row;
        row.serial = printer.serial;
        const IatChoice iat = iatOf(printer.serial);
        row.iatMode = iat.mode;
        row.iatSource = iat.source;
        row.missingReductions = printer.missingReductions;
        for (int d = 1; d <= view.dayCount(); ++d) {
            const auto found = printer.days.find(view.day(d).isoText());
            row.days.push_back(found == printer.days.end() ? reports::DayCell{} : found->second);
            row.agreeing += row.days.back().status == reports::DayStatus::Agrees;
            row.differing += row.days.back().status == reports::DayStatus::Differs;
        }
        view.rows.push_back(std::move(row));
    }
    return view;
}

void Controller::openMonthPage(const MonthView& view) {
    if (!opener_)
        throw std::logic_error("nothing opens pages here");
    opener_->open(writeMonthPage(view, platform::userCacheFolder()));
}

void Controller::pickPrinter(const std::string& serial) {
    try {
        takeIatChoice(serial, iatChoiceFor(serial, front_.inputs()));
    } catch (...) {
        front_.showError(currentErrorText());
    }
}

std::map<std::string, IatMode> Controller::keptModes() const {
    std::map<std::string, IatMode> modes;
    if (keptModes_) {
        for (const auto& [serial, number] : keptModes_()) modes[serial] = iatModeOfNumber(number);
    }
    return modes;
}

void Controller::refreshPrinters() {
    if (!database_.connection.isOpen())
        return;
    const db::Connection& c = database_.connection;
    const std::string key = c.hostName() + '\n' + c.user() + '\n' + c.database();
    if (key == printersListedFor_)
        return;
    try {
        front_.showPrinters(knownPrinters(database_));
        printersListedFor_ = key;
    } catch (const std::exception&) {
        // The list is a convenience: typing the serial number still works, and the next step
        // that connects reads it again.
    }
}

bool Controller::journalHoldsAnUndoableRun() {
    const VerificationResult& verification = state_.verification;
    if (!verification.reductionFound || !database_.connection.isOpen())
        return false;
    try {
        return journalRunsOfDay(journalFile(), database_, verification.serial, *verification.date)
            .undoable.has_value();
    } catch (const std::exception&) {
        return false;
    }
}

void Controller::updateButtons() {
    front_.enableButtons(state_.verification.reductionFound, journalHoldsAnUndoableRun());
}

void Controller::beginWait() {
    if (!waiting_) {
        waiting_ = true;
        front_.showWaitCursor(true);
    }
}

void Controller::endWait() {
    if (waiting_) {
        waiting_ = false;
        front_.showWaitCursor(false);
    }
}

}  // namespace conferez::form
