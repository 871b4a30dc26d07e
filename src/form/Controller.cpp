#include "form/Controller.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>

#include "form/Grids.h"
#include "form/Progress.h"
#include "passes/BatchUndo.h"
#include "passes/CorrectionJournal.h"
#include "passes/ErrorText.h"
#include "passes/Explain.h"
#include "passes/ItemCoupons.h"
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
};

// The form's day, which a window always shows.
const CalendarDate& formDay(const FormInputs& in) {
    if (!in.date)
        throw std::logic_error("the front end shows no day");
    return *in.date;
}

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

// The coupons of the items the undos' stores name, for the rows' names; none when they cannot be
// read (the rows are then named without them).
reports::ItemCoupons couponsOfStores(DatabaseObjects& db, const std::vector<UndoResult>& undos) {
    std::vector<std::string> items;
    for (const UndoResult& undo : undos) {
        for (const UndoneStore& s : undo.stores) items.push_back(reports::storeItem(s.store));
    }
    try {
        return couponsOfItems(db, items);
    } catch (const std::exception&) {
        return {};
    }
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
std::vector<MonthCorrectionRow> previewRows(const MonthPreview& preview,
                                            const reports::ItemCoupons& coupons) {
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
            const auto coupon = coupons.find(change.idItem);
            value.row = reports::itemText(change.idItem, coupon == coupons.end()
                                                             ? std::nullopt
                                                             : std::optional(coupon->second));
            value.rowHint = "idItem=" + change.idItem;
            const reports::ColumnWords column = reports::itemColumnWords(change.column);
            value.column = column.title;
            value.columnHint = column.hint;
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

// The coupons of the items a month's preview would write, for the rows' names; none when they
// cannot be read (the rows are then named without them).
reports::ItemCoupons couponsOfPreview(DatabaseObjects& db, const MonthPreview& preview) {
    std::vector<std::string> items;
    for (const MonthDayPlan& plan : preview.days) {
        for (const ItemCorrection& change : plan.changes) items.push_back(change.idItem);
    }
    try {
        return couponsOfItems(db, items);
    } catch (const std::exception&) {
        return {};
    }
}

// What a step cut off by the operator says in the error box; the cut never falls in a step's
// stores, so a step that sent none wrote nothing.
constexpr const char* kInterrupted = "Interrompido a pedido: a espera pelo servidor foi cortada.";
constexpr const char* kNothingWritten = " Nenhum valor foi gravado.";
// Why the form shows no figures after a step that wrote or put back.
constexpr const char* kFiguresCleared =
    "Os totais da tela foram apagados: o dia da tela não pôde ser lido de novo do servidor depois "
    "deste passo. Clique em Filtrar para vê-lo.";

// The error, with a line more when there is one; the line alone without an error.
[[noreturn]] void raiseWith(const std::exception_ptr& error, const std::string& more) {
    if (more.empty())
        std::rethrow_exception(error);
    if (!error)
        throw std::runtime_error(more);
    std::string text;
    try {
        std::rethrow_exception(error);
    } catch (...) {
        text = currentErrorMessage();
    }
    throw std::runtime_error(text + "\n" + more);
}

void raiseIfAny(const std::exception_ptr& error, const std::string& more) {
    if (error || !more.empty())
        raiseWith(error, more);
}

// Whatever ends the step, its progress line goes with it.
struct ProgressEnd {
    FrontEnd& front;
    ~ProgressEnd() { front.showProgress({}); }
};

// The form's inputs without the missing coupons' scan: a form shown again after a step has its
// figures, not the coupon messages the operator has already read.
class QuietDay : public WindowPort {
  public:
    explicit QuietDay(WindowPort& form) : form_(form) {}
    FormInputs inputs() override {
        FormInputs in = form_.inputs();
        in.missingCoupons = false;
        return in;
    }
    void showFigure(PairIndex pair, Figure figure, const Currency& amount) override {
        form_.showFigure(pair, figure, amount);
    }
    void showColour(PairIndex pair, Colour colour) override { form_.showColour(pair, colour); }
    void showOtherMode(PairIndex pair, const std::string& hint) override {
        form_.showOtherMode(pair, hint);
    }
    void showMessage(const std::string& message) override { form_.showMessage(message); }
    void focusDate() override { form_.focusDate(); }

  private:
    WindowPort& form_;
};

}  // namespace

Controller::Controller(FrontEnd& front, PageOpener* opener)
    : thread_(front), front_(*this, front), defaultOpener_(opener), opener_(opener) {}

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
    // A click that reaches the window while a step runs (it handles its events meanwhile) is not
    // a step of its own.
    if (running_)
        return;
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running{running_};
    thread_.run([this, button] { clickStep(button); }, [this] { requestStop(); });
}

