#include "cli/OptionTable.h"

#include <iterator>

namespace conferez::cli {

// --- how an option sets Options -----------------------------------------------------------

CLI::Option* addFlag(CLI::App& app, const std::string& name, bool& target, const std::string& help,
                     const std::string& group) {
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

CLI::Option* addValue(CLI::App& app, const std::string& name, const std::string& placeholder,
                      const std::string& help, std::function<void(const std::string&)> set,
                      const std::string& group) {
    auto store = [set = std::move(set)](const CLI::results_t& given) {
        set(given.back());
        return true;
    };
    return app.add_option(name, CLI::callback_t(std::move(store)), help)
        ->type_name(placeholder)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->group(group);
}

unsigned requireSeconds(const std::string& option, const std::string& value) {
    const bool digits = !value.empty() && value.size() <= 5 &&
                        value.find_first_not_of("0123456789") == std::string::npos;
    const unsigned long seconds = digits ? std::stoul(value) : 0;
    if (seconds < 1 || seconds > 86400)
        throw UsageError(option + ": '" + value + "' is not a number of seconds (1 to 86400)");
    return static_cast<unsigned>(seconds);
}

namespace {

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
    addDate(command, "--date", options.date,
            "the movement date, AAAA-MM-DD or DD/MM/AAAA (required)");
    addFlag(command, "--missing", options.missingCoupons,
            "also report coupon counters missing from the sequence");
}

void addCorrectOptions(CLI::App& command, Options& options) {
    addSerialArgument(command, options);
    addDate(command, "--date", options.date,
            "the movement date, AAAA-MM-DD or DD/MM/AAAA (required)");
    addFlag(command, "--dry-run", options.dryRun, "show what would change and write nothing");
    addFlag(command, "--missing", options.missingCoupons,
            "also report coupon counters missing from the sequence");
}

void addExplainOptions(CLI::App& command, Options& options) {
    addSerialArgument(command, options);
    addDate(command, "--date", options.date,
            "the movement date, AAAA-MM-DD or DD/MM/AAAA (required)");
}

void addReportOptions(CLI::App& command, Options& options) {
    addDate(command, "--from", options.from,
            "first movement date, AAAA-MM-DD or DD/MM/AAAA (required)");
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

const CommandEntry kCommands[] = {
    {Command::Verify, "verify", "SERIAL --date DATE", "the five totals of one printer and day",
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
    {Command::Report, "report", "--from DATE --to DATE", "every Z reduction in a range of days",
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
     "run's serial number and date, which is shown and decides nothing.\n"
     "Exit status: 0 every written value put back, 1 some value left alone as a conflict,\n"
     "2 an error.\n",
     addUndoOptions, requireRun},
};

}  // namespace

std::span<const CommandEntry> commandEntries() {
    return kCommands;
}

const CommandEntry* entryOf(Command command) {
    for (const CommandEntry& entry : kCommands) {
        if (entry.command == command)
            return &entry;
    }
    return nullptr;
}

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

}  // namespace conferez::cli
