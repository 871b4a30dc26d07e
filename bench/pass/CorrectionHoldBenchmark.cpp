// How long a correction holds its locks, against the server's own locked scan of the same rows,
// and how long a till that records a coupon of another day waits for it. The database must hold
// the data of `pass_bench_data correction` on InnoDB: this program sets the reduction's totals so
// that only the discounts differ (one store, into the day's last row), then, for every round:
//   - the locked count: `SELECT COUNT(*) ... FOR UPDATE` of the day's rows, on the correction's
//     join and conditions, in a SERIALIZABLE transaction as the correction's, on a second
//     connection, from START TRANSACTION to the end of the count;
//   - the correction: its whole run to COMMIT, and the hold, from the moment it asks for its
//     locks to its COMMIT;
//   - the till: a third connection that, as soon as the server shows the correction running its
//     locking read, inserts a coupon (a movement and its item) of the next day, and the time that
//     took;
//   - how the correction proved the rows unchanged: the rounds in which its locks alone did,
//     with the server watching the snapshot, rather than the digest under the locks.
// The corrected row and the till's coupon are put back (untimed) after each round. Prints the
// medians.
//
//   correction_hold_benchmark --socket PATH --database NAME --serial SERIAL [--rounds R]
// The password is CONFEREZ_PASSWORD, empty when unset.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "database/LockedStep.h"
#include "database/Query.h"
#include "passes/CorrectionPass.h"
#include "passes/MovementFilter.h"
#include "passes/PassState.h"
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
    std::string socket, database, serial;
    int rounds = 5;
};

Settings parse(int argc, char* argv[]) {
    Settings s;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--socket")
            s.socket = value;
        else if (option == "--database")
            s.database = value;
        else if (option == "--serial")
            s.serial = value;
        else if (option == "--rounds")
            s.rounds = std::max(1, std::atoi(value.c_str()));
        else
            throw std::runtime_error("unknown option " + option);
    }
    if (s.socket.empty() || s.database.empty() || s.serial.empty() || argc % 2 == 0) {
        throw std::runtime_error(
            "usage: correction_hold_benchmark --socket PATH --database NAME --serial SERIAL "
            "[--rounds R]");
    }
    return s;
}

void exec(db::Connection& connection, const std::string& sql) {
    db::Query q(connection, "ZBench");
    q.setSQL(sql);
    q.execSQL();
}

std::string scalar(db::Connection& connection, const std::string& sql) {
    db::Query q(connection, "ZBench");
    q.setSQL(sql);
    q.open();
    return q.asString(0);
}

void connect(db::Connection& connection, const Settings& s, const char* password) {
    connection.setSocket(s.socket);
    connection.setDatabase(s.database);
    connection.setPassword(password);
    connection.open();
}

// An amount as an SQL literal: its text has a decimal comma.
std::string literal(Currency amount) {
    std::string text = amount.text();
    std::replace(text.begin(), text.end(), ',', '.');
    return text;
}

// Only the discounts differ, by 1,00; the net sale is made to agree through gt.
void onlyDiscountsDiffer(db::Connection& connection, const PassState& state) {
    const Currency discounts = state.TotalDesconto() + Currency::fromCount(Currency::kScale);
    exec(connection, "UPDATE totalizadores SET valor = " + literal(discounts) +
                         " WHERE idReducao = 2 AND codTotalizador = 'DT'");
    const Currency gt = toCurrency(Variant(scalar(
                            connection, "SELECT gtInicial FROM reducoes WHERE idReducao = 2"))) +
                        state.TotalLiquido() + discounts;
    exec(connection, "UPDATE reducoes SET gt = " + literal(gt) + " WHERE idReducao = 2");
}

std::string withValues(std::string sql, const Settings& s, const PassState& state) {
    const auto put = [&](const std::string& name, const std::string& value) {
        sql.replace(sql.find(name), name.size(), value);
    };
    put(":numFabricacao", "'" + s.serial + "'");
    put(":cooInicial", std::to_string(state.cooInicial()));
    put(":cooFinal", std::to_string(state.cooFinal()));
    return sql;
}

// A window on the generator's printer and day.
QuietWindow generatorsDay(const Settings& s, const std::string& password) {
    return QuietWindow({.connection = {.password = password, .database = s.database},
                        .serial = s.serial,
                        .date = CalendarDate{2017, 1, 13}});
}

