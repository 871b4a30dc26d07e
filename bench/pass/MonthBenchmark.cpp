// The operator's month, against what it replaces. The database must hold a chain's month
// (`pass_bench_data chain`).
//
//   month_benchmark view --socket PATH --database NAME --month AAAA-MM
//       Opens the month view as the window does (the controller's read of every printer's days)
//       and prints its number of printers; scripts/bench-month.sh times the process against
//       `conferez-cli report` of the same month.
//   month_benchmark correct --socket PATH --database NAME --serial SERIAL --month AAAA-MM
//                           [--rounds R]
//       Makes every day of the printer's month differ (its discounts total up by 1,00, the net
//       sale kept through gt), then, alternating in each round: "Corrigir o mês" of the printer
//       (the preview, then each day its own locked, journaled run, one batch) and the same days
//       corrected one by one as the window does (verify, then the journaled correction). The
//       rows are put back (untimed) after each; both must leave every day agreeing. Prints the
//       medians of the whole month and of the sum of its days, of the longest time any one day
//       held its locks in each, and of the month's preview alone.
//
// The password is CONFEREZ_PASSWORD, empty when unset.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/Query.h"
#include "form/Controller.h"
#include "passes/CorrectionJournal.h"
#include "passes/MonthCorrection.h"
#include "passes/QuietWindow.h"
#include "passes/VerificationPass.h"

namespace {

using namespace conferez;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Settings {
    std::string command, socket, database, serial;
    int year = 0, month = 0;
    int rounds = 5;
};

Settings parse(int argc, char* argv[]) {
    Settings s;
    if (argc > 1)
        s.command = argv[1];
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--socket")
            s.socket = value;
        else if (option == "--database")
            s.database = value;
        else if (option == "--serial")
            s.serial = value;
        else if (option == "--month" && std::sscanf(value.c_str(), "%d-%d", &s.year, &s.month) == 2)
            continue;
        else if (option == "--rounds")
            s.rounds = std::max(1, std::atoi(value.c_str()));
        else
            throw std::runtime_error("unknown option " + option);
    }
    const bool view = s.command == "view", correct = s.command == "correct";
    if ((!view && !correct) || s.socket.empty() || s.database.empty() || s.month < 1 ||
        s.month > 12 || (correct && s.serial.empty()) || argc % 2 != 0) {
        throw std::runtime_error(
            "usage: month_benchmark view --socket PATH --database NAME --month AAAA-MM\n"
            "       month_benchmark correct --socket PATH --database NAME --serial SERIAL "
            "--month AAAA-MM [--rounds R]");
    }
    return s;
}

const char* password() {
    const char* env = std::getenv("CONFEREZ_PASSWORD");
    return env ? env : "";
}

FormInputs formInputs(const Settings& s) {
    FormInputs in;
    in.connection.password = password();
    in.connection.database = s.database;
    in.serial = s.serial;
    return in;
}

// A front end that shows nothing and asks nothing, for the controller's month view.
class QuietFrontEnd : public QuietPort<form::FrontEnd> {
  public:
    using QuietPort::QuietPort;
    void showDetails(const reports::DetailsTable&) override {}
    form::UndoAnswer confirmUndo(const form::UndoQuestion&) override {
        return form::UndoAnswer::Cancel;
    }
    void setIatMode(IatMode) override {}
    void enableButtons(bool, bool) override {}
    void showWaitCursor(bool) override {}
    void showError(const std::string& text) override { throw std::runtime_error(text); }
};

void view(const Settings& s) {
    QuietFrontEnd front(formInputs(s));
    form::Controller controller(front);
    controller.database().connection.setSocket(s.socket);
    const form::MonthView month = controller.readMonth(s.year, s.month);
    std::printf("%zu\n", month.rows.size());
}

void exec(db::Connection& connection, const std::string& sql) {
    db::Query q(connection, "ZBench");
    q.setSQL(sql);
    q.execSQL();
}

// The longest hold of the runs made with the options `holds` gives: from asking for the locks to
// the first store's settled outcome, which follows the COMMIT.
struct Holds {
    Clock::time_point asked{};
    bool settled = true;
    double longest = 0;

    CorrectionOptions options() {
        CorrectionOptions o;
        o.beforeLocked = [this] {
            asked = Clock::now();
            settled = false;
        };
        o.onOutcome = [this](std::size_t, StoreOutcome outcome, const std::string& error) {
            if (outcome != StoreOutcome::Written)
                throw std::runtime_error("the correction did not write: " + error);
            if (!settled)
                longest = std::max(longest, seconds(Clock::now() - asked));
            settled = true;
        };
        return o;
    }
};

struct Round {
    double whole = 0;
    double longestHold = 0;
    std::size_t days = 0;      // corrected
    std::size_t agreeing = 0;  // of those, agreeing afterwards
    double preview = 0;        // of the whole, the month's preview
    // Of those, agreeing afterwards in the four totals a correction writes (the gross sale is
    // never corrected).
    std::size_t correctedAgree = 0;
};

bool correctedTotalsAgree(const VerificationResult& after) {
    for (int k = kCancellations; k < kPairCount; ++k) {
        if (!after.pairs[k].difference.isZero())
            return false;
    }
    return after.complete;
}

