#include "cli/Session.h"

namespace conferez::cli {

Session::Session(const Options& options, std::string password)
    : window_({.connection = {.hostName = options.host,
                              .user = options.user,
                              .password = std::move(password),
                              .database = options.database},
               .serial = options.serial.value_or(""),
               .date = options.date.value_or(CalendarDate{}),
               .iatMode = options.iatMode,
               .missingCoupons = options.missingCoupons}) {
    // Not settings of the window: the passes keep them across their reconnections.
    db::Connection& connection = controller_.database().connection;
    connection.setPort(options.port);
    connection.setSocket(options.socket);
    connection.setConnectTimeout(options.connectTimeout);
    connection.setReadTimeout(options.readTimeout);
    connection.setWriteTimeout(options.readTimeout);
}

JournaledCorrection Session::correct(bool dryRun) {
    CorrectionOptions options;
    options.dryRun = dryRun;
    return runJournaledCorrection(window_, controller_.database(), controller_.state(),
                                  controller_.journalFile(), options);
}

UndoResult Session::undo(std::int64_t run, bool dryRun) {
    UndoOptions options;
    options.dryRun = dryRun;
    options.presentRun = [this](const journal::Run& r) {
        window_.setSubject(r.header.serial,
                           CalendarDate::fromIsoText(r.header.date).value_or(CalendarDate{}));
        window_.setIatMode(journalIatMode(r.header.iat));
    };
    return runUndo(window_, controller_.database(), controller_.state(), controller_.journalFile(),
                   run, options);
}

std::vector<ReductionKey> Session::reductions(const Options& options) {
    return listReductions(window_, controller_.database(), options.serial, *options.from,
                          *options.to);
}

}  // namespace conferez::cli
