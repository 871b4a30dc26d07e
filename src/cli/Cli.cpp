#include "cli/Cli.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>

#include "cli/ConsoleWindow.h"
#include "passes/CorrectionPass.h"
#include "passes/ErrorText.h"
#include "cli/Options.h"
#include "passes/PassState.h"
#include "cli/Password.h"
#include "database/Query.h"
#include "cli/Render.h"
#include "passes/VerificationPass.h"

namespace conferez::cli {

namespace {

constexpr int kAgrees = 0;
constexpr int kDiffers = 1;
constexpr int kError = 2;

// Every printer and day with a Z reduction in the range; the dates are bound like the pass's own
// date, as eight digits.
constexpr const char* kReductionsOfAllPrinters =
    "SELECT DISTINCT numFabricacao, DATE_FORMAT(dtMovimento, '%Y-%m-%d') AS dia FROM reducoes"
    " WHERE numFabricacao IS NOT NULL AND dtMovimento BETWEEN :dataInicial AND :dataFinal"
    " ORDER BY numFabricacao, dia";
constexpr const char* kReductionsOfOnePrinter =
    "SELECT DISTINCT numFabricacao, DATE_FORMAT(dtMovimento, '%Y-%m-%d') AS dia FROM reducoes"
    " WHERE numFabricacao = :numFabricacao AND dtMovimento BETWEEN :dataInicial AND :dataFinal"
    " ORDER BY numFabricacao, dia";

// The message the window's error box shows for what stopped a pass.
std::string currentErrorText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return errorText(e.what());
    } catch (...) {
        return errorText("Unknown error");
    }
}

std::string eightDigits(const CalendarDate& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", date.year, date.month, date.day);
    return text;
}

// The form's objects and state, the console in place of the window.
class Session {
  public:
    Session(const Options& options, std::string password)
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
    }

    // One verification pass and what it showed; raises what the pass raises.
    PassView verify() {
        runVerificationPass(window_, db_, state_);
        return finished();
    }

    // The correction pass on what the last verification left, with its closing verification.
    CorrectionRun correct(bool dryRun) {
        CorrectionRun run;
        const std::size_t passesBefore = window_.passes().size();
        CorrectionOptions options;
        options.dryRun = dryRun;
        options.onCorrection = [&run](const ItemCorrection& c) { run.changes.push_back(c); };
        try {
            runCorrectionPass(window_, db_, state_, options);
        } catch (...) {
            run.error = currentErrorText();
        }
        window_.endPass();
        if (window_.passes().size() > passesBefore && window_.lastPass().completed)
            run.after = finished();
        run.messages = window_.otherMessages();
        return run;
    }

    // The (serial number, date) of every Z reduction in the range, read before any pass, as
    // every pass closes the connection and with it all its results.
    std::vector<std::pair<std::string, CalendarDate>> reductions(const Options& options) {
        db::Connection& connection = db_.ZConnection1;
        connection.close();
        connection.setHostName(window_.text(Control::edtHostNameDestino));
        connection.setUser(window_.text(Control::edtUsuarioDestino));
        connection.setPassword(window_.text(Control::edtSenhaDestino));
        connection.setDatabase(window_.text(Control::edtDBDestino));
        connection.setCatalog(window_.text(Control::edtDBDestino));
        connection.open();

        db::Query query(connection, "ZQueryReducoes");
        if (options.hasSerial) {
            query.setSQL(kReductionsOfOnePrinter);
            query.setParam("numFabricacao", Variant(options.serial));
        } else {
            query.setSQL(kReductionsOfAllPrinters);
        }
        query.setParam("dataInicial", Variant(eightDigits(*options.from)));
        query.setParam("dataFinal", Variant(eightDigits(*options.to)));
        query.open();
        std::vector<std::pair<std::string, CalendarDate>> found;
        for (; !query.eof(); query.next()) {
            const std::string day = query.asString("dia");
            if (const auto date = parseDate(day))
                found.emplace_back(query.asString("numFabricacao"), *date);
        }
        return found;
    }

    void setSubject(const std::string& serial, CalendarDate date) {
        window_.setSubject(serial, date);
    }

  private:
    PassView finished() {
        window_.endPass();
        PassView view = window_.lastPass();
        view.reductionFound = db_.ZQuery2.isOpen() && db_.ZQuery2.recordCount() > 0;
        return view;
    }

    ConsoleWindow window_;
    DatabaseObjects db_;
    PassState state_;
};

