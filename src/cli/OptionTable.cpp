#include "cli/OptionTable.h"

#include "cli/Commands.h"

namespace conferez::cli {

// --- how an option sets Options -----------------------------------------------------------

CLI::Option* addFlag(CLI::App& app, const std::string& name, bool& target, const std::string& help,
                     const std::string& group) {
    // For a name such as "--help,-h" the messages show just the first spelling, "--help".
    const std::string shown = name.substr(0, name.find(','));
    auto set = [shown, &target](const CLI::results_t& given) {
        for (const std::string& value : given) {
            if (value != "true")  // what CLI11 records for a flag given without a value
                throw UsageError(shown + ": não aceita valor");
        }
        target = true;
        return true;
    };
    // An option that expects no value, not a CLI11 flag, so the callback sees what was given.
    // TakeAll passes it each occurrence: in "--clear --clear=no" the second is still refused.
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
    // Five characters at most keep std::stoul in range. Other text becomes 0 and falls to the
    // range check, so "", "-5", "086400" and 86401 all end in the same error.
    const bool digits = !value.empty() && value.size() <= 5 &&
                        value.find_first_not_of("0123456789") == std::string::npos;
    const unsigned long seconds = digits ? std::stoul(value) : 0;
    if (seconds < 1 || seconds > 86400)
        throw UsageError(option + ": '" + value + "' não é um número de segundos (1 a 86400)");
    return static_cast<unsigned>(seconds);
}

namespace {

// An absolute date is tried before a relative one. takesMonth changes just the error text;
// addRange handles "mes-passado" itself before calling this.
CalendarDate requireDate(const std::string& option, const std::string& value,
                         bool takesMonth = false) {
    auto date = parseDate(value);
    if (!date)
        date = relativeDate(value, today());
    if (!date)
        throw UsageError(option + ": '" + value +
                         "' não é uma data válida (AAAA-MM-DD, DD/MM/AAAA, hoje, ontem, -N" +
                         (takesMonth ? ", mes-passado)" : ")"));
    return *date;
}

}  // namespace

void addDate(CLI::App& app, const std::string& name, std::optional<CalendarDate>& target,
             const std::string& help) {
    addValue(app, name, "DATA", help,
             [name, &target](const std::string& value) { target = requireDate(name, value); });
}

void addRange(CLI::App& app, std::optional<CalendarDate>& from, std::optional<CalendarDate>& to,
              const std::string& fromHelp, const std::string& toHelp) {
    addValue(app, "--from", "DATA", fromHelp, [&from, &to](const std::string& value) {
        if (value != "mes-passado") {
            from = requireDate("--from", value, true);
            return;
        }
        // With today 2017-03-15, "--from mes-passado" alone gives 2017-02-01 to 2017-02-28; a --to
        // of 2017-02-10 then replaces the end.
        const auto [first, last] = previousMonth(today());
        from = first;
        if (!to)  // --to, when given, is stored after --from
            to = last;
    });
    addValue(app, "--to", "DATA", toHelp, [&from, &to](const std::string& value) {
        if (value != "mes-passado") {
            to = requireDate("--to", value, true);
            return;
        }
        const auto [first, last] = previousMonth(today());
        to = last;
        // --from has been stored by now, so one that was given stays: 2017-01-10 with "--to
        // mes-passado" runs from there to the end of last month.
        if (!from)
            from = first;
    });
}

// The printer's serial number as the command's one argument.
void addSerialArgument(CLI::App& command, Options& options) {
    command
        .add_option("SERIAL", CLI::callback_t([&options](const CLI::results_t& given) {
                        options.serial = given.back();
                        return true;
                    }))
        ->group(kHidden);
}

void requireSerialAndDate(const Options& options) {
    // options.command must be set by now; parseOptions does so before it calls requireComplete.
    const std::string command = options.command->name;
    if (!options.serial)
        throw UsageError(command + ": falta o número de série (SERIAL) da impressora");
    if (!options.date)
        throw UsageError("--date: obrigatória em " + command);
}

void requireDatesInOrder(const Options& options) {
    if (options.from && options.to && *options.to < *options.from) {
        throw UsageError("--to: '" + dateText(*options.to) + "' é anterior a --from '" +
                         dateText(*options.from) + "'");
    }
}

std::string commandList() {
    std::string list;
    const auto commands = commandEntries();
    for (std::size_t k = 0; k < commands.size(); ++k) {
        // Three commands read "a, b ou c"; a single one stands alone.
        if (k > 0)
            list += k + 1 == commands.size() ? " ou " : ", ";
        list += commands[k]->name;
    }
    return list;
}

}  // namespace conferez::cli
