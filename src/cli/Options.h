#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "passes/WindowPort.h"

namespace conferez::cli {

inline constexpr const char* kProgram = "conferez-cli";

// A mistake on the command line; what() names the option, without the program's name.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class Command { None, Verify, Correct, Report, Explain, Journal, Undo };
enum class Format { Text, Csv, Json, Html };  // Html: report only

struct Options {
    Command command = Command::None;
    bool help = false;

    std::string serial;  // verify, correct: the positional SERIAL; report: --serial
    bool hasSerial = false;
    std::optional<CalendarDate> date;
    std::optional<CalendarDate> from;
    std::optional<CalendarDate> to;
    int iatIndex = 0;
    bool missingCoupons = false;
    bool dryRun = false;
    Format format = Format::Text;
    char csvSeparator = ';';
    std::string output;  // report: the file to write instead of standard output
    long long run = 0;   // undo: the journal's run to take back
    bool hasRun = false;

    std::string host = "localhost";
    unsigned port = 3306;
    std::string socket;
    std::string user = "root";
    std::string database = "quorel_s";
    unsigned connectTimeout = 10;  // seconds to wait for the server to answer at connection
    unsigned readTimeout = 600;    // seconds to wait on one read or write: a month's report
};

// Reads the arguments after the program's name. Raises UsageError for an unknown option, a
// missing or bad value, an option the subcommand does not take, or a missing argument; with
// --help anywhere only the subcommand is checked.
Options parseOptions(const std::vector<std::string>& args);

// A real calendar day written "AAAA-MM-DD" or "DD/MM/AAAA", else nullopt.
std::optional<CalendarDate> parseDate(const std::string& text);
std::string dateText(const CalendarDate& date);     // AAAA-MM-DD, for programs
std::string displayDate(const CalendarDate& date);  // DD/MM/AAAA, for a person
CalendarDate nextDay(const CalendarDate& date);

std::string commandName(Command command);
const char* iatName(int iatIndex);
std::string helpText(Command command);

}  // namespace conferez::cli
