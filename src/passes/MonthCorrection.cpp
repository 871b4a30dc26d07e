#include "passes/MonthCorrection.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "passes/BatchedReport.h"
#include "passes/CorrectionJournal.h"
#include "passes/ErrorText.h"
#include "passes/QuietWindow.h"
#include "passes/VerificationPass.h"

namespace conferez {

namespace {

// The verification that a report line stands for: the same figures the verification pass finds
// for the printer and day from the same rows, with the connection it was read on. The day's
// correction proves, as after any verification, that the rows still give them.
VerificationResult verificationOf(const ReportedReduction& line, IatMode iatMode,
                                  const db::Connection& connection) {
    VerificationResult seen;
    seen.serial = line.serial;
    seen.date = line.date;
    seen.iatMode = iatMode;
    seen.host = connection.hostName();
    seen.database = connection.database();
    seen.user = connection.user();
    seen.reductionFound = line.reductionFound;
    seen.reductionsOfDay = line.reductionsOfDay;
    seen.idReducao = line.idReducao;
    // The verification pass stops on an item that its own mode cannot bring to two decimals: a
    // line that failed there stands for no verification, and the day is verified anew.
    seen.complete = !line.failedIn(iatMode);
    seen.cooInicial = line.cooInicial;
    seen.cooFinal = line.cooFinal;
    seen.pairs = line.pairs(iatMode);
    seen.otherModeAvailable = !line.failedIn(otherIatMode(iatMode));
    seen.otherMode = line.pairs(otherIatMode(iatMode));
    return seen;
}

}  // namespace

const char* monthDayOutcomeName(MonthDayOutcome outcome) {
    switch (outcome) {
        case MonthDayOutcome::Corrected:
            return "corrected";
        case MonthDayOutcome::StillDiffers:
            return "still-differs";
        case MonthDayOutcome::Changed:
            return "changed";
        case MonthDayOutcome::NoRow:
            return "no-row";
        case MonthDayOutcome::NoReduction:
            return "no-reduction";
        case MonthDayOutcome::Barred:
            return "barred";
        case MonthDayOutcome::Busy:
            return "busy";
        case MonthDayOutcome::Failed:
            return "failed";
        case MonthDayOutcome::NotRun:
            return "not-run";
    }
    return "";
}

namespace {

// One day that differs in the report: its dry run, from the report's figures for it; none when
// the day agrees after all. Where the rows no longer give the report's figures (another writer
// since the report read them), the day is verified anew and its dry run made from that.
std::optional<MonthDayPlan> previewDay(QuietWindow& day, DatabaseObjects& db, PassState& state,
                                       const VerificationResult& reported, IatSource iatSource) {
    MonthDayPlan plan{.day = {reported.serial, *reported.date}};
    plan.iatMode = reported.iatMode;
    plan.iatSource = iatSource;
    plan.before = reported;
    CorrectionOptions dryRun;
    dryRun.dryRun = true;
    dryRun.month.keepPlan = true;
    dryRun.closingVerification = false;
    try {
        CorrectionResult result;
        if (resumeVerification(day, db, state, reported)) {
            result = runCorrection(day, db, state, dryRun);
        } else {
            result.dataChanged = true;
        }
        if (result.dataChanged) {
            plan.before = runVerificationPass(day, db, state);
            // What the report said differs and the day's own verification finds agreeing needs
            // nothing.
            if (plan.before.agrees())
                return std::nullopt;
            result = runCorrection(day, db, state, dryRun);
        }
        plan.changes = result.changes;
        plan.unresolved = result.unresolved;
        plan.plan = std::move(result.plan);
        plan.bar = result.bar;
        if (result.error)
            plan.error = errorTextOf(result.error).value_or(std::string());
    } catch (...) {
        plan.before = state.verification;
        plan.error = currentErrorText();
    }
    return plan;
}

}  // namespace

MonthPreview previewMonthCorrection(WindowPort& window, DatabaseObjects& db, PassState& state,
                                    const MonthScope& scope,
                                    const MonthProgressCallback& progress) {
    MonthPreview preview{.scope = scope};
    QuietWindow day(stepInputs(window));
    const IatChoice formIat{day.inputs().iatMode, IatSource::Given};
    const auto iatOf = [&](const std::string& serial) {
        return scope.iatOf ? scope.iatOf(serial) : formIat;
    };
    std::vector<std::pair<VerificationResult, IatChoice>> differing;
    try {
        std::vector<ReductionKey> keys;
        if (scope.serials.empty()) {
            keys = listReductions(day, db, std::nullopt, scope.from, scope.to);
        } else {
            for (const std::string& serial : scope.serials) {
                for (ReductionKey& k : listReductions(day, db, serial, scope.from, scope.to))
                    keys.push_back(std::move(k));
            }
            // One printer named twice (or in two spellings the server takes as one) is one.
            std::sort(keys.begin(), keys.end(), [](const ReductionKey& a, const ReductionKey& b) {
                return std::tie(a.serial, a.date) < std::tie(b.serial, b.date);
            });
            keys.erase(std::unique(keys.begin(), keys.end(),
                                   [](const ReductionKey& a, const ReductionKey& b) {
                                       return a.serial == b.serial && a.date == b.date;
                                   }),
                       keys.end());
        }
        preview.reductions = keys.size();
        runBatchedReport(db, keys, [&](const ReportedReduction& line) {
            const IatChoice iat = iatOf(line.serial);
            if (!line.agrees(iat.mode))
                differing.push_back({verificationOf(line, iat.mode, db.connection), iat});
        });
    } catch (...) {
        preview.error = std::current_exception();
        return preview;
    }
    for (std::size_t n = 0; n < differing.size(); ++n) {
        const auto& [reported, iat] = differing[n];
        const ReductionKey key{reported.serial, *reported.date};
        if (!keepGoing(progress, n, differing.size(), key)) {
            preview.stopped = true;
            break;
        }
        day.setDay(key.serial, key.date, iat.mode);
        std::optional<MonthDayPlan> plan = previewDay(day, db, state, reported, iat.source);
        if (plan)
            preview.days.push_back(std::move(*plan));
    }
    if (preview.days.size() > preview.reductions)  // cannot be, but agreeing() subtracts
        preview.reductions = preview.days.size();
    return preview;
}

namespace {

void countUnresolved(const std::vector<UnresolvedTotal>& day, UnresolvedDays& count) {
    if (day.empty())
        return;
    ++count.days;
    for (const UnresolvedTotal& u : day) {
        auto found = std::find_if(count.totals.begin(), count.totals.end(), [&](const auto& t) {
            return t.pair == u.pair && t.reason == u.reason;
        });
        if (found == count.totals.end())
            found = count.totals.insert(count.totals.end(), {u.pair, u.reason, 0});
        ++found->days;
    }
    std::sort(count.totals.begin(), count.totals.end(), [](const auto& a, const auto& b) {
        return std::tie(a.pair, a.reason) < std::tie(b.pair, b.reason);
    });
}

}  // namespace

UnresolvedDays unresolvedDays(const MonthPreview& preview) {
    UnresolvedDays count;
    for (const MonthDayPlan& plan : preview.days) {
        if (plan.bar == CorrectionBar::None && plan.error.empty())
            countUnresolved(plan.unresolved, count);
    }
    return count;
}

UnresolvedDays unresolvedDays(const MonthCorrectionResult& result) {
    UnresolvedDays count;
    for (const MonthDayResult& day : result.days) {
        if (day.outcome == MonthDayOutcome::StillDiffers || day.outcome == MonthDayOutcome::NoRow)
            countUnresolved(day.unresolved, count);
    }
    return count;
}

bool MonthCorrectionResult::anyWithoutReduction() const {
    return std::any_of(days.begin(), days.end(), [](const MonthDayResult& d) {
        return d.outcome == MonthDayOutcome::NoReduction;
    });
}

bool MonthCorrectionResult::anyGuardedOnly() const {
    return std::any_of(days.begin(), days.end(),
                       [](const MonthDayResult& d) { return d.guardedOnly; });
}

// One day with any outcome but Corrected makes this false. With no days at all it is true, as long
// as there was no error or stop.
bool MonthCorrectionResult::allAgree() const {
    if (error || stopped)
        return false;
    return std::all_of(days.begin(), days.end(), [](const MonthDayResult& d) {
        return d.outcome == MonthDayOutcome::Corrected;
    });
}

namespace {

constexpr const char* kNoRow =
    "A correção não encontrou linha de item que se preste a isso; nada foi gravado.";
constexpr const char* kChangedSincePreview =
    "Os dados do dia mudaram desde a prévia; nada foi gravado.";
constexpr const char* kReductionGoneAfterStores =
    "Depois de gravar, a verificação do dia não encontrou mais a sua redução Z: o dia não foi "
    "conferido. Confira a redução Z no banco e clique em Filtrar.";

// A day as the preview leaves it: why it will not be corrected, or, for a day to correct, not run
// yet.
MonthDayResult dayAsPreviewed(const MonthDayPlan& plan) {
    MonthDayResult d{.day = plan.day};
    d.iatMode = plan.iatMode;
    d.iatSource = plan.iatSource;
    if (!plan.error.empty()) {
        d.outcome = MonthDayOutcome::Failed;
        d.message = plan.error;
    } else if (plan.bar == CorrectionBar::NoReduction) {
        d.outcome = MonthDayOutcome::NoReduction;
        d.message = correctionBarText(plan.before);
    } else if (plan.bar != CorrectionBar::None) {
        d.outcome = MonthDayOutcome::Barred;
        d.message = correctionBarText(plan.before);
    } else if (plan.changes.empty()) {
        d.outcome = MonthDayOutcome::NoRow;
        d.message = kNoRow;
        d.unresolved = plan.unresolved;
    }
    return d;
}

// Whether the error is the server's lock wait running out, with nothing sent: another program
// holds the day's rows, and the day can be tried again later.
bool waitedInVain(const CorrectionResult& c) {
    if (!c.error || !c.changes.empty() || !c.unwritten.empty())
        return false;
    try {
        std::rethrow_exception(c.error);
    } catch (const db::DatabaseError& e) {
        return e.code() == db::kLockWaitTimedOut;
    } catch (...) {
        return false;
    }
}

// What became of a day's journaled run.
void takeOutcome(const JournaledCorrection& journaled, const PassState& state,
                 unsigned lockWaitSeconds, MonthDayResult& d) {
    const CorrectionResult& c = journaled.correction;
    d.changes = c.changes;
    d.unwritten = c.unwritten;
    d.unresolved = c.unresolved;
    d.run = journaled.run;
    d.locking = c.locking;
    d.guardedOnly = c.guardedOnly();
    d.after = c.closing;
    // A refusal for changed data is an error too; any other error stops the step.
    const bool reductionGone = c.closing.complete && !c.closing.reductionFound;
    if (reductionGone && (!c.error || c.dataChanged)) {
        // Whatever was written, a day whose reduction is gone is no day checked.
        d.outcome = MonthDayOutcome::NoReduction;
        d.message = c.changes.empty() ? noReductionText(c.closing) : kReductionGoneAfterStores;
    } else if (c.dataChanged) {
        d.outcome = MonthDayOutcome::Changed;
        d.message = kChangedSincePreview;
    } else if (waitedInVain(c)) {
        d.outcome = MonthDayOutcome::Busy;
        d.message = "Outro programa está usando as vendas deste dia e não as liberou em " +
                    std::to_string(lockWaitSeconds) + " s; nada foi gravado neste dia.";
    } else if (c.error) {
        d.outcome = MonthDayOutcome::Failed;
        d.message = errorTextOf(c.error).value_or(std::string());
    } else if (c.bar != CorrectionBar::None) {
        d.outcome = MonthDayOutcome::Barred;
        d.message = correctionBarText(state.verification);
    } else if (c.changes.empty() && !c.dataOk) {
        d.outcome = MonthDayOutcome::NoRow;
        d.message = kNoRow;
    } else {
        d.outcome = c.closing.agrees() ? MonthDayOutcome::Corrected : MonthDayOutcome::StillDiffers;
    }
}

// A day of the step done before day `n`, of the same printer, that stored something into coupons
// of day n's COO range (the ranges overlap, as where a previous reduction of another idEcf of the
// printer starts one of them): then the step itself changed day n's rows since the preview.
const MonthDayPlan* earlierDayThatWroteIntoIt(const MonthPreview& preview,
                                              const MonthCorrectionResult& result, std::size_t n) {
    const VerificationResult& day = preview.days[n].before;
    for (std::size_t k = 0; k < n; ++k) {
        const VerificationResult& earlier = preview.days[k].before;
        if (earlier.serial == day.serial && !result.days[k].changes.empty() &&
            std::max(earlier.cooInicial, day.cooInicial) <=
                std::min(earlier.cooFinal, day.cooFinal))
            return &preview.days[k];
    }
    return nullptr;
}

// Why a day whose data changed since the preview was skipped: another program, or an earlier day
// of the step itself.
std::string changedText(const MonthPreview& preview, const MonthCorrectionResult& result,
                        std::size_t n) {
    const MonthDayPlan* earlier = earlierDayThatWroteIntoIt(preview, result, n);
    if (!earlier)
        return kChangedSincePreview;
    return "A correção de " + earlier->day.date.displayText() +
           ", neste mesmo lote, gravou em cupons do intervalo de COO deste dia, que os dois "
           "dias contam; nada foi gravado. Confira o dia de novo antes de corrigi-lo.";
}

}  // namespace

namespace {

// Day `n` of the preview taken up again: the preview's verification is the day's, and the
// correction proves under its locks that the rows are still those its dry run read, and writes
// the very stores the preview showed, or nothing. False where the day is not to be run: its rows
// no longer give the preview's figures (or its reduction is gone), or an error stopped it, which
// stops the step.
bool resumeDay(WindowPort& day, DatabaseObjects& db, PassState& state, const MonthPreview& preview,
               MonthCorrectionResult& result, std::size_t n) {
    MonthDayResult& d = result.days[n];
    try {
        if (resumeVerification(day, db, state, preview.days[n].before))
            return true;
        d.after = runVerificationPass(day, db, state);
        d.outcome =
            d.after.reductionFound ? MonthDayOutcome::Changed : MonthDayOutcome::NoReduction;
        d.message =
            d.after.reductionFound ? changedText(preview, result, n) : noReductionText(d.after);
    } catch (...) {
        d.outcome = MonthDayOutcome::Failed;
        d.message = currentErrorText();
        result.error = std::current_exception();
    }
    return false;
}

}  // namespace

MonthCorrectionResult correctMonth(WindowPort& window, DatabaseObjects& db, PassState& state,
                                   const std::filesystem::path& journalFile,
                                   const MonthPreview& preview,
                                   const MonthProgressCallback& progress,
                                   const CorrectionOptions& eachDay) {
    MonthCorrectionResult result;
    for (const MonthDayPlan& plan : preview.days) result.days.push_back(dayAsPreviewed(plan));
    const auto correctable = [](const MonthDayPlan& p) { return p.correctable(); };
    const auto total = static_cast<std::size_t>(
        std::count_if(preview.days.begin(), preview.days.end(), correctable));
    if (total == 0)
        return result;
    try {
        journal::Journal journal(journalFile);
        result.batch = journal.beginBatch();
    } catch (...) {
        // Nothing is written without a journal.
        result.error = std::current_exception();
        return result;
    }

    QuietWindow day(stepInputs(window));
    std::size_t done = 0;
    for (std::size_t n = 0; n < preview.days.size(); ++n) {
        const MonthDayPlan& plan = preview.days[n];
        MonthDayResult& d = result.days[n];
        if (!plan.correctable() || result.error || result.stopped)
            continue;  // the others stay NotRun
        if (!keepGoing(progress, done++, total, plan.day)) {
            result.stopped = true;
            continue;
        }
        day.setDay(plan.day.serial, plan.day.date, plan.iatMode);
        if (!resumeDay(day, db, state, preview, result, n))
            continue;
        CorrectionOptions shown = eachDay;
        shown.month.expectedChanges = plan.changes;
        shown.month.plan = plan.plan ? &*plan.plan : nullptr;
        JournaledCorrection journaled =
            runJournaledCorrection(day, db, state, journalFile, std::move(shown), result.batch);
        for (journal::Store& s : journaled.settled) result.settled.push_back(std::move(s));
        takeOutcome(journaled, state, db.connection.lockWaitTimeout(), d);
        if (d.outcome == MonthDayOutcome::Changed)
            d.message = changedText(preview, result, n);
        if (d.outcome == MonthDayOutcome::Failed)
            result.error = journaled.correction.error;
    }
    // A batch no day's run went into holds nothing to undo: no batch to name.
    if (std::none_of(result.days.begin(), result.days.end(),
                     [](const MonthDayResult& d) { return d.run.has_value(); }))
        result.batch.reset();
    return result;
}

}  // namespace conferez