void Controller::clickStep(Role button) {
    std::string text;
    bool failed = false;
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
    } catch (...) {
        failed = true;
        text = currentErrorText();
    }
    if (endStop() && failed) {
        text = std::string(kInterrupted) + (wroteInTheStep_ ? "" : kNothingWritten) +
               (clearedInTheStep_ ? std::string("\n") + kFiguresCleared : std::string());
    }
    wroteInTheStep_ = clearedInTheStep_ = false;
    try {
        updateButtons();
        refreshPrinters();
    } catch (...) {
        // What the front end raised once the step was over goes to the error box too.
        if (!failed)
            text = currentErrorText();
        failed = true;
    }
    endWait();
    if (failed)
        front_.showError(text);
}

void Controller::requestStop() {
    const std::lock_guard lock(stopLock_);
    stopAsked_ = true;
    // Stores under way end as the server answers them; the step then stops at its next day.
    if (writing_ == 0 && !cut_) {
        database_.connection.interrupt();
        cut_ = true;
    }
}

bool Controller::stopAsked() {
    const std::lock_guard lock(stopLock_);
    return stopAsked_;
}

bool Controller::endStop() {
    const std::lock_guard lock(stopLock_);
    const bool cut = cut_;
    if (cut_)
        database_.connection.resume();
    cut_ = false;
    stopAsked_ = false;
    return cut;
}

void Controller::Writing::begin() {
    if (begun_)
        return;
    const std::lock_guard lock(c_.stopLock_);
    ++c_.writing_;
    begun_ = true;
    c_.wroteInTheStep_ = true;
}

void Controller::Writing::end() {
    if (!begun_)
        return;
    const std::lock_guard lock(c_.stopLock_);
    --c_.writing_;
    begun_ = false;
}

