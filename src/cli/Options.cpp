#include "cli/Options.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace conferez::cli {

namespace {

// Help groups. CLI11 lists no option of the empty group; "Options" holds a command's own options
// and, on the program, the ones every command shares; the others get a heading of their own.
constexpr const char* kHidden = "";
constexpr const char* kCommandGroup = "Options";
constexpr const char* kConnectionGroup = "Connection";
constexpr const char* kOutputGroup = "Output";

const char* const kPasswordNote =
    "  The password is read from CONFEREZ_PASSWORD, else from the default password setting\n"
    "  (conferez --set-default-password), else asked for on the terminal; never from an\n"
    "  argument, which any user could read in the process list.\n";

const char* const kExitStatus =
    "Exit status: 0 every total agrees, 1 a total differs (report: or a Z reduction is missing),\n"
    "2 an error, 3 no Z reduction for the serial number and date (verify, correct, explain).\n";

// --- how an option sets Options -----------------------------------------------------------

// A flag. "--missing=yes" is a mistake, not a way to set it.
CLI::Option* addFlag(CLI::App& app, const std::string& name, bool& target, const std::string& help,
                     const std::string& group = kCommandGroup) {
    const std::string shown = name.substr(0, name.find(','));
    auto set = [shown, &target](const CLI::results_t& given) {
        for (const std::string& value : given) {
            if (value != "true")  // what CLI11 records for a flag given without a value
                throw UsageError(shown + ": takes no value");
        }
        target = true;
        return true;
    };
    return app.add_option(name, CLI::callback_t(set), help)
        ->expected(0)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->group(group);
}

// An option with one value, checked and stored by `set`; the last one given counts.
CLI::Option* addValue(CLI::App& app, const std::string& name, const std::string& placeholder,
                      const std::string& help, std::function<void(const std::string&)> set,
                      const std::string& group = kCommandGroup) {
    auto store = [set = std::move(set)](const CLI::results_t& given) {
        set(given.back());
        return true;
    };
    return app.add_option(name, CLI::callback_t(std::move(store)), help)
        ->type_name(placeholder)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->group(group);
}

// A whole number of seconds from 1 to a day.
unsigned requireSeconds(const std::string& option, const std::string& value) {
    const bool digits = !value.empty() && value.size() <= 5 &&
                        value.find_first_not_of("0123456789") == std::string::npos;
    const unsigned long seconds = digits ? std::stoul(value) : 0;
    if (seconds < 1 || seconds > 86400)
        throw UsageError(option + ": '" + value + "' is not a number of seconds (1 to 86400)");
    return static_cast<unsigned>(seconds);
}

CalendarDate requireDate(const std::string& option, const std::string& value) {
    const auto date = parseDate(value);
    if (!date)
        throw UsageError(option + ": '" + value +
                         "' is not a valid date (AAAA-MM-DD or DD/MM/AAAA)");
    return *date;
}

void addDate(CLI::App& app, const std::string& name, std::optional<CalendarDate>& target,
             const std::string& help) {
    addValue(app, name, "DATE", help,
             [name, &target](const std::string& value) { target = requireDate(name, value); });
}

// The printer's serial number as the command's one argument.
void addSerialArgument(CLI::App& command, Options& options) {
    command
        .add_option("SERIAL", CLI::callback_t([&options](const CLI::results_t& given) {
                        options.serial = given.back();
                        options.hasSerial = true;
                        return true;
                    }))
        ->group(kHidden);
}

// --- the commands -------------------------------------------------------------------------

void addVerifyOptions(CLI::App& command, Options& options) {
    addSerialArgument(command, options);
    addDate(command, "--date", options.date, "the movement date, AAAA-MM-DD or DD/MM/AAAA (required)");
    addFlag(command, "--missing", options.missingCoupons,
            "also report coupon counters missing from the sequence");
}

void addCorrectOptions(CLI::App& command, Options& options) {
    addSerialArgument(command, options);
    addDate(command, "--date", options.date, "the movement date, AAAA-MM-DD or DD/MM/AAAA (required)");
    addFlag(command, "--dry-run", options.dryRun, "show what would change and write nothing");
    addFlag(command, "--missing", options.missingCoupons,
            "also report coupon counters missing from the sequence");
}

void addExplainOptions(CLI::App& command, Options& options) {
    addSerialArgument(command, options);
    addDate(command, "--date", options.date, "the movement date, AAAA-MM-DD or DD/MM/AAAA (required)");
}

void addReportOptions(CLI::App& command, Options& options) {
    addDate(command, "--from", options.from, "first movement date, AAAA-MM-DD or DD/MM/AAAA (required)");
    addDate(command, "--to", options.to, "last movement date (required)");
    addValue(command, "--serial", "SERIAL", "only this printer (default: every printer)",
             [&options](const std::string& value) {
                 options.serial = value;
                 options.hasSerial = true;
             });
    addValue(command, "--output", "FILE", "write the report into FILE instead of the terminal",
             [&options](const std::string& value) { options.output = value; });
}

void addJournalOptions(CLI::App& command, Options& options) {
    addValue(command, "--serial", "SERIAL", "only this printer's runs",
             [&options](const std::string& value) {
                 options.serial = value;
                 options.hasSerial = true;
             });
    addDate(command, "--from", options.from, "first movement date of the runs listed");
    addDate(command, "--to", options.to, "last movement date of the runs listed");
}

void addUndoOptions(CLI::App& command, Options& options) {
    command
        .add_option("RUN", CLI::callback_t([&options](const CLI::results_t& given) {
                        const std::string& text = given.back();
                        std::size_t used = 0;
                        long long run = 0;
                        try {
                            run = std::stoll(text, &used);
                        } catch (const std::exception&) {
                            used = 0;
                        }
                        if (used != text.size() || run <= 0 || text.front() == '+')
                            throw UsageError("RUN: '" + text + "' is not a run number");
                        options.run = run;
                        options.hasRun = true;
                        return true;
                    }))
        ->group(kHidden);
    addFlag(command, "--dry-run", options.dryRun, "show what would be put back and write nothing");
}

void requireNothing(const Options& options) {
    if (options.from && options.to && dateText(*options.to) < dateText(*options.from)) {
        throw UsageError("--to: '" + dateText(*options.to) + "' is before --from '" +
                         dateText(*options.from) + "'");
    }
}

void requireRun(const Options& options) {
    if (!options.hasRun)
        throw UsageError("undo: the journal's RUN number is required");
}

void requireSerialAndDate(const Options& options) {
    const std::string command = commandName(options.command);
    if (!options.hasSerial)
        throw UsageError(command + ": the printer's SERIAL is required");
    if (!options.date)
        throw UsageError("--date: required by " + command);
}

void requireRange(const Options& options) {
    const std::string command = commandName(options.command);
    if (options.output == "-")
        throw UsageError("--output: '-' is not a file name");
    if (!options.from)
        throw UsageError("--from: required by " + command);
    if (!options.to)
        throw UsageError("--to: required by " + command);
    if (dateText(*options.to) < dateText(*options.from)) {
        throw UsageError("--to: '" + dateText(*options.to) + "' is before --from '" +
                         dateText(*options.from) + "'");
    }
}

// One entry per command. A new command is its value in Command, an entry here with the function
// that adds its options, and what Cli.cpp runs for it.
struct CommandEntry {
    Command command;
    const char* name;
    const char* arguments;    // after the command's name on its usage line
    const char* summary;      // its line in the program's help
    const char* description;  // the head of its own help
    void (*addOptions)(CLI::App&, Options&);
    void (*requireComplete)(const Options&);  // what must be given beyond valid values
};

const CommandEntry kCommands[] = {
    {Command::Verify, "verify", "SERIAL --date DATE",
     "the five totals of one printer and day",
     "Shows the printer's five Z reduction totals beside the totals recomputed from the\n"
     "sale items, their differences (printer minus items) and the colour the window\n"
     "gives each (green equal, yellow printer lower, red printer higher).\n",
     addVerifyOptions, requireSerialAndDate},
    {Command::Correct, "correct", "SERIAL --date DATE",
     "correct the item values of one printer and day",
     "Verifies, writes each remaining difference of cancellations, discounts, increases\n"
     "and net sale into one qualifying item row, prints every row changed and verifies\n"
     "again. The gross sale is never corrected.\n",
     addCorrectOptions, requireSerialAndDate},
    {Command::Report, "report", "--from DATE --to DATE",
     "every Z reduction in a range of days",
     "One line for every Z reduction in the range: the five differences and OK or DIFF.\n",
     addReportOptions, requireRange},
    {Command::Explain, "explain", "SERIAL --date DATE",
     "why the totals of one printer and day differ",
     "Verifies, then lists every coupon of the reduction in CCF order with its item count\n"
     "and five totals in both IAT modes, the items that can explain a difference (the two\n"
     "modes differ, a null amount, an item cancelled in a sale, a coupon that is not a\n"
     "sale) and the printer's movements in the COO range that no total counts.\n",
     addExplainOptions, requireSerialAndDate},
    {Command::Journal, "journal", "[--serial SERIAL] [--from YYYY-MM-DD] [--to YYYY-MM-DD]",
     "the journal of corrections and undos",
     "Lists the runs of the correction journal (each correction and undo, who made it,\n"
     "where, and the totals it started from) with every store: the item row, the column,\n"
     "the old and new value and whether it was written. Needs no connection.\n",
     addJournalOptions, requireNothing},
    {Command::Undo, "undo", "RUN", "take a journaled correction back",
     "Puts back the old value of each written store of the journal's RUN, newest first,\n"
     "where the row still holds the value the correction wrote; a row changed since is a\n"
     "conflict, left alone. Journaled as a run of its own; ends with a verification of the\n"
     "run's serial number and date.\n",
     addUndoOptions, requireRun},
};

const CommandEntry* entryOf(Command command) {
    for (const CommandEntry& entry : kCommands) {
        if (entry.command == command)
            return &entry;
    }
    return nullptr;
}

// "verify, correct, report or explain"
std::string commandList() {
    std::string list;
    const std::size_t count = std::size(kCommands);
    for (std::size_t k = 0; k < count; ++k) {
        if (k > 0)
            list += k + 1 == count ? " or " : ", ";
        list += kCommands[k].name;
    }
    return list;
}

// --- the parser ---------------------------------------------------------------------------

// The program with one subcommand per command, storing into `options`. Options of the program
// may be given before or after the command, a command's own options only after it; whatever
// CLI11 cannot place is left over for parseOptions to name.
struct Parser {
    explicit Parser(Options& options) {
        const Options defaults;
        app.name(kProgram);
        app.set_help_flag();
        app.allow_extras();
        app.fallthrough();
        app.require_subcommand(0, 1);

        addFlag(app, "--help,-h", options.help, "", kHidden);
        addValue(app, "--iat", "MODE",
                 "how the printer brings item amounts to two decimals:\n"
                 "arredondamento (default; Daruma) or truncamento (Bematech)",
                 [&options](const std::string& value) {
                     if (value == "arredondamento") {
                         options.iatIndex = 0;
                     } else if (value == "truncamento") {
                         options.iatIndex = 1;
                     } else {
                         throw UsageError("--iat: '" + value +
                                          "' is not a mode (arredondamento or truncamento)");
                     }
                 });

        addValue(
            app, "--host", "NAME", "server host name (default " + defaults.host + ")",
            [&options](const std::string& value) { options.host = value; }, kConnectionGroup);
        addValue(
            app, "--port", "NUMBER", "server port (default " + std::to_string(defaults.port) + ")",
            [&options](const std::string& value) {
                const bool digits = !value.empty() && value.size() <= 5 &&
                                    value.find_first_not_of("0123456789") == std::string::npos;
                const unsigned long port = digits ? std::stoul(value) : 0;
                if (port < 1 || port > 65535)
                    throw UsageError("--port: '" + value + "' is not a port number (1 to 65535)");
                options.port = static_cast<unsigned>(port);
            },
            kConnectionGroup);
        addValue(
            app, "--socket", "PATH", "local socket of the server",
            [&options](const std::string& value) { options.socket = value; }, kConnectionGroup);
        addValue(
            app, "--user", "NAME", "user (default " + defaults.user + ")",
            [&options](const std::string& value) { options.user = value; }, kConnectionGroup);
        addValue(
            app, "--database", "NAME", "movement database (default " + defaults.database + ")",
            [&options](const std::string& value) { options.database = value; }, kConnectionGroup);
        addValue(
            app, "--connect-timeout", "SECONDS",
            "give up connecting after SECONDS (default " + std::to_string(defaults.connectTimeout) +
                ")",
            [&options](const std::string& value) {
                options.connectTimeout = requireSeconds("--connect-timeout", value);
            },
            kConnectionGroup);
        addValue(
            app, "--read-timeout", "SECONDS",
            "give up a read or write after SECONDS (default " +
                std::to_string(defaults.readTimeout) + ")",
            [&options](const std::string& value) {
                options.readTimeout = requireSeconds("--read-timeout", value);
            },
            kConnectionGroup);

        addValue(
            app, "--csv-separator", "CHAR", "between CSV fields: ; (default), a character, or tab",
            [&options](const std::string& value) {
                if (value == "tab") {
                    options.csvSeparator = '\t';
                } else if (value.size() == 1 && value != "\"" && value != "\r" && value != "\n") {
                    options.csvSeparator = value[0];
                } else {
                    throw UsageError("--csv-separator: '" + value +
                                     "' is not one character (nor a quote or a line break)");
                }
            },
            kOutputGroup);
        addValue(
            app, "--format", "FORMAT", "text (default), csv or json; report also html",
            [&options](const std::string& value) {
                if (value == "text") {
                    options.format = Format::Text;
                } else if (value == "csv") {
                    options.format = Format::Csv;
                } else if (value == "json") {
                    options.format = Format::Json;
                } else if (value == "html") {
                    options.format = Format::Html;
                } else {
                    throw UsageError("--format: '" + value +
                                     "' is not a format (text, csv or json; html for report)");
                }
            },
            kOutputGroup);

        for (const CommandEntry& entry : kCommands) {
            CLI::App* command = app.add_subcommand(entry.name);
            entry.addOptions(*command, options);
            commands.emplace_back(command, &entry);
        }
    }

