// The correction walk's worst case against one round trip of a prepared statement, on one
// connection and in one run. The database must hold the data of `pass_bench_data correction`:
// this program first sets the reduction's totals so that only the discounts differ (the walk then
// re-runs the movement status lookup for every row and finds its row only at the last), then, for
// every round, in turn:
//   - the correction pass in a dry run (it writes nothing), timed from its start to the moment it
//     takes its correction at the last row;
//   - the correction item query opened by itself, the part of that time that is not the walk;
//   - the status lookup re-run through a query object, as the walk re-runs it, and the same
//     prepared statement on the bare client, each the mean of many round trips.
// It prints the medians, the time per row of the walk and its ratios to the two round trips.
//
//   correction_walk_benchmark --socket PATH --database NAME --serial SERIAL [--rounds R]
//                             [--lookups K]
// The password is CONFEREZ_PASSWORD, empty when unset.
#include <mysql.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "passes/CorrectionPass.h"
#include "passes/PassState.h"
#include "database/Query.h"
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

// The window's inputs as the benchmark sets them; what the passes show is kept and not looked at.
class BenchWindow : public WindowPort {
  public:
    BenchWindow(const std::string& database, const std::string& serial,
                const std::string& password) {
        texts_[Control::edtHostNameDestino] = "localhost";
        texts_[Control::edtUsuarioDestino] = "root";
        texts_[Control::edtSenhaDestino] = password;
        texts_[Control::edtDBDestino] = database;
        texts_[Control::edtNumero] = serial;
    }
    std::string text(Control c) override { return texts_[c]; }
    void setText(Control c, const std::string& text) override { texts_[c] = text; }
    void setTextColor(Control, Rgb) override {}
    void setHint(Control, const std::string&) override {}
    void showMessage(const std::string& message) override { messages_.push_back(message); }
    void focusDate() override {}
    CalendarDate date() override { return CalendarDate{2017, 1, 13}; }
    int iatIndex() override { return 0; }
    bool missingCouponsChecked() override { return false; }

    const std::vector<std::string>& messages() const { return messages_; }

  private:
    std::map<Control, std::string> texts_;
    std::vector<std::string> messages_;
};

struct Settings {
    std::string socket, database, serial;
    int rounds = 5;
    int lookups = 20000;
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
        else if (option == "--lookups")
            s.lookups = std::max(1, std::atoi(value.c_str()));
        else
            throw std::runtime_error("unknown option " + option);
    }
    if (s.socket.empty() || s.database.empty() || s.serial.empty() || argc % 2 == 0) {
        throw std::runtime_error(
            "usage: correction_walk_benchmark --socket PATH --database NAME --serial SERIAL "
            "[--rounds R] [--lookups K]");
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
    const Currency discounts = state.TotalDesconto + Currency::fromCount(Currency::kScale);
    store(connection,
          "SELECT idTotalizador, valor FROM totalizadores WHERE idReducao = 2 AND "
          "codTotalizador = 'DT'",
          "valor", discounts);
    db::Query reduction(connection, "ZBenchReducao");
    reduction.setSQL("SELECT gtInicial FROM reducoes WHERE idReducao = 2");
    reduction.open();
    const Currency gt = reduction.asCurrency("gtInicial") + state.TotalLiquido + discounts;
    reduction.close();
    store(connection, "SELECT idReducao, gt FROM reducoes WHERE idReducao = 2", "gt", gt);
}