std::string Controller::showFormDayAgain() {
    if (!figuresShown_) {
        // Nothing is shown that could be stale; what another day's step left in the database
        // objects is no verification of the form's.
        state_ = PassState{};
        return {};
    }
    QuietDay day(port_);
    try {
        runVerificationPass(day, database_, state_);
        return {};
    } catch (...) {
        const std::string why = currentErrorMessage();
        state_ = PassState{};
        front_.clearFigures();
        return std::string(kFiguresCleared) + "\n" + why;
    }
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
    Writing writing(*this);
    CorrectionOptions options;
    options.beforeStore = [&writing](const ItemStore&) { writing.begin(); };
    JournaledCorrection done;
    try {
        done = runJournaledCorrectionPass(port_, database_, state_, journalFile(), options);
    } catch (...) {
        raiseKeepingOnlyVerifiedFigures();
    }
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

void Controller::raiseKeepingOnlyVerifiedFigures() {
    // The closing verification did not end: the figures are not the server's.
    if (state_.verification.complete)
        throw;
    state_ = PassState{};
    front_.clearFigures();
    raiseWith(std::current_exception(), kFiguresCleared);
}

void Controller::desfazerBatch(std::int64_t batch, const journal::Run& dayRun, const DayRuns& day) {
    const std::filesystem::path file = journalFile();
    const FormInputs in = port_.inputs();
    // The batch's days are verified with a state of their own: the form's stays the form's day.
    PassState batchState;
    const BatchUndoResult dryRun = runBatchUndo(port_, database_, batchState, file, batch, true);
    if (dryRun.error)
        raiseWith(dryRun.error, showFormDayAgain());

    // The batch's runs and the day's others, newest first: what the batch takes back, and what
    // the day alone does.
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
        reports::displayDate(formDay(in)) +
        "? Os valores abaixo voltam ao que eram antes do lote; uma linha alterada desde a "
        "correção fica como está.";
    const reports::ItemCoupons coupons = couponsOfStores(database_, dryRun.undos);
    for (const UndoResult& undo : dryRun.undos) {
        for (reports::UndoRow& row : reports::undoRows(undo, coupons))
            question.preview.push_back(std::move(row));
    }
    question.offersTheDay = true;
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
    std::string listedMessages;
    for (std::size_t k = 0; k < done.undos.size() && k < done.runs.size(); ++k) {
        for (const std::string& m : reports::undoMessages(done.runs[k].id, done.undos[k]))
            listedMessages += (listedMessages.empty() ? "" : "\n") + m;
    }
    if (done.stopped)
        listedMessages += std::string(listedMessages.empty() ? "" : "\n") +
                          "Interrompido a pedido: cada execução desfeita ficou inteira; as outras "
                          "do lote ficam como estavam.";
    if (!listedMessages.empty())
        port_.showMessage(listedMessages);
    raiseIfAny(done.error, showFormDayAgain());
}

void Controller::corrigirMes(const MonthView& view, const std::string& serial) {
    const MonthScope scope = monthScope(view, serial);
    // The month's days are verified with a state of their own: the form's stays the form's day,
    // shown again once the step is over.
    PassState monthState;
    const ProgressEnd progressEnd{front_};
    Writing writing(*this);
    const auto progress = [this, &writing](MonthStep step) {
        return [this, &writing, step](const MonthProgress& p) {
            // A day's stores are over: a stop asked meanwhile takes the step here.
            writing.end();
            return !stopAsked() && front_.showProgress(monthDayLine(step, p.done + 1, p.total));
        };
    };
    const std::string month = monthText(view.year, view.month);
    const MonthPreview preview =
        previewMonthCorrection(port_, database_, monthState, scope, progress(MonthStep::Preview));
    front_.showProgress({});
    if (endStop() || preview.stopped) {
        port_.showMessage("A conferência de " + month +
                          " foi interrompida antes do fim.\nNenhum valor foi alterado.");
        raiseIfAny(nullptr, showFormDayAgain());
        return;
    }
    if (preview.error)
        raiseWith(preview.error, showFormDayAgain());

    const std::vector<MonthCorrectionRow> rows =
        previewRows(preview, couponsOfPreview(database_, preview));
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
        raiseIfAny(nullptr, showFormDayAgain());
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
    if (!front_.confirmMonthCorrection(question, rows)) {
        beginWait();
        raiseIfAny(nullptr, showFormDayAgain());
        return;
    }
    beginWait();
    CorrectionOptions eachDay;
    eachDay.beforeStore = [&writing](const ItemStore&) { writing.begin(); };
    MonthCorrectionResult result = correctMonth(port_, database_, monthState, journalFile(),
                                                preview, progress(MonthStep::Correction), eachDay);
    writing.end();
    front_.showProgress({});
    const bool cut = endStop();
    if (cut) {
        // The day whose statement was cut wrote nothing (the cut never falls in its stores); the
        // days after it were not run.
        result.stopped = true;
        for (MonthDayResult& day : result.days) {
            if (day.outcome == MonthDayOutcome::Failed && day.changes.empty() &&
                day.unwritten.empty())
                day.message =
                    "Interrompido a pedido enquanto esperava o servidor; nada foi "
                    "gravado neste dia.";
        }
    }
    endWait();
    front_.showMonthResult(monthResultSummary(result), result);
    beginWait();
    raiseIfAny(cut ? nullptr : result.error, showFormDayAgain());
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
    const ProgressEnd progressEnd{front_};
    front_.showProgress(readingMonthLine(year, month));
    const std::vector<ReductionKey> keys = listReductions(port_, database_, std::nullopt, from, to);
    reports::ReportLines lines(iatOf);
    std::size_t read = 0;
    runBatchedReport(
        database_, keys,
        [&](const ReportedReduction& r) {
            lines.addReduction(r);
            front_.showProgress(readMonthLine(++read, keys.size()));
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
