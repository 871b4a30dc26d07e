// The controller's steps of the month: the month view, its page, and "Corrigir o mês".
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

const char* const kMonthNames[] = {"Janeiro",  "Fevereiro", "Março",    "Abril",
                                   "Maio",     "Junho",     "Julho",    "Agosto",
                                   "Setembro", "Outubro",   "Novembro", "Dezembro"};

// Month 3 of 2024 gives "03/2024"; snprintf bounds the write to the buffer, so a longer number
// would be cut rather than overrun it.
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
    // The page is built from view.printers, which readMonth keeps beside the rows, so writing it
    // reads nothing more from the database.
    const std::string page = reports::htmlReport(from, to, iatName(view.iatMode), view.printers);
    char name[40];
    std::snprintf(name, sizeof name, "conferez-mes-%04d-%02d.html", view.year, view.month);
    // The folder has to exist before the file can be put in it. The name depends on the year and
    // month alone, so a second page of the same month takes the place of the first.
    platform::createPrivateFolder(folder);
    const std::filesystem::path file = folder / name;
    platform::replacePrivateFile(file, page);
    return file;
}

// The days and IAT modes of a month's correction: the month view's, of one printer or of every
// printer shown, each in the mode its row was judged in.
MonthScope monthScope(const MonthView& view, const std::string& serial) {
    MonthScope scope{.from = {view.year, view.month, 1},
                     .to = {view.year, view.month, view.dayCount()}};
    // An empty serial means every printer: scope.serials is then left as it was constructed.
    if (!serial.empty())
        scope.serials = {serial};
    std::map<std::string, IatChoice> modes;
    for (const MonthRow& row : view.rows) modes[row.serial] = {row.iatMode, row.iatSource};
    const IatChoice formIat{view.iatMode, IatSource::Given};
    // The map and the fallback are captured by value because the function is returned inside the
    // scope and outlives these locals; references would dangle. A printer without a row gets the
    // view's own mode, marked as Given.
    scope.iatOf = [modes, formIat](const std::string& s) {
        const auto found = modes.find(s);
        return found == modes.end() ? formIat : found->second;
    };
    return scope;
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
            // The order of the tests picks the reason: an error comes before a bar, and a bar
            // before the unresolved totals. A day with both an error and unresolved totals
            // therefore shows the error alone.
            day.note = !plan.error.empty() ? "não será corrigido: " + plan.error
                       : plan.bar == CorrectionBar::NoReduction
                           ? std::string("não será corrigido: sem redução Z, nada foi conferido")
                       : plan.bar != CorrectionBar::None
                           ? std::string("não será corrigido: confere só no outro modo de IAT")
                       : plan.unresolved.empty()
                           ? std::string("não será corrigido: nenhuma linha a alterar")
                           : "não será corrigido: " + reports::unresolvedList(plan.unresolved);
            // A day that will not be corrected gives exactly one line, with its note and no value
            // columns.
            rows.push_back(day);
            continue;
        }
        for (const ItemCorrection& change : plan.changes) {
            // Each line starts as a copy of the day's, so that serial, date and IAT are repeated
            // on it. A correctable day with three changes and one unresolved total gives four
            // lines, the note last.
            MonthCorrectionRow value = day;
            // The coupon may be absent, since couponsIfReadable answers with an empty map when the
            // read fails; the item is then named without it.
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

// The coupons of the items a month's preview would write.
reports::ItemCoupons couponsOfPreview(DatabaseObjects& db, const MonthPreview& preview) {
    std::vector<std::string> items;
    for (const MonthDayPlan& plan : preview.days) {
        // One entry is added per change, so an item with two corrected columns is listed twice.
        for (const ItemCorrection& change : plan.changes) items.push_back(change.idItem);
    }
    return couponsIfReadable(db, items);
}

// What the month's preview says where no day has a correction to write: every day agrees, or why
// each day that differs will not be corrected (one without its reduction was not checked at all).
std::string nothingToCorrectText(const MonthPreview& preview,
                                 const std::vector<MonthCorrectionRow>& rows,
                                 const std::string& month) {
    // A preview without days is taken as full agreement; days that are present but not correctable
    // get the other sentence.
    std::string text = preview.days.empty()
                           ? "Todas as reduções Z de " + month + " conferem. Dados Ok"
                           : "Nenhum dia de " + month +
                                 " com diferença tem correção a gravar. Nenhum valor foi alterado";
    if (const std::string left = reports::unresolvedDaysText(unresolvedDays(preview), true);
        !left.empty())
        text += ".\n" + left;
    // Each row has a note here because corrigirMes calls this only when no day is correctable, and
    // previewRows then makes a single note line per day.
    for (const MonthCorrectionRow& row : rows)
        text += "\n" + row.serial + " " + row.date + ": " + row.note;
    return text;
}

// The question of the month's correction, with the days it would leave different.
std::string monthQuestion(const MonthPreview& preview, std::size_t correctable,
                          const std::string& month) {
    std::string question =
        "Corrigir " + std::to_string(correctable) + (correctable == 1 ? " dia" : " dias") + " de " +
        month +
        "? Cada dia é conferido de novo e corrigido à parte, com sua execução no diário, todas "
        "num mesmo lote; um dia cujos dados mudaram desde esta prévia é pulado.";
    if (const std::string left = reports::unresolvedDaysText(unresolvedDays(preview), true);
        !left.empty())
        question += "\n" + left;
    return question;
}

// A month's correction cut off by the operator: the day whose statement was cut wrote nothing
// (the cut never falls in its stores), and the days after it were not run.
void markCut(MonthCorrectionResult& result) {
    result.stopped = true;
    for (MonthDayResult& day : result.days) {
        // Only a failed day that lists neither changes nor unwritten values takes this message.
        // Any other keeps its own, as "nada foi gravado" would not fit it.
        if (day.outcome == MonthDayOutcome::Failed && day.changes.empty() && day.unwritten.empty())
            day.message =
                "Interrompido a pedido enquanto esperava o servidor; nada foi gravado neste dia.";
    }
}

}  // namespace

