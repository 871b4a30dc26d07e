#pragma once

#include <optional>
#include <string>
#include <vector>

#include "passes/PassState.h"
#include "passes/WindowPort.h"

namespace conferez {

// Closes the connection (and with it every result of its query objects), gives it the host
// name, database, user and password of the settings, and opens it again: a change to the
// connection edits takes effect at the next pass.
void connectWith(const db::ConnectionSettings& settings, db::Connection& connection);
// The same, but an open connection already made with these settings is kept as it is.
void keepConnectedWith(const db::ConnectionSettings& settings, db::Connection& connection);
// The same with the settings the window shows now.
void connectFromWindow(WindowPort& window, db::Connection& connection);

// The connection settings a window starts from: the host, user and database of the
// installation's [conferez] option group, in the option files `connection` reads, where it names
// them, else the usual ones ("localhost", "root", "quorel_s"); no password (that is the default
// password setting's). Reads only files that pass the option files' checks; never raises.
db::ConnectionSettings initialConnectionSettings(const db::Connection& connection);

// A movement date as the statements take it: eight digits, year, month and day.
std::string dateParameter(const CalendarDate& date);

// The parameters of a statement over one printer's reduction of one day (sql::reductionQuery):
// the printer's serial number and the day.
void setReductionDay(db::Query& query, const std::string& serial, const CalendarDate& date);

// The parameters of a statement over the movements of the day that a verification found: the
// printer's serial number and the reduction's COO range (:numFabricacao, :cooInicial, :cooFinal).
void setDayMovements(db::Query& query, const VerificationResult& verification);

// One printer's Z reduction of one day.
struct ReductionKey {
    std::string serial;
    CalendarDate date;
};

// Every printer and day with a Z reduction from `from` to `to`, both included, for one printer
// or all of them, ordered by serial number and day. Connects from the window's settings first.
std::vector<ReductionKey> listReductions(WindowPort& window, DatabaseObjects& db,
                                         const std::optional<std::string>& serial,
                                         const CalendarDate& from, const CalendarDate& to);

// A printer that the database knows (it has a Z reduction) whose latest reduction is too old.
struct SilentPrinter {
    std::string serial;
    CalendarDate lastReduction;  // its latest Z reduction dated on or before the range's end
};

// The printers (one, or every printer with a reduction) whose latest Z reduction dated on or
// before `to` is dated before `notBefore`, by serial number; a printer whose first reduction is
// after `to` is not one. On the connection as it is (open it first).
std::vector<SilentPrinter> silentPrinters(DatabaseObjects& db,
                                          const std::optional<std::string>& serial,
                                          const CalendarDate& to, const CalendarDate& notBefore);

// The serial numbers of every printer with a Z reduction, the most recently reduced first (then
// by serial number), in one statement: what the serial number edit offers. On the connection as
// it is (open it first).
std::vector<std::string> knownPrinters(DatabaseObjects& db);

}  // namespace conferez
