// The correction walk's worst case against one round trip of a prepared statement, on one
// connection and in one run. The database must hold the data of `pass_bench_data correction`:
// this program first sets the reduction's totals so that only the discounts differ (the walk then
// finds its row only at the last), then, for every round, in turn:
//   - the correction pass in a dry run (it writes nothing), timed from its start to the moment it
//     takes its correction at the last row;
//   - the correction item query opened by itself, the part of that time that is not the walk;
//   - the real correction, locked (the day's rows read FOR UPDATE in a transaction on InnoDB, under
//     LOCK TABLES once the tables are turned MyISAM), from its start to its COMMIT or UNLOCK, and
//     the wait of another writer that updates the day's first item once the locks are held; the
//     row is put back (untimed) after each round.
// It prints the medians and the time per row of the walk.
//
//   correction_walk_benchmark --socket PATH --database NAME --serial SERIAL [--rounds R]
// The password is CONFEREZ_PASSWORD, empty when unset.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "database/Query.h"
#include "passes/CorrectionPass.h"
#include "passes/PassState.h"
#include "passes/QuietWindow.h"
#include "passes/Statements.h"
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
            "usage: correction_walk_benchmark --socket PATH --database NAME --serial SERIAL "
            "[--rounds R]");
    }
    return s;
}

// Stores one amount into the first row of `select` through the query object's own row editing.
void store(db::Connection& connection, const char* select, const char* column, Currency amount) {
    db::Query q(connection, "ZBench");
    q.setSQL(select);
    q.open();
    if (q.eof())
        throw std::runtime_error(std::string("no row for: ") + select);
    q.edit();
    q.setCurrency(column, amount);
    q.post();
}

// Only the discounts differ, by 1,00: cancellations and increases have no totalizer and no item
// that counts towards them, and the net sale is made to agree through gt.
void setReductionTotals(db::Connection& connection, const PassState& state) {
    const Currency discounts = state.TotalDesconto() + Currency::fromCount(Currency::kScale);
    store(connection,
          "SELECT idTotalizador, valor FROM totalizadores WHERE idReducao = 2 AND "
          "codTotalizador = 'DT'",
          "valor", discounts);
    db::Query reduction(connection, "ZBenchReducao");
    reduction.setSQL("SELECT gtInicial FROM reducoes WHERE idReducao = 2");
    reduction.open();
    const Currency gt = reduction.asCurrency("gtInicial") + state.TotalLiquido() + discounts;
    reduction.close();
    store(connection, "SELECT idReducao, gt FROM reducoes WHERE idReducao = 2", "gt", gt);
}

void requireOnlyDiscountsPending(db::Query& reductions, const PassState& state) {
    const bool differs[] = {reductions.asCurrency("cancelamentos") != state.TotalCancelamento(),
                            reductions.asCurrency("descontos") != state.TotalDesconto(),
                            reductions.asCurrency("acrescimos") != state.TotalAcrescimo(),
                            reductions.asCurrency("VendaLiquida") != state.TotalLiquido()};
    if (differs[0] || !differs[1] || differs[2] || differs[3]) {
        throw std::runtime_error(
            "the data is not the correction worst case: only the discounts must differ");
    }
}

std::int64_t scalar(db::Connection& connection, const char* select) {
    db::Query q(connection, "ZBenchCount");
    q.setSQL(select);
    q.open();
    return q.asInteger(0);
}

// A window on the generator's printer and day.
QuietWindow generatorsDay(const Settings& s, const std::string& password) {
    return QuietWindow({.connection = {.password = password, .database = s.database},
                        .serial = s.serial,
                        .date = CalendarDate{2017, 1, 13}});
}

