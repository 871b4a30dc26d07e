/*
 * Corrects a range of dates, or only simulates it, and reports the outcome as text, CSV, JSON or a
 * workbook. correctRange takes a preview from the session, hands that same preview to the
 * correction when nothing forbids it, and wraps both in a RangeRun. The four renderers read it
 * through dayLines, which pairs each planned day with its result, so they share one set of rules
 * for a day's outcome, message, rows and remaining differences. Rendering comes before the exit
 * status is chosen, so a failed or interrupted run still shows what it has.
 */
#include "cli/CorrectRange.h"

#include <algorithm>
#include <iostream>

#include "cli/BatchSession.h"
#include "cli/Commands.h"
#include "cli/Escaping.h"
#include "cli/ItemChangeOutput.h"
#include "cli/Output.h"
#include "reports/Unresolved.h"

namespace conferez::cli {

namespace {

// A range corrected (or only previewed, with --dry-run): the preview, what the correction did
// when it ran, and the error that stopped either.
struct RangeRun {
    // Borrowed, like done and error: the struct copies nothing, so the objects held by
    // correctRange must stay alive and in place while a renderer works.
    const MonthPreview& preview;
    const MonthCorrectionResult* done;  // none in a dry run, or when the preview failed
    const std::optional<std::string>& error;
    bool interrupted;
};

// One day's line: what became of it, and its rows.
struct DayLine {
    const MonthDayPlan& plan;
    // Null when no correction ran; the methods below then answer from the plan.
    const MonthDayResult* result;

