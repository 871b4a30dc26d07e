#include "cli/Options.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/OptionTable.h"
#include "platform/System.h"

namespace conferez::cli {

namespace {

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
        if (platform::kLocalSockets) {
            addValue(
                app, "--socket", "PATH", "local socket of the server",
                [&options](const std::string& value) { options.socket = value; }, kConnectionGroup);
        }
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

        for (const CommandEntry& entry : commandEntries()) {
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
        for (const CommandEntry& each : commandEntries()) {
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