void run(const Settings& s) {
    const char* env = std::getenv("CONFEREZ_PASSWORD");
    const char* password = env ? env : "";
    QuietWindow window = generatorsDay(s, password);
    DatabaseObjects db;
    db.connection.setSocket(s.socket);
    PassState state;
    runVerificationPass(window, db, state);
    onlyDiscountsDiffer(db.connection, state);
    runVerificationPass(window, db, state);
    const std::string lastItem = scalar(db.connection, "SELECT MAX(idItem) FROM itens");

    db::Connection counter, till, watch;
    connect(counter, s, password);
    connect(till, s, password);
    connect(watch, s, password);
    // Each pass opens its connection anew: the correction's session is known once it runs.
    const auto locking = [](const std::string& id) {
        return "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + id +
               " AND INFO LIKE '%FOR UPDATE'";
    };
    const std::string lockedCount = withValues(
        "SELECT COUNT(*) FROM itens i INNER JOIN movimentacao m ON m.idMovimentacao ="
        " i.idMovimentacao WHERE" CONFEREZ_MOVEMENT_FILTER "FOR UPDATE",
        s, state);
    const std::string nextCoupon = std::to_string(state.cooFinal() + 1);
    // The day's rows (the table may hold other days' too).
    const std::string rows =
        scalar(db.connection,
               withValues("SELECT COUNT(*) FROM itens i INNER JOIN movimentacao m ON"
                          " m.idMovimentacao = i.idMovimentacao WHERE" CONFEREZ_MOVEMENT_FILTER,
                          s, state));

    std::vector<double> count, whole, hold, wait;
    int watched = 0;  // rounds whose locks alone proved the rows, the server watching the snapshot
    for (int round = 0; round < s.rounds; ++round) {
        {
            const auto start = Clock::now();
            db::LockedStep step = counter.beginSerializable();
            (void)scalar(counter, lockedCount);
            count.push_back(seconds(Clock::now() - start));
        }
        runVerificationPass(window, db, state);
        const std::string before =
            scalar(db.connection, "SELECT valDesconto FROM itens WHERE idItem = " + lastItem);

        Clock::time_point asked{}, committed{}, tillStart{}, tillDone{};
        std::atomic<bool> stop{false};
        bool tillWaited = false;
        std::atomic<bool> known{false};
        std::string id;
        // The till comes as the correction holds its locks.
        std::thread writer([&] {
            while (!stop && (!known || scalar(watch, locking(id)) == "0")) {
                std::this_thread::yield();
            }
            if (stop)
                return;
            tillWaited = true;
            tillStart = Clock::now();
            exec(till,
                 "INSERT INTO movimentacao (CCF, stMov, tpNota, numFabricacao, numNF)"
                 " VALUES (1, 'E', 'CF', '" +
                     s.serial + "', " + nextCoupon + ")");
            exec(till,
                 "INSERT INTO itens (idMovimentacao, idProduto, qtde, valUn, valAcrecimo,"
                 " valDesconto, subTotal, cancelado) VALUES (LAST_INSERT_ID(), 1, 1, 5, 0,"
                 " 0, 5, 'N')");
            tillDone = Clock::now();
        });
        CorrectionOptions options;
        options.beforeLocked = [&] {
            id = scalar(db.connection, "SELECT CONNECTION_ID()");
            known = true;
            asked = Clock::now();
        };
        options.onOutcome = [&](std::size_t, StoreOutcome outcome, const std::string& error) {
            committed = Clock::now();
            if (outcome != StoreOutcome::Written)
                throw std::runtime_error("the correction did not write: " + error);
        };
        const auto start = Clock::now();
        const CorrectionResult result = runCorrection(window, db, state, options);
        stop = true;
        if (writer.joinable())
            writer.join();
        if (result.error)
            std::rethrow_exception(result.error);
        watched += result.proof == RowsProof::Watched ? 1 : 0;
        whole.push_back(seconds(committed - start));
        hold.push_back(seconds(committed - asked));
        if (tillWaited)
            wait.push_back(seconds(tillDone - tillStart));
        exec(db.connection,
             "UPDATE itens SET valDesconto = " + before + " WHERE idItem = " + lastItem);
        exec(db.connection,
             "DELETE i, m FROM itens i INNER JOIN movimentacao m ON"
             " m.idMovimentacao = i.idMovimentacao WHERE m.numNF = " +
                 nextCoupon + " AND m.numFabricacao = '" + s.serial + "'");
    }
    // A till that never found the locks held (given back before it looked) waited for nothing: -1.
    std::printf("%s %.4f %.4f %.4f %.4f %d\n", rows.c_str(), median(count), median(hold),
                wait.empty() ? -1.0 : median(wait), median(whole), watched);
}

}  // namespace

int main(int argc, char* argv[]) {
    try {
        run(parse(argc, argv));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "correction_hold_benchmark: %s\n", e.what());
        return 1;
    }
}
