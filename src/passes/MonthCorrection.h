#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "journal/Journal.h"
#include "passes/CorrectionPass.h"
#include "passes/PassState.h"
#include "passes/Reductions.h"
#include "passes/StepProgress.h"
#include "passes/VerificationResult.h"
#include "passes/WindowPort.h"

namespace conferez {

// Which printers' days to correct: every Z reduction from `from` to `to`, of the serial numbers
// given (every printer for none).
struct MonthScope {
    CalendarDate from;
    CalendarDate to;
    std::vector<std::string> serials{};
    // The IAT mode of a printer's days and why (IatChoice's rule); none: the window's.
    std::function<IatChoice(const std::string& serial)> iatOf{};
};

// One day with a difference as the preview found it: the verification and the dry run's rows,
// columns and values; nothing written.
struct MonthDayPlan {
    ReductionKey day;
    IatMode iatMode = IatMode::Rounding;
    IatSource iatSource = IatSource::Given;  // why that mode
    VerificationResult before{};
    std::vector<ItemCorrection> changes{};
    // The corrected totals the changes would leave different, and why.
    std::vector<UnresolvedTotal> unresolved{};
    // What the dry run decided from its snapshot of the day, which the day's run stores once its
    // locks prove the rows unchanged.
    std::optional<CorrectionPlan> plan{};
    // Why the day must not be corrected (no reduction, or agreeing in the other IAT mode only):
    // a day whose verification finds no reduction is one of the preview's days, never one that
    // agreed.
    CorrectionBar bar = CorrectionBar::None;
    std::string error{};  // the dry run's error, when one stopped it

    // The correction would write something: the day is corrected on confirmation.
    bool correctable() const {
        return bar == CorrectionBar::None && error.empty() && !changes.empty();
    }
};

struct MonthPreview {
    MonthScope scope;
    std::size_t reductions = 0;        // Z reductions in the range
    std::vector<MonthDayPlan> days{};  // those with a difference, by serial number and day
    bool stopped = false;              // the progress callback stopped the preview
    std::exception_ptr error{};        // what stopped the preview (listing or summing the range)

    std::size_t agreeing() const { return reductions - days.size(); }
};

// Reads every Z reduction of the range (the month report's statements), then runs the
// verification and the correction's dry run of each day that differs under its printer's mode.
// Connects from the window's settings; the window is shown nothing and asked nothing (the days'
// own messages are in the plans). Raises nothing: the error is in the result.
MonthPreview previewMonthCorrection(WindowPort& window, DatabaseObjects& db, PassState& state,
                                    const MonthScope& scope,
                                    const MonthProgressCallback& progress = {});

enum class MonthDayOutcome {
    Corrected,     // written, and the day agrees
    StillDiffers,  // written, and some total still differs
    Changed,       // the day's data changed since the preview: skipped, nothing written
    NoRow,         // the correction finds no row to write: skipped
    NoReduction,   // the day's verification finds no Z reduction: nothing checked, never agreeing
    Barred,        // agreeing only in the other IAT mode: skipped
    // Another program held the day's rows or tables longer than the connection's lock wait:
    // skipped, nothing written, and the step goes on with the next day.
    Busy,
    Failed,  // an error stopped the day (and the step)
    NotRun,  // stopped before the day
};

const char* monthDayOutcomeName(MonthDayOutcome outcome);  // "corrected", ...: for programs

struct MonthDayResult {
    ReductionKey day;
    IatMode iatMode = IatMode::Rounding;
    IatSource iatSource = IatSource::Given;
    MonthDayOutcome outcome = MonthDayOutcome::NotRun;
    std::vector<ItemCorrection> changes{};    // confirmed by the server
    std::vector<UnwrittenStore> unwritten{};  // sent and not confirmed
    // The corrected totals left different (by a day run, or by the preview of a day with no row
    // to write), and why.
    std::vector<UnresolvedTotal> unresolved{};
    std::optional<std::int64_t> run{};  // its journal run, when it stored
    // How its run kept other writers out; GuardOnly with stores sent: only each UPDATE's own
    // check did (guardedOnly), which the operator is told, as for one day.
    Locking locking = Locking::None;
    bool guardedOnly = false;
    VerificationResult after{};  // its closing verification, when it ran
    std::string message{};       // why it was skipped or failed
};

struct MonthCorrectionResult {
    std::optional<std::int64_t> batch;  // shared by the days' runs; none when no day ran
    std::vector<MonthDayResult> days;   // the preview's days, in its order
    std::vector<journal::Store> settled;
    bool stopped = false;
    std::exception_ptr error;  // what stopped the step

    // Every day of the range agrees now.
    bool allAgree() const;
    // Some day's verification found no Z reduction, before or after its run.
    bool anyWithoutReduction() const;
    // Some day's stores were kept apart from other writers by each UPDATE's check alone.
    bool anyGuardedOnly() const;
};

// The days of a step over many days with a corrected total that no row can take: how many, and
// how many for each total and reason (a day once under each of its totals).
struct UnresolvedDays {
    struct Total {
        PairIndex pair;
        UnresolvedReason reason;
        std::size_t days = 0;
    };
    std::size_t days = 0;
    std::vector<Total> totals;  // in the order of the pairs, then of the reasons
};
// Of a preview: the days it would correct, or has no row for, that would stay different.
UnresolvedDays unresolvedDays(const MonthPreview& preview);
// Of a correction: the days corrected, or skipped for no row, that stayed different.
UnresolvedDays unresolvedDays(const MonthCorrectionResult& result);

// Corrects the days of a preview in turn, each as one day's locked check-and-write with its own
// journal run, every run under one new batch number. Each day's correction starts from the
// preview's verification of the day (the operator saw it) and proves, as after any verification,
// that the rows still give those figures before it writes the very stores the preview showed: a
// day whose data changed since the preview is skipped; so is a day whose dry run found no row. An
// error stops the step at that day; the days before stay whole; a day whose rows another program
// holds locked beyond the lock wait is skipped, with nothing written. Raises nothing: the error is
// in the result. eachDay: what every day's run starts from (its hooks, for tests and benchmarks);
// the changes each day may write are always its preview's.
MonthCorrectionResult correctMonth(WindowPort& window, DatabaseObjects& db, PassState& state,
                                   const std::filesystem::path& journalFile,
                                   const MonthPreview& preview,
                                   const MonthProgressCallback& progress = {},
                                   const CorrectionOptions& eachDay = {});

}  // namespace conferez
