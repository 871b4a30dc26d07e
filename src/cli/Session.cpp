#include "cli/Session.h"

namespace conferez::cli {

std::string ConsoleWindow::text(Control c) {
    switch (c) {
        case Control::edtHostNameDestino:
            return inputs_.hostName;
        case Control::edtUsuarioDestino:
            return inputs_.user;
        case Control::edtSenhaDestino:
            return inputs_.password;
        case Control::edtDBDestino:
            return inputs_.database;
        case Control::edtNumero:
            return inputs_.serial;
        default:
            return texts_[c];
    }
}

Session::Session(const Options& options, std::string password)
    : window_({.hostName = options.host,
               .user = options.user,
               .password = std::move(password),
               .database = options.database,
               .serial = options.serial,
               .date = options.date.value_or(CalendarDate{}),
               .iatIndex = options.iatIndex,
               .missingCoupons = options.missingCoupons}) {
    // Not settings of the window: the passes keep them across their reconnections.
    db_.ZConnection1.setPort(options.port);
    db_.ZConnection1.setSocket(options.socket);
    db_.ZConnection1.setConnectTimeout(options.connectTimeout);
    db_.ZConnection1.setReadTimeout(options.readTimeout);
    db_.ZConnection1.setWriteTimeout(options.readTimeout);
}

CorrectionResult Session::correct(bool dryRun) {
    CorrectionOptions options;
    options.dryRun = dryRun;
    return runCorrection(window_, db_, state_, options);
}

std::vector<ReductionKey> Session::reductions(const Options& options) {
    std::optional<std::string> serial;
    if (options.hasSerial)
        serial = options.serial;
    return listReductions(window_, db_, serial, *options.from, *options.to);
}

}  // namespace conferez::cli
