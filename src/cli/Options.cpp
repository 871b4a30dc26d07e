#include "cli/Options.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace conferez::cli {

namespace {

const char* const kConnectionHelp =
    "Connection:\n"
    "  --host NAME        server host name (default localhost)\n"
    "  --port NUMBER      server port (default 3306)\n"
    "  --socket PATH      local socket of the server\n"
    "  --user NAME        user (default root)\n"
    "  --database NAME    movement database (default quorel_s)\n"
    "  The password is read from CONFEREZ_PASSWORD, else from the default password setting\n"
    "  (conferez --set-default-password), else asked for on the terminal; never from an\n"
    "  argument, which any user could read in the process list.\n"
    "Output:\n"
    "  --format FORMAT    text (default), csv or json\n"
    "Exit status: 0 every total agrees, 1 a total differs, 2 an error, 3 no Z reduction for\n"
    "  the serial number and date (verify, correct).\n";

const char* const kIatHelp =
    "  --iat MODE         how the printer brings item amounts to two decimals:\n"
    "                     arredondamento (default; Daruma) or truncamento (Bematech)\n";

bool takesValue(const std::string& option) {
    static const std::set<std::string> withValue{"--date",   "--from",   "--to",      "--serial",
                                                 "--iat",    "--format", "--host",    "--port",
                                                 "--socket", "--user",   "--database"};
    return withValue.contains(option);
}

bool isKnown(const std::string& option) {
    return takesValue(option) || option == "--missing" || option == "--dry-run" ||
           option == "--help" || option == "-h";
}

bool allowedFor(Command command, const std::string& option) {
    static const std::set<std::string> common{"--iat",      "--format", "--host",
                                              "--port",     "--socket", "--user",
                                              "--database", "--help",   "-h"};
    if (common.contains(option))
        return true;
    switch (command) {
        case Command::Verify:
            return option == "--date" || option == "--missing";
        case Command::Correct:
            return option == "--date" || option == "--missing" || option == "--dry-run";
        case Command::Report:
            return option == "--from" || option == "--to" || option == "--serial";
        case Command::None:
            return false;
    }
    return false;
}

CalendarDate requireDate(const std::string& option, const std::string& value) {
    const auto date = parseDate(value);
    if (!date)
        throw UsageError(option + ": '" + value + "' is not a valid date (YYYY-MM-DD)");
    return *date;
}

Command parseCommand(const std::string& word) {
    if (word == "verify")
        return Command::Verify;
    if (word == "correct")
        return Command::Correct;
    if (word == "report")
        return Command::Report;
    throw UsageError("'" + word + "' is not a command (verify, correct or report)");
}

}  // namespace

std::optional<CalendarDate> parseDate(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    }
    const int year = std::stoi(text.substr(0, 4));
    const int month = std::stoi(text.substr(5, 2));
    const int day = std::stoi(text.substr(8, 2));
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

std::string commandName(Command command) {
    switch (command) {
        case Command::Verify:
            return "verify";
        case Command::Correct:
            return "correct";
        case Command::Report:
            return "report";
        case Command::None:
            break;
    }
    return "";
}

const char* iatName(int iatIndex) {
    return iatIndex == 0 ? "arredondamento" : "truncamento";
}

