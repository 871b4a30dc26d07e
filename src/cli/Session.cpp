/*
 * Joins the command line to the passes: the options become the window's inputs and the
 * connection's settings, and each call runs a pass on the session's one window, database and
 * state. What one pass leaves in that state is there for the next, so correct relies on an earlier
 * verify.
 */
#include "cli/Session.h"

namespace conferez::cli {

FormInputs connectionInputs(const Options& options, std::string password) {
    return {.connection = {.hostName = options.host,
                           .user = options.user,
                           .password = std::move(password),
                           .database = options.database},
            .serial = {},
            .date = {},
            .iatMode = options.iatMode};
}

void applyConnectionOptions(const Options& options, db::Connection& connection) {
    connection.setPort(options.port);
    connection.setSocket(options.socket);
    connection.setConnectTimeout(options.connectTimeout);
    connection.setReadTimeout(options.readTimeout);
    // Writes have the read time-out as their limit too.
    connection.setWriteTimeout(options.readTimeout);
}

namespace {

FormInputs sessionInputs(const Options& options, std::string password) {
    FormInputs inputs = connectionInputs(options, std::move(password));
    inputs.serial = options.serial.value_or("");
    inputs.date = options.date;
    inputs.missingCoupons = options.missingCoupons;
    return inputs;
}

}  // namespace

Session::Session(const Options& options, std::string password)
    : window_(sessionInputs(options, std::move(password))) {
    // Done before a pass can run, so that the first connection already has the port, socket and
    // time-outs.
    applyConnectionOptions(options, controller_.database().connection);
}

JournaledCorrection Session::correct(bool dryRun) {
    CorrectionOptions options;
    options.dryRun = dryRun;
    // The closing verification is for a day that was written to.
    options.closingVerification = !dryRun;
    return runJournaledCorrection(window_, controller_.database(), controller_.state(),
                                  controller_.journalFile(), options);
}

UndoResult Session::undo(std::int64_t run, bool dryRun) {
    UndoOptions options;
    options.dryRun = dryRun;
    // Gives the window the journaled run's printer, day and mode in place of the command line's,
    // which names only a run.
    options.presentRun = [this](const journal::Run& r) {
        window_.setSubject(r.header.serial, journaledDay(r));
        window_.setIatMode(journalIatMode(r.header.iat));
    };
    return runUndo(window_, controller_.database(), controller_.state(), controller_.journalFile(),
                   run, options);
}

// The options must have both ends of the range: they are dereferenced unchecked.
std::vector<ReductionKey> Session::reductions(const Options& options) {
    return listReductions(window_, controller_.database(), options.serial, *options.from,
                          *options.to);
}

}  // namespace conferez::cli