void run(const Settings& s) {
    const char* password = std::getenv("CONFEREZ_PASSWORD");
    QuietWindow window = generatorsDay(s, password ? password : "");
    DatabaseObjects db;
    db.connection.setSocket(s.socket);
    PassState state;

    runVerificationPass(window, db, state);
    setReductionTotals(db.connection, state);
    runVerificationPass(window, db, state);
    requireOnlyDiscountsPending(db.reductionQuery, state);

    const std::int64_t rows = scalar(db.connection, "SELECT COUNT(*) FROM itens");
    const std::int64_t lastItem = scalar(db.connection, "SELECT MAX(idItem) FROM itens");

    std::vector<double> walk, open;
    for (int round = 0; round < s.rounds; ++round) {
        Clock::time_point corrected{};
        std::string correctedItem;
        CorrectionOptions options;
        options.dryRun = true;
        // The discount is the walk's worst case; the net sale it moves is taken back from a unit
        // price after it.
        options.journal.onCorrection = [&](const ItemCorrection& change) {
            if (change.column != "valDesconto")
                return;
            corrected = Clock::now();
            correctedItem = change.idItem + " " + change.column;
        };
        const auto start = Clock::now();
        runCorrectionPass(window, db, state, options);  // its closing verification is not timed
        if (correctedItem != std::to_string(lastItem) + " valDesconto")
            throw std::runtime_error("the walk corrected '" + correctedItem +
                                     "', not the last row");
        walk.push_back(seconds(corrected - start));

        db::Query items(db.connection, "ZBenchItens");
        items.setSQL(sql::correctionItemQuery());
        items.setParam("numFabricacao", Variant(s.serial));
        items.setParam("cooInicial", Variant(state.cooInicial()));
        items.setParam("cooFinal", Variant(state.cooFinal()));
        const auto openStart = Clock::now();
        items.open();
        open.push_back(seconds(Clock::now() - openStart));
        items.close();
    }

    const double walkTime = median(walk);
    const auto locked = [&](const char* engine) {
        const std::int64_t firstItem = scalar(db.connection, "SELECT MIN(idItem) FROM itens");
        db::Connection other;
        other.setSocket(s.socket);
        other.setDatabase(s.database);
        other.setPassword(password ? password : "");
        std::vector<double> total, wait;
        for (int round = 0; round < s.rounds; ++round) {
            runVerificationPass(window, db, state);
            requireOnlyDiscountsPending(db.reductionQuery, state);
            other.open();
            Clock::time_point lockedAt{}, committed{}, writerDone{};
            std::thread writer;
            CorrectionOptions options;
            std::vector<ItemCorrection> written;
            options.journal.onCorrection = [&](const ItemCorrection& change) {
                written.push_back(change);
            };
            options.test.whileLocked = [&] {
                lockedAt = Clock::now();
                writer = std::thread([&] {
                    db::Query w(other, "ZBenchOutro");
                    w.setSQL("UPDATE itens SET subTotal = subTotal WHERE idItem = " +
                             std::to_string(firstItem));
                    w.execSQL();
                    writerDone = Clock::now();
                });
            };
            options.journal.onOutcome = [&](std::size_t, StoreOutcome outcome,
                                            const std::string& error) {
                committed = Clock::now();
                if (outcome != StoreOutcome::Written)
                    throw std::runtime_error("the locked correction did not write: " + error);
            };
            const auto start = Clock::now();
            const CorrectionResult result = runCorrection(window, db, state, options);
            if (writer.joinable())
                writer.join();
            if (result.error)
                std::rethrow_exception(result.error);
            total.push_back(seconds(committed - start));
            wait.push_back(seconds(writerDone - lockedAt));
            other.close();
            // The next round starts from the same day: the discount and the unit price that took
            // back the net sale it moved are put back.
            for (const ItemCorrection& change : written) {
                const std::string row = "SELECT idItem, " + change.column +
                                        " FROM itens WHERE idItem = " + change.idItem;
                store(db.connection, row.c_str(), change.column.c_str(), change.oldValue);
            }
        }
        std::printf(
            "  locked correction (%s)    %9.3f s to COMMIT, ratio %.2f to the walk without "
            "locks\n",
            engine, median(total), median(total) / median(walk));
        std::printf(
            "    another writer of the day's rows waits %.3f s once the check is done "
            "(the locks are held %.3f s from the start of the locked read at most)\n",
            median(wait), median(total));
    };
    const double openTime = median(open);
    const double perRow = (walkTime - openTime) / static_cast<double>(rows);
    const double perRowWithOpen = walkTime / static_cast<double>(rows);
    std::printf("correction walk, %lld rows, %d rounds (medians)\n", static_cast<long long>(rows),
                s.rounds);
    std::printf("  walk to the last row        %9.3f s  (item query open %.3f s)\n", walkTime,
                openTime);
    std::printf("  per row, walk alone         %9.2f us  (%.2f us with the open)\n", perRow * 1e6,
                perRowWithOpen * 1e6);
    locked("InnoDB");
    {
        db::Query alter(db.connection, "ZBenchMotor");
        alter.setSQL("ALTER TABLE itens ENGINE=MyISAM");
        alter.execSQL();
        alter.setSQL("ALTER TABLE movimentacao ENGINE=MyISAM");
        alter.execSQL();
    }
    locked("MyISAM");
}

}  // namespace

int main(int argc, char* argv[]) {
    try {
        run(parse(argc, argv));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "correction_walk_benchmark: %s\n", e.what());
        return 1;
    }
}