void requireOnlyDiscountsPending(db::Query& ZQuery2, const PassState& state) {
    const bool differs[] = {ZQuery2.asCurrency("cancelamentos") != state.TotalCancelamento,
                            ZQuery2.asCurrency("descontos") != state.TotalDesconto,
                            ZQuery2.asCurrency("acrescimos") != state.TotalAcrescimo,
                            ZQuery2.asCurrency("VendaLiquida") != state.TotalLiquido};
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

// The mean time of one re-run of the status lookup through a query object, as the walk does it.
double queryRoundTrip(db::Connection& connection, int lookups, std::int64_t movements) {
    db::Query lookup(connection, "ZBenchLookup");
    lookup.setSQL(movementStatusLookupText());
    lookup.open();
    const auto start = Clock::now();
    for (int k = 0; k < lookups; ++k) {
        lookup.setParam("idMovimentacao", Variant(std::int64_t{1 + k % movements}));
        lookup.refresh();
    }
    const double total = seconds(Clock::now() - start);
    if (lookup.asString("stMov") != "E")
        throw std::runtime_error("the status lookup found no movement");
    return total / lookups;
}

// The same statement on the bare client: execute, take the row in, fetch it, free it.
double clientRoundTrip(db::Connection& connection, int lookups, std::int64_t movements) {
    MYSQL* m = connection.handle();
    MYSQL_STMT* stmt = mysql_stmt_init(m);
    const std::string sql = "SELECT stMov FROM movimentacao WHERE idMovimentacao = ?";
    auto fail = [&](const char* what) {
        const std::string text = std::string(what) + ": " + mysql_stmt_error(stmt);
        mysql_stmt_close(stmt);
        throw std::runtime_error(text);
    };
    if (mysql_stmt_prepare(stmt, sql.data(), sql.size()))
        fail("prepare");
    long long id = 0;
    MYSQL_BIND param{};
    param.buffer_type = MYSQL_TYPE_LONGLONG;
    param.buffer = &id;
    char status[8];
    unsigned long length = 0;
    my_bool isNull = 0;
    MYSQL_BIND result{};
    result.buffer_type = MYSQL_TYPE_STRING;
    result.buffer = status;
    result.buffer_length = sizeof status;
    result.length = &length;
    result.is_null = &isNull;
    if (mysql_stmt_bind_param(stmt, &param))
        fail("bind");
    const auto start = Clock::now();
    int found = 0;
    for (int k = 0; k < lookups; ++k) {
        id = 1 + k % movements;
        if (mysql_stmt_execute(stmt))
            fail("execute");
        if (mysql_stmt_bind_result(stmt, &result) || mysql_stmt_store_result(stmt))
            fail("store");
        while (mysql_stmt_fetch(stmt) == 0) ++found;
        mysql_stmt_free_result(stmt);
    }
    const double total = seconds(Clock::now() - start);
    mysql_stmt_close(stmt);
    if (found != lookups)
        throw std::runtime_error("the status lookup found no movement");
    return total / lookups;
}

void run(const Settings& s) {
    const char* password = std::getenv("CONFEREZ_PASSWORD");
    BenchWindow window(s.database, s.serial, password ? password : "");
    DatabaseObjects db;
    db.ZConnection1.setSocket(s.socket);
    PassState state;

    runVerificationPass(window, db, state);
    setReductionTotals(db.ZConnection1, state);
    runVerificationPass(window, db, state);
    requireOnlyDiscountsPending(db.ZQuery2, state);

    const std::int64_t rows = scalar(db.ZConnection1, "SELECT COUNT(*) FROM itens");
    const std::int64_t movements = scalar(db.ZConnection1, "SELECT COUNT(*) FROM movimentacao");
    const std::int64_t lastItem = scalar(db.ZConnection1, "SELECT MAX(idItem) FROM itens");

    std::vector<double> walk, open, query, client;
    for (int round = 0; round < s.rounds; ++round) {
        Clock::time_point corrected{};
        std::string correctedItem;
        CorrectionOptions options;
        options.dryRun = true;
        options.onCorrection = [&](const ItemCorrection& change) {
            corrected = Clock::now();
            correctedItem = change.idItem + " " + change.column;
        };
        const auto start = Clock::now();
        runCorrectionPass(window, db, state, options);  // its closing verification is not timed
        if (correctedItem != std::to_string(lastItem) + " valDesconto")
            throw std::runtime_error("the walk corrected '" + correctedItem +
                                     "', not the last row");
        walk.push_back(seconds(corrected - start));

        db::Query items(db.ZConnection1, "ZBenchItens");
        items.setSQL(correctionItemQueryText());
        items.setParam("numFabricacao", Variant(s.serial));
        items.setParam("cooInicial", Variant(state.cooInicial));
        items.setParam("cooFinal", Variant(state.cooFinal));
        const auto openStart = Clock::now();
        items.open();
        open.push_back(seconds(Clock::now() - openStart));
        items.close();

        query.push_back(queryRoundTrip(db.ZConnection1, s.lookups, movements));
        client.push_back(clientRoundTrip(db.ZConnection1, s.lookups, movements));
    }

    const double walkTime = median(walk);
    const double openTime = median(open);
    const double perRow = (walkTime - openTime) / static_cast<double>(rows);
    const double perRowWithOpen = walkTime / static_cast<double>(rows);
    const double queryTrip = median(query);
    const double clientTrip = median(client);
    std::printf("correction walk, %lld rows, %d rounds (medians)\n", static_cast<long long>(rows),
                s.rounds);
    std::printf("  walk to the last row        %9.3f s  (item query open %.3f s)\n", walkTime,
                openTime);
    std::printf("  per row, walk alone         %9.2f us  (%.2f us with the open)\n", perRow * 1e6,
                perRowWithOpen * 1e6);
    std::printf("  lookup round trip, query    %9.2f us  ratio per row / it %.2f\n",
                queryTrip * 1e6, perRow / queryTrip);
    std::printf("  lookup round trip, client   %9.2f us  ratio per row / it %.2f\n",
                clientTrip * 1e6, perRow / clientTrip);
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