    const CommandEntry* chosen() const {
        for (const auto& [command, entry] : commands) {
            if (command->parsed())
                return entry;
        }
        return nullptr;
    }

    CLI::App* appOf(Command command) {
        for (const auto& [app, entry] : commands) {
            if (entry->command == command)
                return app;
        }
        return nullptr;
    }

    bool isKnownOption(const std::string& name) const {
        if (app.get_option_no_throw(name))
            return true;
        for (const auto& [command, entry] : commands) {
            if (command->get_option_no_throw(name))
                return true;
        }
        return false;
    }

    CLI::App app;
    std::vector<std::pair<CLI::App*, const CommandEntry*>> commands;
};

bool looksLikeOption(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-';
}

// What an error may repeat of an option: a long option up to "=", a short one's letter; what
// follows may be a secret typed by mistake.
std::string optionName(const std::string& arg) {
    if (arg.starts_with("--"))
        return arg.substr(0, arg.find('='));
    return arg.substr(0, 2);
}

void refuseIfPassword(const std::string& name) {
    if (name.starts_with("--password") || name == "-p") {
        throw UsageError(name +
                         ": the password is never taken from the command line; set "
                         "CONFEREZ_PASSWORD or the default password setting");
    }
}

// --- help ---------------------------------------------------------------------------------

// "  --date DATE        the movement date (required)", one line for each option of the group.
std::string optionLines(const CLI::App& app, const std::string& group) {
    constexpr std::size_t kColumn = 19;
    std::string text;
    for (const CLI::Option* option : app.get_options()) {
        if (option->get_group() != group || option->get_lnames().empty())
            continue;
        std::string left = "--" + option->get_lnames().front();
        if (option->get_expected_max() > 0)
            left += " " + option->get_type_name();
        left.append(left.size() + 2 <= kColumn ? kColumn - left.size() : 2, ' ');
        std::string description = option->get_description();
        for (std::size_t at = 0; (at = description.find('\n', at)) != std::string::npos;
             at += kColumn + 3) {
            description.insert(at + 1, kColumn + 2, ' ');
        }
        text += "  " + left + description + "\n";
    }
    return text;
}

std::string sharedHelp(const CLI::App& app) {
    return "Connection:\n" + optionLines(app, kConnectionGroup) + kPasswordNote + "Output:\n" +
           optionLines(app, kOutputGroup) + kExitStatus;
}

}  // namespace

