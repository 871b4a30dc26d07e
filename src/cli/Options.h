#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "passes/WindowPort.h"
#include "reports/Texts.h"

namespace conferez::cli {

inline constexpr const char* kProgram = "conferez-cli";

// A mistake on the command line; what() names the option, without the program's name.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct CommandEntry;
enum class Format { Text, Csv, Json, Html, Xlsx };  // Html: report only

struct Options {
    const CommandEntry* command = nullptr;  // none with --help alone
    bool help = false;

    // verify, correct, explain: the positional SERIAL; report, journal: --serial
    std::optional<std::string> serial;
    std::optional<CalendarDate> date;
    std::optional<CalendarDate> from;
    std::optional<CalendarDate> to;
    IatMode iatMode = IatMode::Rounding;
    bool iatGiven = false;  // --iat given: it wins over a printer's kept mode
    // Why iatMode is the mode of verify's, correct's and explain's printer (chooseIatModeOf); of
    // another command, Given or Default as --iat was given or not.
    IatSource iatSource = IatSource::Default;
    bool missingCoupons = false;
    bool dryRun = false;
    Format format = Format::Text;
    char csvSeparator = ';';
    std::string output;                // the file to write instead of standard output
    std::optional<long long> run;      // undo: the journal's run to take back
    std::optional<long long> batch;    // undo --batch: the journal's batch to take back
    std::vector<std::string> serials;  // correct --from: the printers (--serial, each), or all
    std::optional<IatMode> keptIat;    // iat: the mode to keep for SERIAL
    bool clearKept = false;            // iat --clear
    std::string storesFile;            // report: the chain's stores, one option group each
    std::vector<std::string> stores;   // report: only these groups of the stores file
    std::optional<unsigned> jobs;      // report: stores read at once
    unsigned staleAfter = 0;           // report: days a printer may go without a Z reduction
    bool problemsOnly = false;         // report: only the lines that need a look, and the summary
    bool csvBom = false;               // a byte-order mark before CSV (--csv-bom)
    bool noCsvBom = false;             // none, not even Windows' default for a file (--no-csv-bom)

    std::string host = db::ConnectionSettings{}.hostName;
    unsigned port = db::kDefaultPort;
    std::string socket;
    std::string user = db::ConnectionSettings{}.user;
    std::string database = db::ConnectionSettings{}.database;
    unsigned connectTimeout = db::kDefaultConnectTimeout;
    unsigned readTimeout = db::kDefaultReadTimeout;
    bool connectionGiven = false;  // --host, --port, --socket, --user or --database given
};

// Reads the arguments after the program's name. Raises UsageError for an unknown option, a
// missing or bad value, an option the subcommand does not take, or a missing argument; with
// --help anywhere only the subcommand is checked.
Options parseOptions(const std::vector<std::string>& args);

// A real calendar day written "AAAA-MM-DD" or "DD/MM/AAAA", else nullopt.
std::optional<CalendarDate> parseDate(const std::string& text);

// Today's date where the program runs. A test hook: CONFEREZ_TODAY (AAAA-MM-DD), when set, is
// "today", so that relative dates can be tested on a fixed day.
CalendarDate today();
// A date relative to today: "hoje", "ontem", "-N" (N days ago, N up to 36500); else nullopt.
// "mes-passado" is the caller's (a first or a last day).
std::optional<CalendarDate> relativeDate(const std::string& text, const CalendarDate& today);
// The first and the last day of the month before today's.
std::pair<CalendarDate, CalendarDate> previousMonth(const CalendarDate& today);
using reports::dateText;
using reports::displayDate;

// The program's help, or with a command its own.
std::string helpText(const CommandEntry* command);

}  // namespace conferez::cli