Round wholeMonth(const Settings& s, const std::filesystem::path& journal) {
    QuietWindow window(formInputs(s));
    DatabaseObjects db;
    db.connection.setSocket(s.socket);
    PassState state;
    const MonthScope scope{.from = {s.year, s.month, 1},
                           .to = {s.year, s.month, CalendarDate::daysInMonth(s.year, s.month)},
                           .serials = {s.serial}};
    Holds holds;
    const auto start = Clock::now();
    const MonthPreview preview = previewMonthCorrection(window, db, state, scope);
    if (preview.error)
        std::rethrow_exception(preview.error);
    const double previewed = seconds(Clock::now() - start);
    const MonthCorrectionResult result =
        correctMonth(window, db, state, journal, preview, {}, holds.options());
    const double whole = seconds(Clock::now() - start);
    if (result.error)
        std::rethrow_exception(result.error);
    Round round{whole, holds.longest, 0, 0, previewed, 0};
    for (const MonthDayResult& day : result.days) {
        round.days += day.run ? 1 : 0;
        round.agreeing += day.outcome == MonthDayOutcome::Corrected ? 1 : 0;
        round.correctedAgree += day.run && correctedTotalsAgree(day.after) ? 1 : 0;
    }
    return round;
}

Round dayByDay(const Settings& s, const std::filesystem::path& journal) {
    QuietWindow window(formInputs(s));
    DatabaseObjects db;
    db.connection.setSocket(s.socket);
    PassState state;
    Holds holds;
    Round round;
    for (int day = 1; day <= CalendarDate::daysInMonth(s.year, s.month); ++day) {
        window.setDay(s.serial, {s.year, s.month, day}, IatMode::Rounding);
        const auto start = Clock::now();
        runVerificationPass(window, db, state);
        const JournaledCorrection j =
            runJournaledCorrection(window, db, state, journal, holds.options());
        round.whole += seconds(Clock::now() - start);
        if (j.correction.error)
            std::rethrow_exception(j.correction.error);
        round.days += j.run ? 1 : 0;
        round.agreeing += j.run && j.correction.closing.agrees() ? 1 : 0;
        round.correctedAgree += j.run && correctedTotalsAgree(j.correction.closing) ? 1 : 0;
    }
    round.longestHold = holds.longest;
    return round;
}

void correct(const Settings& s) {
    db::Connection admin;
    admin.setSocket(s.socket);
    admin.setDatabase(s.database);
    admin.setPassword(password());
    admin.open();
    const std::string serial = "'" + s.serial + "'";  // the generator's serials are plain
    char month[16];
    std::snprintf(month, sizeof month, "%04d-%02d", s.year, s.month);
    const std::string inMonth =
        " r.numFabricacao = " + serial + " AND r.dtMovimento LIKE '" + month + "-%'";
    exec(admin,
         "UPDATE totalizadores t INNER JOIN reducoes r ON r.idReducao = t.idReducao SET t.valor ="
         " t.valor + 1 WHERE t.codTotalizador = 'DT' AND" +
             inMonth);
    exec(admin, "UPDATE reducoes r SET r.gt = r.gt + 1 WHERE" + inMonth);
    // The printer's rows as they were, to put back after each round.
    exec(admin, "DROP TABLE IF EXISTS bench_itens");
    exec(admin,
         "CREATE TABLE bench_itens ENGINE=InnoDB AS SELECT i.idItem, i.valUn, i.valDesconto,"
         " i.valAcrecimo FROM itens i INNER JOIN movimentacao m ON m.idMovimentacao ="
         " i.idMovimentacao WHERE m.numFabricacao = " +
             serial);
    exec(admin, "ALTER TABLE bench_itens ADD PRIMARY KEY (idItem)");
    const auto putBack = [&] {
        exec(admin,
             "UPDATE itens i INNER JOIN bench_itens b ON b.idItem = i.idItem SET i.valUn ="
             " b.valUn, i.valDesconto = b.valDesconto, i.valAcrecimo = b.valAcrecimo");
    };
    const std::filesystem::path journal =
        std::filesystem::temp_directory_path() / ("month_benchmark-" + std::to_string(::getpid()));

    std::vector<double> months, sums, monthHolds, dayHolds, previews;
    std::size_t days = 0, agreeing = 0, correctedAgree = 0;
    for (int round = 0; round < s.rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            std::filesystem::remove(journal);
            const bool month = (round + k) % 2 == 0;
            const Round r = month ? wholeMonth(s, journal) : dayByDay(s, journal);
            (month ? months : sums).push_back(r.whole);
            (month ? monthHolds : dayHolds).push_back(r.longestHold);
            // Both ways must write the same days with the same outcome, or they are not doing
            // the same work.
            if (round + k > 0 &&
                (r.days != days || r.agreeing != agreeing || r.correctedAgree != correctedAgree))
                throw std::runtime_error(
                    "the month and its days one by one corrected different days");
            if (month)
                previews.push_back(r.preview);
            days = r.days;
            agreeing = r.agreeing;
            correctedAgree = r.correctedAgree;
            putBack();
        }
    }
    std::filesystem::remove(journal);
    exec(admin, "DROP TABLE bench_itens");
    std::printf("%zu %zu %.4f %.4f %.4f %.4f %.4f %zu\n", days, agreeing, median(months),
                median(sums), median(monthHolds), median(dayHolds), median(previews),
                correctedAgree);
}

}  // namespace

int main(int argc, char* argv[]) {
    try {
        const Settings s = parse(argc, argv);
        if (s.command == "view")
            view(s);
        else
            correct(s);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "month_benchmark: %s\n", e.what());
        return 1;
    }
}