std::optional<CalendarDate> parseDate(const std::string& text) {
    // AAAA-MM-DD, or DD/MM/AAAA as the window shows a date.
    const bool iso = text.size() == 10 && text[4] == '-' && text[7] == '-';
    const bool brazilian = text.size() == 10 && text[2] == '/' && text[5] == '/';
    if (!iso && !brazilian)
        return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool separator = iso ? (i == 4 || i == 7) : (i == 2 || i == 5);
        if (!separator && (text[i] < '0' || text[i] > '9'))
            return std::nullopt;
    }
    const int year = std::stoi(iso ? text.substr(0, 4) : text.substr(6, 4));
    const int month = std::stoi(iso ? text.substr(5, 2) : text.substr(3, 2));
    const int day = std::stoi(iso ? text.substr(8, 2) : text.substr(0, 2));
    if (year < 1 || month < 1 || month > 12 || day < 1)
        return std::nullopt;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int daysInMonth = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day > daysInMonth)
        return std::nullopt;
    return CalendarDate{year, month, day};
}

std::string dateText(const CalendarDate& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

std::string displayDate(const CalendarDate& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", date.day, date.month, date.year);
    return text;
}

CalendarDate nextDay(const CalendarDate& date) {
    const std::chrono::year_month_day next{
        std::chrono::sys_days{std::chrono::year_month_day{
            std::chrono::year{date.year}, std::chrono::month{static_cast<unsigned>(date.month)},
            std::chrono::day{static_cast<unsigned>(date.day)}}} +
        std::chrono::days{1}};
    return {static_cast<int>(next.year()), static_cast<int>(static_cast<unsigned>(next.month())),
            static_cast<int>(static_cast<unsigned>(next.day()))};
}

std::string commandName(Command command) {
    const CommandEntry* entry = entryOf(command);
    return entry ? entry->name : "";
}

const char* iatName(int iatIndex) {
    return iatIndex == 0 ? "arredondamento" : "truncamento";
}

Options parseOptions(const std::vector<std::string>& args) {
    // Before anything else, so that no other error can repeat a password given as an argument.
    for (const std::string& arg : args) {
        if (arg == "--")
            break;
        if (looksLikeOption(arg))
            refuseIfPassword(optionName(arg));
    }

    Options options;
    Parser parser(options);
    try {
        parser.app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
    } catch (const CLI::ArgumentMismatch&) {
        // Every option but the flags takes exactly one value, and takes whatever follows it: only
        // the last argument can lack its value.
        throw UsageError(optionName(args.back()) + ": a value is required");
    } catch (const CLI::ParseError&) {
        throw UsageError("the arguments cannot be read");
    }

    const CommandEntry* entry = parser.chosen();
    options.command = entry ? entry->command : Command::None;
    const std::vector<std::string> leftOver = parser.app.remaining(true);
    for (const std::string& arg : leftOver) {
        if (looksLikeOption(arg)) {
            const std::string name = optionName(arg);
            refuseIfPassword(name);
            if (!parser.isKnownOption(name))
                throw UsageError(name + ": unknown option");
        } else if (!entry) {
            throw UsageError("'" + arg + "' is not a command (" + commandList() + ")");
        }
    }
    if (!entry) {
        if (options.help)
            return options;
        throw UsageError("a command is required (" + commandList() + ")");
    }

    // A known option left over belongs to another command, or to this one but came before it.
    const std::string command = entry->name;
    for (const std::string& arg : leftOver) {
        if (!looksLikeOption(arg))
            continue;
        const std::string name = optionName(arg);
        if (parser.appOf(entry->command)->get_option_no_throw(name))
            throw UsageError(name + ": put it after " + command);
        throw UsageError(name + ": not an option of " + command);
    }
    if (options.help)
        return options;
    if (!leftOver.empty())
        throw UsageError(command + ": unexpected argument '" + leftOver.front() + "'");
    if (options.format == Format::Html && options.command != Command::Report)
        throw UsageError("--format: 'html' is a format of report only");
    entry->requireComplete(options);
    return options;
}

std::string helpText(Command command) {
    Options unused;
    Parser parser(unused);
    const CommandEntry* entry = entryOf(command);
    if (!entry) {
        std::string text =
            "Usage: " + std::string(kProgram) +
            " COMMAND [OPTIONS]\n"
            "Checks the totals of a fiscal printer's Z reduction against the totals of its sale\n"
            "items, corrects item values, and reports over a range of days.\n"
            "Commands:\n";
        for (const CommandEntry& each : kCommands) {
            text += "  " + std::string(each.name) + " " + each.arguments + "\n      " +
                    each.summary + "\n";
        }
        text += "Run '" + std::string(kProgram) + " COMMAND --help' for a command's options.\n";
        return text + sharedHelp(parser.app);
    }
    return "Usage: " + std::string(kProgram) + " " + entry->name + " " + entry->arguments +
           " [OPTIONS]\n" + entry->description +
           optionLines(*parser.appOf(command), kCommandGroup) +
           optionLines(parser.app, kCommandGroup) + sharedHelp(parser.app);
}

}  // namespace conferez::cli