// Runs in four stages: preview, question, correction, result. Each return, and the path of a
// failed preview, goes through showFormDayAgain, whose text, when not empty, is raised as an error
// or added to one.
void Controller::corrigirMes(const MonthView& view, const std::string& serial) {
    const MonthScope scope = monthScope(view, serial);
    // The month's days are verified with a state of their own: the form's stays the form's day,
    // shown again once the step is over.
    PassState monthState;
    const ProgressEnd progressEnd{front_};
    Writing writing(*this);
    const auto progress = [this, &writing](MonthStep step) {
        // The step is captured by value because this inner function is used after the outer call
        // has returned. `writing` is held by reference and has to outlive both passes.
        return [this, &writing, step](const MonthProgress& p) {
            // A day's stores are over: a stop asked meanwhile takes the step here.
            writing.end();
            // Once a stop is asked the answer is false and no line is drawn. The line names the
            // day in hand, so with 0 of 20 done it says day 1.
            return !stopAsked() && front_.showProgress(monthDayLine(step, p.done + 1, p.total));
        };
    };
    const std::string month = monthText(view.year, view.month);
    const MonthPreview preview =
        previewMonthCorrection(port_, database_, monthState, scope, progress(MonthStep::Preview));
    // Cleared now because progressEnd acts only when the method is left, which would keep the line
    // on screen behind the messages and the question.
    front_.showProgress({});
    // endStop comes first so that it is called even when the preview already reports a stop.
    // Testing this before preview.error makes an interrupted preview end with this message and not
    // with an error.
    if (endStop() || preview.stopped) {
        port_.showMessage("A conferência de " + month +
                          " foi interrompida antes do fim.\nNenhum valor foi alterado.");
        raiseIfAny(nullptr, showFormDayAgain());
        return;
    }
    // raiseWith does not return, so the code below can count on a preview without an error.
    if (preview.error)
        raiseWith(preview.error, showFormDayAgain());

    const std::vector<MonthCorrectionRow> rows =
        previewRows(preview, couponsOfPreview(database_, preview));
    // This can be less than the number of days in the preview: five days of which two are barred
    // give 3, the number the question names.
    const auto correctable = static_cast<std::size_t>(
        std::count_if(preview.days.begin(), preview.days.end(),
                      [](const MonthDayPlan& p) { return p.correctable(); }));
    if (correctable == 0) {
        port_.showMessage(nothingToCorrectText(preview, rows, month));
        raiseIfAny(nullptr, showFormDayAgain());
        return;
    }
    // The wait is ended while the operator reads the question and begun again on both answers,
    // before any further work with the server.
    endWait();
    if (!front_.confirmMonthCorrection(monthQuestion(preview, correctable, month), rows)) {
        beginWait();
        raiseIfAny(nullptr, showFormDayAgain());
        return;
    }
    beginWait();
    CorrectionOptions eachDay;
    // Writing begins at the first store of a day, not at its verification, and ends at the next
    // progress call.
    eachDay.journal.beforeStore = [&writing](const ItemStore&) { writing.begin(); };
    MonthCorrectionResult result = correctMonth(port_, database_, monthState, journalFile(),
                                                preview, progress(MonthStep::Correction), eachDay);
    // The last day stored may have no progress call after it, so its writing is ended here, before
    // endStop is asked.
    writing.end();
    front_.showProgress({});
    // The answer is kept because it is needed twice: to mark the days before the summary is made,
    // and to choose what is raised at the end.
    const bool cut = endStop();
    if (cut)
        markCut(result);
    endWait();
    front_.showMonthResult(monthResultSummary(result), result);
    beginWait();
    // After a cut the result's error is dropped, as the result window has already told of the
    // interruption; a text from showFormDayAgain is still raised.
    raiseIfAny(cut ? nullptr : result.error, showFormDayAgain());
}