Options parseOptions(const std::vector<std::string>& args) {
    Options options;
    std::vector<std::string> positional;
    std::vector<std::string> seen;
    bool optionsEnded = false;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            if (options.command == Command::None && positional.empty() && !optionsEnded) {
                options.command = parseCommand(arg);
            } else {
                positional.push_back(arg);
            }
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Only the part before "=" is ever repeated back: what follows may be a secret typed by
        // mistake.
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        if (name.starts_with("--password") || name == "-p") {
            throw UsageError(name +
                             ": the password is never taken from the command line; set "
                             "CONFEREZ_PASSWORD or the default password setting");
        }
        if (!isKnown(name))
            throw UsageError(name + ": unknown option");

        std::string value;
        if (takesValue(name)) {
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                throw UsageError(name + ": a value is required");
            }
        } else if (equals != std::string::npos) {
            throw UsageError(name + ": takes no value");
        }
        seen.push_back(name);

        if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--missing") {
            options.missingCoupons = true;
        } else if (name == "--dry-run") {
            options.dryRun = true;
        } else if (name == "--date") {
            options.date = requireDate(name, value);
        } else if (name == "--from") {
            options.from = requireDate(name, value);
        } else if (name == "--to") {
            options.to = requireDate(name, value);
        } else if (name == "--serial") {
            options.serial = value;
            options.hasSerial = true;
        } else if (name == "--iat") {
            if (value == "arredondamento") {
                options.iatIndex = 0;
            } else if (value == "truncamento") {
                options.iatIndex = 1;
            } else {
                throw UsageError(name + ": '" + value +
                                 "' is not a mode (arredondamento or truncamento)");
            }
        } else if (name == "--format") {
            if (value == "text") {
                options.format = Format::Text;
            } else if (value == "csv") {
                options.format = Format::Csv;
            } else if (value == "json") {
                options.format = Format::Json;
            } else {
                throw UsageError(name + ": '" + value + "' is not a format (text, csv or json)");
            }
        } else if (name == "--host") {
            options.host = value;
        } else if (name == "--port") {
            const bool digits = !value.empty() && value.size() <= 5 &&
                                std::all_of(value.begin(), value.end(),
                                            [](char c) { return c >= '0' && c <= '9'; });
            const unsigned long port = digits ? std::stoul(value) : 0;
            if (port < 1 || port > 65535)
                throw UsageError(name + ": '" + value + "' is not a port number (1 to 65535)");
            options.port = static_cast<unsigned>(port);
        } else if (name == "--socket") {
            options.socket = value;
        } else if (name == "--user") {
            options.user = value;
        } else if (name == "--database") {
            options.database = value;
        }
    }

    if (options.command == Command::None) {
        if (options.help)
            return options;
        throw UsageError("a command is required (verify, correct or report)");
    }
    const std::string command = commandName(options.command);
    for (const std::string& name : seen) {
        if (!allowedFor(options.command, name))
            throw UsageError(name + ": not an option of " + command);
    }
    if (options.help)
        return options;

    if (options.command == Command::Report) {
        if (!positional.empty())
            throw UsageError(command + ": unexpected argument '" + positional.front() + "'");
        if (!options.from)
            throw UsageError("--from: required by report");
        if (!options.to)
            throw UsageError("--to: required by report");
        if (dateText(*options.to) < dateText(*options.from)) {
            throw UsageError("--to: '" + dateText(*options.to) + "' is before --from '" +
                             dateText(*options.from) + "'");
        }
    } else {
        if (positional.empty())
            throw UsageError(command + ": the printer's SERIAL is required");
        if (positional.size() > 1)
            throw UsageError(command + ": unexpected argument '" + positional[1] + "'");
        options.serial = positional.front();
        options.hasSerial = true;
        if (!options.date)
            throw UsageError("--date: required by " + command);
    }
    return options;
}

std::string helpText(Command command) {
    std::string text;
    switch (command) {
        case Command::None:
            text =
                "Usage: conferez-cli COMMAND [OPTIONS]\n"
                "Checks the totals of a fiscal printer's Z reduction against the totals of its "
                "sale\n"
                "items, corrects item values, and reports over a range of days.\n"
                "Commands:\n"
                "  verify SERIAL --date YYYY-MM-DD   the five totals of one printer and day\n"
                "  correct SERIAL --date YYYY-MM-DD  correct the item values of one printer and "
                "day\n"
                "  report --from DATE --to DATE      every Z reduction in a range of days\n"
                "Run 'conferez-cli COMMAND --help' for a command's options.\n";
            text += kConnectionHelp;
            return text;
        case Command::Verify:
            text =
                "Usage: conferez-cli verify SERIAL --date YYYY-MM-DD [OPTIONS]\n"
                "Shows the printer's five Z reduction totals beside the totals recomputed from "
                "the\n"
                "sale items, their differences (printer minus items) and the colour the window\n"
                "gives each (green equal, yellow printer lower, red printer higher).\n"
                "  --date YYYY-MM-DD  the movement date (required)\n"
                "  --missing          also report coupon counters missing from the sequence\n";
            text += kIatHelp;
            break;
        case Command::Correct:
            text =
                "Usage: conferez-cli correct SERIAL --date YYYY-MM-DD [OPTIONS]\n"
                "Verifies, writes each remaining difference of cancellations, discounts, "
                "increases\n"
                "and net sale into one qualifying item row, prints every row changed and verifies\n"
                "again. The gross sale is never corrected.\n"
                "  --date YYYY-MM-DD  the movement date (required)\n"
                "  --dry-run          show what would change and write nothing\n"
                "  --missing          also report coupon counters missing from the sequence\n";
            text += kIatHelp;
            break;
        case Command::Report:
            text =
                "Usage: conferez-cli report --from YYYY-MM-DD --to YYYY-MM-DD [OPTIONS]\n"
                "One line for every Z reduction in the range: the five differences and OK or "
                "DIFF.\n"
                "  --from YYYY-MM-DD  first movement date (required)\n"
                "  --to YYYY-MM-DD    last movement date (required)\n"
                "  --serial SERIAL    only this printer (default: every printer)\n";
            text += kIatHelp;
            break;
    }
    return text + kConnectionHelp;
}

}  // namespace conferez::cli
