/*
 * Lists, sets and clears the IAT mode kept for a printer, and gives other callers the mode to use
 * for a serial. For the command itself, addOptions fills Options, requireConsistent turns down
 * combinations that do not fit together, and execute changes the settings and then renders what
 * they hold. The functions after it serve a run over printers: iatChoices puts a mode given by
 * option ahead of the kept one, and keepLearnedMode stores what a pass taught. Settings hold modes
 * as integers, so iatNumber and iatModeOfNumber convert at that border.
 */
#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>

#include "cli/Commands.h"
#include "cli/Escaping.h"
#include "cli/OptionTable.h"
#include "cli/Output.h"
#include "settings/PrinterModes.h"

namespace conferez::cli {

namespace {

// CLI11 hands bare words to positionals in the order they were added, so SERIAL has to be
// registered before MODO. The one word of "iat truncamento" therefore lands in serial, and
// requireConsistent then asks for the missing mode.
void addOptions(CLI::App& command, Options& options) {
    command
        .add_option("SERIAL", CLI::callback_t([&options](const CLI::results_t& given) {
                        options.serial = given.back();
                        return true;
                    }))
        ->group(kHidden);
    command
        .add_option("MODO", CLI::callback_t([&options](const CLI::results_t& given) {
                        const std::string& mode = given.back();
                        options.keptIat = iatModeNamed(mode);
                        // An unknown name is refused here, so later code can read an empty keptIat
                        // as "no MODO was given".
                        if (!options.keptIat)
                            throw UsageError("iat: '" + mode +
                                             "' não é um modo (arredondamento ou truncamento)");
                        return true;
                    }))
        ->group(kHidden);
    addFlag(command, "--clear", options.clearKept,
            "esquece o modo da impressora SERIAL (sem SERIAL: de todas)");
}

// Of what addOptions can fill in, four forms pass: no arguments, SERIAL MODO, SERIAL --clear, and
// --clear alone. execute relies on this: a serial without a mode reaches it only together with
// --clear.
void requireConsistent(const Options& options) {
    if (options.clearKept && options.keptIat)
        throw UsageError("--clear: não vai com MODO");
    if (options.serial && !options.keptIat && !options.clearKept)
        throw UsageError("iat: falta o MODO (arredondamento ou truncamento) de " + *options.serial);
}

std::string renderText(const Options&, const settings::PrinterModes& modes) {
    if (modes.all().empty())
        return "Nenhuma impressora tem modo de IAT guardado.\n";
    TextTable table;
    table.addColumn("Impressora", TextTable::Align::Left);
    table.addColumn("IAT", TextTable::Align::Left);
    for (const auto& [serial, number] : modes.all())
        table.addRow({serial, iatName(iatModeOfNumber(number))});
    return table.render("");
}

// The header line is written even when no mode is kept, where renderText gives a sentence instead.
std::string renderCsv(const Options& options, const settings::PrinterModes& modes) {
    std::string out = csvLine({"serial", "iat"}, options.csvSeparator);
    for (const auto& [serial, number] : modes.all())
        out += csvLine({serial, iatName(iatModeOfNumber(number))}, options.csvSeparator);
    return out;
}

std::string renderJson(const Options&, const settings::PrinterModes& modes) {
    Json printers = Json::array();
    for (const auto& [serial, number] : modes.all())
        printers.push_back({{"serial", serial}, {"iat", iatName(iatModeOfNumber(number))}});
    return jsonDocument(
        {{"command", "iat"}, {"formatVersion", kJsonFormatVersion}, {"printers", printers}});
}

int execute(const Options& options) {
    try {
        settings::PrinterModes modes;
        // --clear with a serial must not reach clear(), which would drop the other printers too;
        // it goes to set() with an empty optional. The explicit std::optional<int> gives the
        // conditional a common type, which nullopt and a plain int lack.
        if (options.clearKept && !options.serial)
            modes.clear();
        else if (options.serial)
            modes.set(*options.serial, options.clearKept || !options.keptIat
                                           ? std::nullopt
                                           : std::optional<int>(iatNumber(*options.keptIat)));
        // Rendered after the change, so the list shows the new state. A failed output turns the
        // exit code into kError but does not take the change back.
        if (!emit(options, {renderText, renderCsv, renderJson}, options, modes))
            return kError;
    } catch (...) {
        return fail(currentErrorText());
    }
    return kAgrees;
}

}  // namespace

// Opens the settings once and keeps them alive inside the returned function; the pointer is shared
// because std::function needs a callable it can copy. The catch covers the opening, not later
// calls: what a lookup throws goes to its caller.
std::function<std::optional<IatMode>(const std::string&)> keptIatModes() {
    try {
        auto modes = std::make_shared<settings::PrinterModes>();
        return [modes](const std::string& serial) -> std::optional<IatMode> {
            const std::optional<int> number = modes->mode(serial);
            if (!number)
                return std::nullopt;
            return iatModeOfNumber(*number);
        };
    } catch (...) {
        // Without the file the command's modes count for every printer, as before modes were
        // kept.
        std::cerr << currentErrorText() << '\n';
        return [](const std::string&) { return std::optional<IatMode>(); };
    }
}

std::function<IatChoice(const std::string&)> iatChoices(const Options& options) {
    const std::optional<IatMode> given =
        options.iatGiven ? std::optional(options.iatMode) : std::nullopt;
    // With a mode given, the settings are not opened at all. Both lambdas capture by value, so the
    // result does not depend on options staying alive.
    if (given)
        return [given](const std::string&) { return chooseIatMode(given, std::nullopt); };
    return [kept = keptIatModes()](const std::string& serial) {
        return chooseIatMode(std::nullopt, kept(serial));
    };
}

// iatMode is overwritten but iatGiven is left alone, so a later iatChoices on the same options
// still tells a given mode from a kept one.
void chooseIatModeOf(Options& options) {
    const IatChoice choice = iatChoices(options)(options.serial.value_or(""));
    options.iatMode = choice.mode;
    options.iatSource = choice.source;
}

void keepLearnedMode(const VerificationResult& pass) {
    try {
        const std::optional<IatMode> mode = modeTaughtBy(pass, defaultJournalFile());
        // A pass that teaches nothing leaves the settings unopened and the printer's kept mode as
        // it was.
        if (!mode)
            return;
        settings::PrinterModes modes;
        modes.set(pass.serial, iatNumber(*mode));
    } catch (...) {
        // What the command did stands; only the mode was not kept.
        std::cerr << currentErrorText() << '\n';
    }
}

const CommandEntry kIatCommand{
    .name = "iat",
    .arguments = "[SERIAL arredondamento|truncamento] [SERIAL --clear] [--clear]",
    .summary = "o modo de IAT guardado de cada impressora",
    .description =
        "Guarda o modo de IAT de uma impressora (arredondamento ou truncamento), que verify,\n"
        "correct, explain, report e a correção de um intervalo usam para ela quando --iat não\n"
        "é dado; sem argumentos, lista os modos guardados. O modo também é guardado sozinho\n"
        "quando um dia verificado da impressora confere num modo e não no outro, e nenhuma\n"
        "correção ou desfazer do diário tocou esse dia. --clear esquece o modo de SERIAL, ou de\n"
        "todas. O arquivo fica na pasta de configurações do usuário, legível só por ele. Não\n"
        "conecta ao servidor.\n",
    .addOptions = addOptions,
    .requireComplete = requireConsistent,
    .run = nullptr,
    .runLocal = execute,
};

}  // namespace conferez::cli