void Controller::mes() {
    // The day is copied on purpose: formDay returns a reference into the inputs, which here are a
    // temporary gone at the end of this statement.
    const CalendarDate day = formDay(port_.inputs());
    MonthView view = readMonth(day.year, day.month);
    for (bool first = true;; first = false) {
        // The wait is off only while the month window is open; reading, correcting and both
        // returns happen with it on.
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
                // The year is changed before the month because both tests look at the out-of-range
                // value. Going back from 1/2024 gives month 0, hence 12/2023; going on from
                // 12/2024 gives 13, hence 1/2025.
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
                // The choice is checked before the form is touched, so a bad one leaves the form
                // as it was.
                if (row == view.rows.end() || choice.day < 1 || choice.day > view.dayCount())
                    throw std::logic_error("the month view has no such day");
                // The form gets the printer and day, then the mode the row was judged in, and only
                // then is filtered; filtering earlier would run on the previous selection.
                front_.showDay(row->serial, view.day(choice.day));
                takeIatChoice(row->serial, {row->iatMode, row->iatSource});
                filtrar();
                return;
            }
            case MonthChoice::CorrectMonth:
                corrigirMes(view, choice.serial);
                // Read again even when the operator declined the correction. If corrigirMes
                // raises, the error leaves this loop and the month window is not shown again.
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
    // The month must be from 1 to 12, which mes keeps by wrapping the year; 0 or 13 would index
    // outside the names.
    view.title = std::string(kMonthNames[month - 1]) + " de " + std::to_string(year);
    // Each printer as Filtrar would take its day: the form's as the form shows it, every other
    // in its kept mode, else the operator's choice or the default.
    std::map<std::string, IatChoice> choices;
    // Each printer's choice is settled once and remembered, so the report's lines and the row
    // built later for the same printer use the same mode.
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
            // Gaps do not advance the count, only reductions do, so it runs from 1 to keys.size()
            // if each key is reported. The answer of showProgress is not used here, unlike in
            // corrigirMes.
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
            // Every calendar day gets a cell, a default one where the printer has none, so day d
            // is at index d - 1.
            row.days.push_back(found == printer.days.end() ? reports::DayCell{} : found->second);
            // The comparison adds 0 or 1. In a 30-day month with 25 days agreeing and 2 differing,
            // the other 3 enter neither count.
            row.agreeing += row.days.back().status == reports::DayStatus::Agrees;
            row.differing += row.days.back().status == reports::DayStatus::Differs;
        }
        view.rows.push_back(std::move(row));
    }
    return view;
}

void Controller::openMonthPage(const MonthView& view) {
    // Checked before the page is written, so no file is made when nothing could open it.
    if (!opener_)
        throw std::logic_error("nothing opens pages here");
    opener_->open(writeMonthPage(view, platform::userCacheFolder()));
}

}  // namespace conferez::form