    // A result outranks the plan, since it tells what happened and not what was expected. Without
    // one the first match wins: an error, a missing reduction, any other bar, and only then the
    // rows. A barred day without rows is therefore "barred" and not "no-row".
    const char* outcomeName() const {
        if (result)
            return monthDayOutcomeName(result->outcome);
        if (!plan.error.empty())
            return "failed";
        if (plan.bar == CorrectionBar::NoReduction)
            return "no-reduction";
        if (plan.bar != CorrectionBar::None)
            return "barred";
        return plan.changes.empty() ? "no-row" : "would-correct";
    }
    // Once there is a result its message is final, even when empty: the plan's error and bar are
    // read only for a day without one. A day that would simply be corrected gives an empty text.
    std::string message() const {
        // A day written under each UPDATE's own check alone says so, as one day's correct does.
        if (result && result->guardedOnly && result->message.empty())
            return kGuardOnly;
        if (result)
            return result->message;
        if (!plan.error.empty())
            return plan.error;
        if (plan.bar != CorrectionBar::None)
            return correctionBarText(plan.before);
        return {};
    }
    // With a result its rows replace the planned ones, even when it has none, so a list or count
    // made after a run does not include rows that were merely planned.
    const std::vector<ItemCorrection>& changes() const {
        return result ? result->changes : plan.changes;
    }
    // A day not run keeps what its preview would have left.
    const std::vector<UnresolvedTotal>& unresolved() const {
        return result && result->outcome != MonthDayOutcome::NotRun ? result->unresolved
                                                                    : plan.unresolved;
    }
};

// Results are found by position: result n must belong to planned day n, and the correction must
// return at least as many days as the preview, or the index runs past the end. The lines point
// into the preview and the result, so they are valid only as long as those are.
std::vector<DayLine> dayLines(const RangeRun& r) {
    std::vector<DayLine> lines;
    for (std::size_t n = 0; n < r.preview.days.size(); ++n)
        lines.push_back({r.preview.days[n], r.done ? &r.done->days[n] : nullptr});
    return lines;
}

// A name outside the table gives an empty text. "reductions" and "agreeing" are such names, which
// is why summaryText and renderRangeXlsx treat them apart. A new outcome needs a row here and a
// place in the list of summaryCounts, or it shows blank and goes uncounted.
const char* outcomeWords(const std::string& name) {
    static const std::pair<const char*, const char*> words[] = {
        {"would-correct", "seria corrigido"},
        {"corrected", "corrigido, confere"},
        {"still-differs", "corrigido, ainda difere"},
        {"changed", "pulado: os dados mudaram desde a prévia"},
        {"no-row", "pulado: nenhuma linha para corrigir"},
        {"no-reduction", "sem redução Z, não conferido"},
        {"barred", "pulado"},
        {"busy", "pulado: outro programa usava as vendas"},
        {"failed", "erro"},
        {"not-run", "não executado"},
    };
    for (const auto& [n, w] : words) {
        if (name == n)
            return w;
    }
    return "";
}

// The callers that turn this into text pass !r.done beside it, so the wording and the source of
// the figures must keep following the same test.
UnresolvedDays rangeUnresolved(const RangeRun& r) {
    return r.done ? unresolvedDays(*r.done) : unresolvedDays(r.preview);
}

// Every day of the range agrees now (in a dry run: agreed already).
bool rangeAgrees(const RangeRun& r) {
    // The preview lists the reductions that differ, so an empty list means agreement, but only if
    // the preview reached its end: a stopped one may have left days unread.
    return r.done ? r.done->allAgree() : !r.preview.stopped && r.preview.days.empty();
}

// A day whose verification found no Z reduction, before or after its run: it was not checked.
bool anyDayWithoutReduction(const RangeRun& r) {
    for (const DayLine& line : dayLines(r)) {
        if (std::string(line.outcomeName()) == "no-reduction")
            return true;
    }
    return false;
}

std::string rangeStatus(const RangeRun& r) {
    // The first match wins. An error or an interruption comes first, because the range was then
    // not covered in full. A missing reduction outranks agreement: if 29 days agree and one has
    // lost its reduction, the range is NO_REDUCTION.
    if (r.error || r.interrupted)
        return "ERROR";
    if (r.preview.reductions == 0 || anyDayWithoutReduction(r))
        return "NO_REDUCTION";
    return statusWord(rangeAgrees(r));
}

// The summary's counts: the range's reductions, those that agreed before, and the days by what
// became of them.
std::vector<std::pair<std::string, std::size_t>> summaryCounts(const RangeRun& r) {
    // These two are entered whatever their value, so a range without reductions still reports 0;
    // the outcomes below are entered only when some day has them.
    std::vector<std::pair<std::string, std::size_t>> counts{{"reductions", r.preview.reductions},
                                                            {"agreeing", r.preview.agreeing()}};
    const std::vector<DayLine> lines = dayLines(r);
    // This list fixes the order in which every format shows the counts. Each comparison adds 0 or
    // 1: three days that end as corrected, busy and corrected give "corrected" 2 and "busy" 1, and
    // the other eight names add nothing.
    for (const char* name : {"would-correct", "corrected", "still-differs", "changed", "no-row",
                             "no-reduction", "barred", "busy", "failed", "not-run"}) {
        std::size_t n = 0;
        for (const DayLine& line : lines) n += std::string(line.outcomeName()) == name;
        if (n > 0)
            counts.push_back({name, n});
    }
    return counts;
}

// An empty list of serials stands for all printers and is said so; named serials are not repeated
// here, since each day's line carries its own.
std::string rangeHead(const Options& options) {
    return "Reduções Z de " + displayDate(*options.from) + " a " + displayDate(*options.to) +
           (options.serials.empty() ? std::string(", todas as impressoras") : std::string()) +
           (options.dryRun ? " (simulação, nada gravado)" : "") + "\n";
}

// Each day's line: its printer, date, mode, rows, run and what became of it; then the days only
// each UPDATE's own check protected.
std::string daysText(const std::vector<DayLine>& lines) {
    TextTable days;
    days.addColumn("Impressora", TextTable::Align::Left);
    days.addColumn("Data", TextTable::Align::Left);
    days.addColumn("IAT", TextTable::Align::Left);
    days.addColumn("Linhas", TextTable::Align::Right);
    days.addColumn("Execução", TextTable::Align::Right);
    days.addColumn("Situação", TextTable::Align::Left);
    std::string guarded;  // the days written under each UPDATE's own check alone
    for (const DayLine& line : lines) {
        std::string situation = outcomeWords(line.outcomeName());
        // The reason follows the outcome's words after a colon. It is left out for "changed" and
        // "no-row", whose words already give it, and for kGuardOnly, which is printed once below
        // the table with the days it concerns.
        if (const std::string why = line.message(); !why.empty() && why != kGuardOnly &&
                                                    std::string(line.outcomeName()) != "changed" &&
                                                    std::string(line.outcomeName()) != "no-row")
            situation += ": " + why;
        // This asks the flag and not the message, so a day that also has a message of its own is
        // still listed among the guarded ones.
        if (line.result && line.result->guardedOnly)
            guarded += (guarded.empty() ? "" : ", ") + line.plan.day.serial + " " +
                       displayDate(line.plan.day.date);
        days.addRow({line.plan.day.serial, displayDate(line.plan.day.date),
                     std::string(iatName(line.plan.iatMode)) + " (" +
                         iatSourceShort(line.plan.iatSource) + ")",
                     std::to_string(line.changes().size()),
                     line.result && line.result->run ? std::to_string(*line.result->run) : "",
                     situation});
    }
    std::string out = days.render("  ");
    if (!guarded.empty())
        out += "  mensagem: " + std::string(kGuardOnly) + " Dias: " + guarded + ".\n";
    return out;
}

// The rows every day changed (or would change), then those a day meant to write and did not.
std::string rowsText(const RangeRun& r, const std::vector<DayLine>& lines) {
    TextTable rows;
    rows.addColumn("Impressora", TextTable::Align::Left);
    rows.addColumn("Data", TextTable::Align::Left);
    addChangeColumns(rows);
    bool any = false;
    for (const DayLine& line : lines) {
        for (const ItemCorrection& c : line.changes()) {
            rows.addRow(changeTextRow({line.plan.day.serial, displayDate(line.plan.day.date)}, c));
            any = true;
        }
    }
    std::string out;
    // The heading depends on a row having been added, so a range without changes prints no empty
    // table.
    if (any) {
        out += r.done ? "Linhas alteradas:\n"
                      : "Linhas que a correção alteraria (simulação, nada gravado):\n";
        out += rows.render("  ");
    }
    // Added even when no row was changed, since a day may have failed to write everything it meant
    // to. In a dry run no line has a result, so nothing is added.
    for (const DayLine& line : lines) {
        if (line.result)
            out += unwrittenText(line.result->unwritten, "  ");
    }
    return out;
}

// The totals each day leaves different, by how much and why.
std::string leftText(const RangeRun& r, const std::vector<DayLine>& lines) {
    TextTable left;
    left.addColumn("Impressora", TextTable::Align::Left);
    left.addColumn("Data", TextTable::Align::Left);
    left.addColumn("Total", TextTable::Align::Left);
    left.addColumn("Diferença", TextTable::Align::Decimal);
    left.addColumn("Motivo", TextTable::Align::Left);
    bool anyLeft = false;
    for (const DayLine& line : lines) {
        for (const UnresolvedTotal& u : line.unresolved()) {
            left.addRow({line.plan.day.serial, displayDate(line.plan.day.date),
                         kPairs[u.pair].caption, amountText(u.difference),
                         unresolvedReasonWords(u.pair, u.reason)});
            anyLeft = true;
        }
    }
    // The caller simply concatenates the sections, so an empty text drops this one, heading
    // included.
    if (!anyLeft)
        return {};
    return (r.done ? "Totais que ficam diferentes depois da correção:\n"
                   : "Totais que ficariam diferentes depois da correção:\n") +
           left.render("  ");
}

// The counts of the range, the days left different, the batch and the status.
std::string summaryText(const RangeRun& r) {
    std::string out = "Resumo: " + std::to_string(r.preview.reductions) + " reduções Z, " +
                      std::to_string(r.preview.agreeing()) + " já conferiam";
    for (const auto& [name, n] : summaryCounts(r)) {
        // The first two counts already open the sentence and have no words in outcomeWords. With
        // 30 reductions, 27 agreeing, 2 corrected and 1 busy it reads "30 reduções Z, 27 já
        // conferiam, 2 corrigido, confere, 1 pulado: outro programa usava as vendas."
        if (name != "reductions" && name != "agreeing")
            out += ", " + std::to_string(n) + " " + outcomeWords(name);
    }
    out += ".\n";
    if (const std::string days = reports::unresolvedDaysText(rangeUnresolved(r), !r.done);
        !days.empty())
        out += days + "\n";
    // A batch whose days all were skipped holds no run: nothing to undo, nothing to say.
    const bool anyRun = r.done && std::any_of(r.done->days.begin(), r.done->days.end(),
                                              [](const MonthDayResult& d) { return d.run; });
    // The batch is read here without a test of its own, which relies on a day with a run implying
    // a numbered batch. The other formats test the batch instead, so they can name one that this
    // text leaves out.
    if (anyRun)
        out += "Registrado no diário como o lote " + std::to_string(*r.done->batch) + ".\n";
    // A run that failed or was interrupted gets no status line here; correctRange prints the cause
    // on stderr after the report. The other three formats do carry the status in that case.
    if (!r.error && !r.interrupted)
        out += std::string("Situação: ") + statusWords(rangeStatus(r).c_str()) + "\n";
    return out;
}

std::string renderRangeText(const Options& options, const RangeRun& r) {
    std::string out = rangeHead(options);
    const std::vector<DayLine> lines = dayLines(r);
    // A range with no day to list still gets its summary, so the reader sees how many reductions
    // were counted.
    if (lines.empty())
        out += "  (nenhum dia com diferença)\n";
    else
        out += daysText(lines) + rowsText(r, lines) + leftText(r, lines);
    return out + summaryText(r);
}

std::string renderRangeCsv(const Options& options, const RangeRun& r) {
    const char separator = options.csvSeparator;
    // Every value in a cell of its own: a count line for each of the summary's counts, the
    // batch in a column of its own on the summary's line.
    std::string out = csvLine(
        {"kind", "serial", "date", "iat", "outcome", "run", "idItem", "idMovimentacao", "column",
         "old", "new", "message", "count", "batch", "iatSource", "total", "difference"},
        separator);
    // Cells are placed by position under the 17 headings and csvLine does not pad: count and
    // summary lines stop at column 14, a day's line at 15, and an unresolved total fills all 17. A
    // new column belongs at the end, or the lines of every kind have to shift.
    for (const DayLine& line : dayLines(r)) {
        const std::string serial = line.plan.day.serial;
        const std::string date = dateText(line.plan.day.date);
        const std::string run =
            line.result && line.result->run ? std::to_string(*line.result->run) : "";
        out +=
            csvLine({"day", serial, date, iatName(line.plan.iatMode), line.outcomeName(), run, "",
                     "", "", "", "", line.message(), "", "", iatSourceName(line.plan.iatSource)},
                    separator);
        for (const ItemCorrection& c : line.changes()) {
            // The kind alone tells a written row from a simulated one, so a program need not know
            // whether --dry-run was given.
            out += changeCsvLine({r.done ? "change" : "would-change", serial, date, "", "", run}, c,
                                 {"", "", ""}, separator);
        }
        if (line.result) {
            for (const UnwrittenStore& u : line.result->unwritten) {
                // The store's own outcome takes the place of "change" as the kind, which keeps
                // rows that were meant but not written apart from those that were.
                out += changeCsvLine({storeOutcomeName(u.outcome), serial, date, "", "", run},
                                     u.change, {"", "", ""}, separator);
            }
        }
        for (const UnresolvedTotal& u : line.unresolved()) {
            out += csvLine({"unresolved", serial, date, "", "", run, "", "", "", "", "",
                            unresolvedReasonWords(u.pair, u.reason), "", "", "",
                            kPairs[u.pair].ecfColumn, u.difference.text()},
                           separator);
        }
    }
    for (const auto& [name, n] : summaryCounts(r)) {
        // The count's name goes in the outcome column and its number in column 13, so "reductions"
        // and "agreeing" appear there too, although no day has them as its outcome.
        out +=
            csvLine({"count", "", "", "", name, "", "", "", "", "", "", "", std::to_string(n), ""},
                    separator);
    }
    const std::string batch = r.done && r.done->batch ? std::to_string(*r.done->batch) : "";
    out += csvLine({"summary", "", "", "", rangeStatus(r), "", "", "", "", "", "", "", "", batch},
                   separator);
    return out;
}

std::string renderRangeJson(const Options& options, const RangeRun& r) {
    Json days = Json::array();
    for (const DayLine& line : dayLines(r)) {
        Json changes = Json::array();
        for (const ItemCorrection& c : line.changes()) changes.push_back(writtenRowJson(c));
        const Json unwritten = line.result ? unwrittenJson(line.result->unwritten) : Json::array();
        // The pass after the correction is given only when it is complete; otherwise "after" is
        // null, so a program cannot take partial totals for the final ones.
        const bool ran = line.result && line.result->after.complete;
        days.push_back(
            {{"serial", line.plan.day.serial},
             {"date", dateText(line.plan.day.date)},
             {"iat", iatName(line.plan.iatMode)},
             {"iatSource", iatSourceName(line.plan.iatSource)},
             {"outcome", line.outcomeName()},
             {"run", line.result && line.result->run ? Json(*line.result->run) : Json(nullptr)},
             // How other writers were kept out: "guard-only" when only each UPDATE's check of the
             // value it read did.
             {"locking", lockingName(line.result ? line.result->locking : Locking::None)},
             {"before", passJson(line.plan.before)},
             {"writes", changes},
             {"unwritten", unwritten},
             {"unresolved", unresolvedJson(line.unresolved())},
             {"message", line.message()},
             {"after", ran ? passJson(line.result->after) : Json(nullptr)}});
    }
    Json summary = Json::object();
    // An outcome that no day had leaves no key at all, so a reader must take a missing count as 0.
    for (const auto& [name, n] : summaryCounts(r)) summary[name] = n;
    // The days left with a difference no row can take, by total and reason.
    const UnresolvedDays left = rangeUnresolved(r);
    summary["unresolved"] = left.days;
    Json leftTotals = Json::array();
    for (const UnresolvedDays::Total& t : left.totals) {
        leftTotals.push_back({{"total", kPairs[t.pair].ecfColumn},
                              {"reason", unresolvedReasonName(t.pair, t.reason)},
                              {"days", t.days}});
    }
    summary["unresolvedTotals"] = leftTotals;
    Json document{{"command", "correct"},
                  {"formatVersion", kJsonFormatVersion},
                  {"from", dateText(*options.from)},
                  {"to", dateText(*options.to)},
                  {"serials", options.serials},
                  {"dryRun", options.dryRun},
                  {"batch", r.done && r.done->batch ? Json(*r.done->batch) : Json(nullptr)},
                  {"days", days},
                  {"summary", summary},
                  {"interrupted", r.interrupted}};
    // The "error" key exists only when there is an error, whereas "interrupted" is present in each
    // document.
    if (r.error)
        document["error"] = *r.error;
    document["status"] = rangeStatus(r);
    return jsonDocument(document);
}

void renderRangeXlsx(Workbook& book, const Options& options, const RangeRun& r) {
    // The three sheets are filled together, day by day, through references taken while further
    // sheets are still being added. This needs a Workbook that does not move its earlier sheets
    // when addSheet is called again.
    Sheet& days = book.addSheet(
        "Dias", {"Impressora", "Data", "IAT", "Linhas", "Execução", "Situação", "Mensagem"});
    Sheet& rows = book.addSheet("Linhas", changeSheetHeadings({"Impressora", "Data"}));
    Sheet& left =
        book.addSheet("Ficam diferentes", unresolvedSheetHeadings({"Impressora", "Data"}));
    for (const DayLine& line : dayLines(r)) {
        const Cell serial = textCell(line.plan.day.serial);
        const Cell date = dateCell(dateText(line.plan.day.date));
        days.addRow({serial, date, textCell(iatName(line.plan.iatMode)),
                     wholeCell(static_cast<long long>(line.changes().size())),
                     line.result && line.result->run ? wholeCell(*line.result->run) : Cell{},
                     textCell(outcomeWords(line.outcomeName())), textCell(line.message())});
        for (const ItemCorrection& c : line.changes())
            rows.addRow(changeSheetRow({serial, date}, c,
                                       r.done ? "gravada" : "seria gravada (simulação)"));
        if (line.result) {
            for (const UnwrittenStore& u : line.result->unwritten)
                rows.addRow(changeSheetRow({serial, date}, u.change, storeOutcomeWords(u.outcome)));
        }
        for (const UnresolvedTotal& u : line.unresolved())
            left.addRow(unresolvedSheetRow({serial, date}, u));
    }
    NamedCells summary{{"De", dateCell(dateText(*options.from))},
                       {"Até", dateCell(dateText(*options.to))}};
    if (options.dryRun)
        summary.push_back({"Simulação", textCell("nada gravado")});
    for (const auto& [name, n] : summaryCounts(r)) {
        const std::string words = name == "reductions" ? "Reduções Z"
                                  : name == "agreeing" ? "Já conferiam"
                                                       : outcomeWords(name);
        summary.push_back({words, wholeCell(static_cast<long long>(n))});
    }
    // Inside this if the name days is the text and hides the sheet of the same name.
    if (const std::string days = reports::unresolvedDaysText(rangeUnresolved(r), !r.done);
        !days.empty())
        summary.push_back({"Ficam diferentes", textCell(days)});
    if (r.done && r.done->batch)
        summary.push_back({"Lote", wholeCell(*r.done->batch)});
    summary.push_back({"Situação", textCell(statusWords(rangeStatus(r).c_str()))});
    if (r.error)
        summary.push_back({"Erro", textCell(*r.error)});
    addSummarySheet(book, summary);
}

}  // namespace

// Both ends of the range must be set, since they are dereferenced without a test. The preview is
// taken once and serves both the correction and the report, which is what lets plans and results
// be matched by position.
int correctRange(BatchSession& session, const Options& options) {
    // Each printer in the mode the rule gives it: --iat, else its kept mode, else rounding.
    MonthScope scope{*options.from, *options.to, options.serials, iatChoices(options)};
    const MonthPreview preview = session.preview(scope);
    // Done for every planned day before the correction is considered, so it happens in a dry run
    // and after a stopped preview as well.
    for (const MonthDayPlan& plan : preview.days) keepLearnedMode(plan.before);
    std::optional<std::string> error = errorTextOf(preview.error);
    std::optional<MonthCorrectionResult> done;
    // A correction starts only from a complete preview: after an error or a stop the list of days
    // may lack some. The session is asked once more because Ctrl+C may arrive between the two
    // steps, and writing must then not begin. When it is skipped, done stays empty and the report
    // speaks of the preview.
    if (!error && !options.dryRun && !preview.stopped && !session.interrupted()) {
        done = session.correct(preview);
        error = errorTextOf(done->error);
        // Only stores found changed by others get a line; those in another state pass silently.
        // The lines go to stderr and are no part of the rendered report.
        for (const journal::Store& s : done->settled) {
            if (s.state == journal::StoreState::ChangedByOthers)
                std::cerr << changedByOthersText(s) << '\n';
        }
    }
    // The session is asked only when no correction ran. After one, done->stopped decides alone, so
    // a Ctrl+C that did not stop the correction does not mark the run as interrupted.
    const bool interrupted =
        preview.stopped || (done && done->stopped) || (!done && session.interrupted());
    const RangeRun run{preview, done ? &*done : nullptr, error, interrupted};
    const bool shown = emit(
        options, {renderRangeText, renderRangeCsv, renderRangeJson, renderRangeXlsx}, options, run);
    // The report has been handed to emit by now; from here on the first condition that holds
    // decides the exit status, errors before findings.
    if (error)
        return fail(*error);
    if (!shown)
        return kError;
    if (interrupted) {
        std::cerr << "Correção interrompida (Ctrl+C): os dias listados como não executados ficaram "
                     "como estavam; cada dia corrigido está inteiro no diário.\n";
        return kError;
    }
    // A day whose preview failed is an error of its own.
    for (const MonthDayPlan& plan : preview.days) {
        // The first such day ends the command with its message; further ones are seen only in the
        // report.
        if (!plan.error.empty())
            return fail(plan.error);
    }
    // Errors and interruptions have returned above, so zero here means that the preview finished
    // and found no reduction in the range.
    if (preview.reductions == 0) {
        std::cerr << "Nenhuma redução Z de " + displayDate(*options.from) + " a " +
                         displayDate(*options.to) + ".\n";
        return kNoReduction;
    }
    // A day whose reduction is gone was not checked: as verify without a reduction.
    if (anyDayWithoutReduction(run)) {
        for (const DayLine& line : dayLines(run)) {
            if (std::string(line.outcomeName()) == "no-reduction")
                std::cerr << line.message() << '\n';
        }
        return kNoReduction;
    }
    return rangeAgrees(run) ? kAgrees : kDiffers;
}

}  // namespace conferez::cli