int fail(const std::string& message) {
    std::cerr << message << '\n';
    return kError;
}

int verifyCommand(Session& session, const Options& options) {
    PassView view;
    try {
        view = session.verify();
    } catch (...) {
        return fail(currentErrorText());
    }
    std::cout << renderVerify(options, view) << std::flush;
    return view.agrees() ? kAgrees : kDiffers;
}

int correctCommand(Session& session, const Options& options) {
    PassView before;
    try {
        before = session.verify();
    } catch (...) {
        // As "Filtrar" failing: the operator would not go on to "Corrigir".
        return fail(currentErrorText());
    }
    // The walk's changes and the closing verification are shown even when an error stopped the
    // pass: rows stored before the error stay stored.
    CorrectionRun corrected = session.correct(options.dryRun);
    corrected.before = std::move(before);
    std::cout << renderCorrect(options, corrected) << std::flush;
    if (corrected.error)
        return fail(*corrected.error);
    return corrected.after && corrected.after->agrees() ? kAgrees : kDiffers;
}

int reportCommand(Session& session, const Options& options) {
    std::vector<std::pair<std::string, CalendarDate>> reductions;
    try {
        reductions = session.reductions(options);
    } catch (...) {
        return fail(currentErrorText());
    }
    const bool showProgress = isatty(STDERR_FILENO);
    std::vector<ReportLine> lines;
    std::optional<std::string> error;
    for (std::size_t k = 0; k < reductions.size(); ++k) {
        const auto& [serial, date] = reductions[k];
        if (showProgress) {
            std::cerr << "\r\033[K[" << k + 1 << "/" << reductions.size() << "] " << serial << " "
                      << dateText(date) << std::flush;
        }
        session.setSubject(serial, date);
        PassView view;
        try {
            view = session.verify();
        } catch (...) {
            error = currentErrorText();
            break;
        }
        ReportLine line{serial, dateText(date), {}, view.agrees()};
        for (std::size_t p = 0; p < view.pairs.size(); ++p)
            line.differences[p] = view.pairs[p].difference;
        lines.push_back(std::move(line));
    }
    if (showProgress)
        std::cerr << "\r\033[K" << std::flush;
    std::cout << renderReport(options, lines, error) << std::flush;
    if (error)
        return fail(*error);
    const bool agrees =
        std::all_of(lines.begin(), lines.end(), [](const ReportLine& l) { return l.agrees; });
    return agrees ? kAgrees : kDiffers;
}

}  // namespace

int run(const std::vector<std::string>& args) {
    Options options;
    try {
        options = parseOptions(args);
    } catch (const UsageError& e) {
        std::cerr << kProgram << ": " << e.what() << '\n'
                  << "Run '" << kProgram << " --help' for usage.\n";
        return kError;
    }
    if (options.help) {
        std::cout << helpText(options.command);
        return kAgrees;
    }

    std::string password;
    try {
        password = connectionPassword(options.user, options.host);
    } catch (...) {
        return fail(currentErrorText());
    }
    Session session(options, std::move(password));
    switch (options.command) {
        case Command::Verify:
            return verifyCommand(session, options);
        case Command::Correct:
            return correctCommand(session, options);
        case Command::Report:
            return reportCommand(session, options);
        case Command::None:
            break;
    }
    return kError;
}

}  // namespace conferez::cli
