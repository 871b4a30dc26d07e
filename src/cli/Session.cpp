#include "cli/Session.h"

#include <cstdio>

namespace conferez::cli {

Session::Session(const Options& options, std::string password)
    : window_({.connection = {.hostName = options.host,
                              .user = options.user,
                              .password = std::move(password),
                              .database = options.database},
               .serial = options.serial.value_or(""),
               .date = options.date.value_or(CalendarDate{}),
               .iatIndex = options.iatIndex,
               .missingCoupons = options.missingCoupons}) {
    // Not settings of the window: the passes keep them across their reconnections.
    db_.connection.setPort(options.port);
    db_.connection.setSocket(options.socket);
    db_.connection.setConnectTimeout(options.connectTimeout);
    db_.connection.setReadTimeout(options.readTimeout);
    db_.connection.setWriteTimeout(options.readTimeout);
}

JournaledCorrection Session::correct(bool dryRun) {
    CorrectionOptions options;
    options.dryRun = dryRun;
    return runJournaledCorrection(window_, db_, state_, defaultJournalFile(), options);
}

UndoResult Session::undo(std::int64_t run, bool dryRun) {
    UndoOptions options;
    options.dryRun = dryRun;
    options.presentRun = [this](const journal::Run& r) {
        CalendarDate date;
        std::sscanf(r.header.date.c_str(), "%d-%d-%d", &date.year, &date.month, &date.day);
        window_.setSubject(r.header.serial, date);
        window_.setIatIndex(iatIndexOf(r.header.iat));
    };
    return runUndo(window_, db_, state_, defaultJournalFile(), run, options);
}

std::vector<ReductionKey> Session::reductions(const Options& options) {
    return listReductions(window_, db_, options.serial, *options.from, *options.to);
}

}  // namespace conferez::cli
