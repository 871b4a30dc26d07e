/*
 * Runs previews, corrections and undos of many days over one window, one set of database objects
 * and one pass state. The constructor takes over SIGINT and the destructor gives it back; in
 * between, Ctrl+C only sets a flag, which the progress callback turns into false to ask the
 * running step to stop.
 */
#include "cli/BatchSession.h"

#include <atomic>
#include <csignal>

namespace conferez::cli {

namespace {

std::atomic<bool> batchInterrupted{false};

extern "C" void onBatchInterrupt(int) {
    batchInterrupted = true;
}

}  // namespace

BatchSession::BatchSession(const Options& options, std::string password)
    : window_(connectionInputs(options, std::move(password))) {
    applyConnectionOptions(options, db_.connection);
    // Cleared before the handler is installed, so an interrupt from an earlier session does not
    // stop this one.
    batchInterrupted = false;
    previousHandler_ = std::signal(SIGINT, onBatchInterrupt);
}

BatchSession::~BatchSession() {
    std::signal(SIGINT, previousHandler_ == SIG_ERR ? SIG_DFL : previousHandler_);
}

bool BatchSession::interrupted() const {
    return batchInterrupted;
}

MonthProgressCallback BatchSession::progress() const {
    return [](const MonthProgress&) { return !batchInterrupted; };
}

MonthPreview BatchSession::preview(const MonthScope& scope) {
    return previewMonthCorrection(window_, db_, state_, scope, progress());
}

MonthCorrectionResult BatchSession::correct(const MonthPreview& preview) {
    return correctMonth(window_, db_, state_, defaultJournalFile(), preview, progress());
}

BatchUndoResult BatchSession::undo(std::int64_t batch, bool dryRun) {
    return runBatchUndo(window_, db_, state_, defaultJournalFile(), batch, dryRun, progress());
}

}  // namespace conferez::cli
