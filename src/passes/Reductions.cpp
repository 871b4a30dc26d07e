/*
 * Opens the database connection for the passes, binds the parameters that their statements share,
 * and lists printers and days that have Z reductions. Days reach the statements as eight-digit
 * text, and a range's end is bound as the day after it, so that the comparison can be exclusive.
 * listReductions connects by itself; the two printer listings run on the connection as they find
 * it.
 */
#include "passes/Reductions.h"

#include <cstdio>

#include "database/OptionFiles.h"
#include "passes/Statements.h"

namespace conferez {

void connectWith(const db::ConnectionSettings& settings, db::Connection& connection) {
    connection.close();
    connection.setHostName(settings.hostName);
    connection.setDatabase(settings.database);
    connection.setPassword(settings.password);
    connection.setUser(settings.user);
    connection.open();
}

// The comparisons run from left to right, so answers() is asked only of an open connection whose
// settings all match; a failed test falls through to a full reconnect.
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

// value_or keeps the default of ConnectionSettings for each name the group leaves out. The
// password is not taken from the group.
db::ConnectionSettings initialConnectionSettings(const db::Connection& connection) {
    const db::ConferezGroup group = db::readConferezGroup(connection.optionFile());
    db::ConnectionSettings settings;
    settings.hostName = group.host.value_or(settings.hostName);
    settings.user = group.user.value_or(settings.user);
    settings.database = group.database.value_or(settings.database);
    return settings;
}

// Zero padding keeps the width fixed, so text order is date order: 5 March 2024 gives "20240305".
std::string dateParameter(const CalendarDate& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", date.year, date.month, date.day);
    return text;
}

void setReductionDay(db::Query& query, const std::string& serial, const CalendarDate& date) {
    query.setParam("numFabricacao", Variant(serial));
    query.setParam("dtMovimento", Variant(dateParameter(date)));
    // Exclusive upper bound: for 31 January 2024 the day runs from "20240131" up to, not
    // including, "20240201", which takes in any time of day.
    query.setParam("diaSeguinte", Variant(dateParameter(date.daysAfter(1))));
}

// Needs a verification that has already found its reduction, since the COO range comes from there.
// Both ends are included: after a previous reduction at COO 100 and this one at 151, the range is
// 101 to 150.
void setDayMovements(db::Query& query, const VerificationResult& verification) {
    query.setParam("numFabricacao", Variant(verification.serial));
    query.setParam("cooInicial", Variant(verification.cooInicial));
    query.setParam("cooFinal", Variant(verification.cooFinal));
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
        // One part of zero is enough to drop the row, as with month 0.
        if (day.year > 0 && day.month > 0 && day.day > 0)
            found.push_back({query.asString("numFabricacao"), day});
    }
    return found;
}

}  // namespace

std::vector<ReductionKey> listReductions(WindowPort& window, DatabaseObjects& db,
                                         const std::optional<std::string>& serial,
                                         const CalendarDate& from, const CalendarDate& to) {
    // Reconnecting closes whatever results the shared queries held, so a reduction row left open
    // by a verification is gone after this call.
    connectFromWindow(window, db.connection);
    db::Query query(db.connection, "ZQueryDias");
    query.setSQL(sql::reducedDaysQuery(serial.has_value()));
    // The same has_value() chose the statement, so the parameter is bound only when one printer is
    // asked for.
    if (serial)
        query.setParam("numFabricacao", Variant(*serial));
    query.setParam("dataInicial", Variant(dateParameter(from)));
    query.setParam("depoisDoFinal", Variant(dateParameter(to.daysAfter(1))));
    return printerDays<ReductionKey>(query);
}

std::vector<SilentPrinter> silentPrinters(DatabaseObjects& db,
                                          const std::optional<std::string>& serial,
                                          const CalendarDate& to, const CalendarDate& notBefore) {
    db::Query query(db.connection, "ZQuerySilencio");
    query.setSQL(sql::silentPrintersQuery(serial.has_value()));
    if (serial)
        query.setParam("numFabricacao", Variant(*serial));
    query.setParam("depoisDoFinal", Variant(dateParameter(to.daysAfter(1))));
    // Bound without a day added: a printer whose latest reduction falls on notBefore itself is not
    // silent.
    query.setParam("dataLimite", Variant(dateParameter(notBefore)));
    return printerDays<SilentPrinter>(query);
}

std::vector<std::string> knownPrinters(DatabaseObjects& db) {
    db::Query query(db.connection, "ZQueryImpressoras");
    query.setSQL(sql::knownPrintersQuery());
    query.open();
    std::vector<std::string> serials;
    for (; !query.eof(); query.next()) serials.push_back(query.asString("numFabricacao"));
    return serials;
}

}  // namespace conferez
