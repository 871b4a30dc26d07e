#include "passes/Reductions.h"

#include <cstdio>

#include "database/OptionFiles.h"

namespace conferez {

namespace {

// The days of a range are taken as CONFEREZ_REDUCTION_OF_DAY takes one day: from the first day's
// start up to the start of the day after the last, a time of day included.
constexpr const char* kReductionsOfAllPrinters =
    "SELECT DISTINCT numFabricacao, YEAR(dtMovimento) AS ano, MONTH(dtMovimento) AS mes,"
    " DAYOFMONTH(dtMovimento) AS dia FROM reducoes"
    " WHERE numFabricacao IS NOT NULL AND dtMovimento >= :dataInicial"
    " AND dtMovimento < :depoisDoFinal ORDER BY numFabricacao, ano, mes, dia";
constexpr const char* kReductionsOfOnePrinter =
    "SELECT DISTINCT numFabricacao, YEAR(dtMovimento) AS ano, MONTH(dtMovimento) AS mes,"
    " DAYOFMONTH(dtMovimento) AS dia FROM reducoes"
    " WHERE numFabricacao = :numFabricacao AND dtMovimento >= :dataInicial"
    " AND dtMovimento < :depoisDoFinal ORDER BY numFabricacao, ano, mes, dia";

// Each printer's latest reduction up to the range's end, when it is before the allowance.
constexpr const char* kSilentPrinters =
    "SELECT numFabricacao, YEAR(MAX(dtMovimento)) AS ano, MONTH(MAX(dtMovimento)) AS mes,"
    " DAYOFMONTH(MAX(dtMovimento)) AS dia FROM reducoes"
    " WHERE numFabricacao IS NOT NULL AND dtMovimento < :depoisDoFinal"
    " GROUP BY numFabricacao HAVING MAX(dtMovimento) < :dataLimite ORDER BY numFabricacao";
constexpr const char* kSilentPrinter =
    "SELECT numFabricacao, YEAR(MAX(dtMovimento)) AS ano, MONTH(MAX(dtMovimento)) AS mes,"
    " DAYOFMONTH(MAX(dtMovimento)) AS dia FROM reducoes"
    " WHERE numFabricacao = :numFabricacao AND dtMovimento < :depoisDoFinal"
    " GROUP BY numFabricacao HAVING MAX(dtMovimento) < :dataLimite";

// Every printer with a reduction, the most recently reduced first: one grouped read of the
// reductions' serial numbers and dates.
constexpr const char* kKnownPrinters =
    "SELECT numFabricacao, MAX(dtMovimento) AS ultima FROM reducoes"
    " WHERE numFabricacao IS NOT NULL AND numFabricacao <> ''"
    " GROUP BY numFabricacao ORDER BY ultima DESC, numFabricacao";

}  // namespace

void connectWith(const db::ConnectionSettings& settings, db::Connection& connection) {
    connection.close();
    connection.setHostName(settings.hostName);
    connection.setDatabase(settings.database);
    connection.setPassword(settings.password);
    connection.setUser(settings.user);
    connection.open();
}

void keepConnectedWith(const db::ConnectionSettings& settings, db::Connection& connection) {
    // Settings reach the connection only through connectWith, which opens it with them: an open
    // connection's settings are those it was opened with. One whose line is gone is opened anew.
    if (connection.isOpen() && connection.hostName() == settings.hostName &&
        connection.database() == settings.database && connection.user() == settings.user &&
        connection.passwordIs(settings.password) && connection.answers())
        return;
    connectWith(settings, connection);
}

void connectFromWindow(WindowPort& window, db::Connection& connection) {
    connectWith(window.inputs().connection, connection);
}

db::ConnectionSettings initialConnectionSettings(const db::Connection& connection) {
    const db::ConferezGroup group = db::readConferezGroup(connection.optionFile());
    db::ConnectionSettings settings;
    settings.hostName = group.host.value_or(settings.hostName);
    settings.user = group.user.value_or(settings.user);
    settings.database = group.database.value_or(settings.database);
    return settings;
}

std::string dateParameter(const CalendarDate& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", date.year, date.month, date.day);
    return text;
}

void setReductionDay(db::Query& query, const std::string& serial, const CalendarDate& date) {
    query.setParam("numFabricacao", Variant(serial));
    query.setParam("dtMovimento", Variant(dateParameter(date)));
    query.setParam("diaSeguinte", Variant(dateParameter(date.daysAfter(1))));
}

namespace {

// Each row's printer and day ("numFabricacao", "ano", "mes", "dia") of a query, opened here. A
// text date column may hold what is no day at all; such a row names no day and is left out.
template <typename PrinterDay>
std::vector<PrinterDay> printerDays(db::Query& query) {
    query.open();
    std::vector<PrinterDay> found;
    for (; !query.eof(); query.next()) {
        const CalendarDate day{query.asInteger("ano"), query.asInteger("mes"),
                               query.asInteger("dia")};
        if (day.year > 0 && day.month > 0 && day.day > 0)
            found.push_back({query.asString("numFabricacao"), day});
    }
    return found;
}

}  // namespace

std::vector<ReductionKey> listReductions(WindowPort& window, DatabaseObjects& db,
                                         const std::optional<std::string>& serial,
                                         const CalendarDate& from, const CalendarDate& to) {
    connectFromWindow(window, db.connection);
    db::Query query(db.connection, "ZQueryReducoes");
    if (serial) {
        query.setSQL(kReductionsOfOnePrinter);
        query.setParam("numFabricacao", Variant(*serial));
    } else {
        query.setSQL(kReductionsOfAllPrinters);
    }
    query.setParam("dataInicial", Variant(dateParameter(from)));
    query.setParam("depoisDoFinal", Variant(dateParameter(to.daysAfter(1))));
    return printerDays<ReductionKey>(query);
}

std::vector<SilentPrinter> silentPrinters(DatabaseObjects& db,
                                          const std::optional<std::string>& serial,
                                          const CalendarDate& to, const CalendarDate& notBefore) {
    db::Query query(db.connection, "ZQuerySilencio");
    if (serial) {
        query.setSQL(kSilentPrinter);
        query.setParam("numFabricacao", Variant(*serial));
    } else {
        query.setSQL(kSilentPrinters);
    }
    query.setParam("depoisDoFinal", Variant(dateParameter(to.daysAfter(1))));
    query.setParam("dataLimite", Variant(dateParameter(notBefore)));
    return printerDays<SilentPrinter>(query);
}

std::vector<std::string> knownPrinters(DatabaseObjects& db) {
    db::Query query(db.connection, "ZQueryImpressoras");
    query.setSQL(kKnownPrinters);
    query.open();
    std::vector<std::string> serials;
    for (; !query.eof(); query.next()) serials.push_back(query.asString("numFabricacao"));
    return serials;
}

}  // namespace conferez
