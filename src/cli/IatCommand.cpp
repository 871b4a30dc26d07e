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
                        if (!options.keptIat)
                            throw UsageError("iat: '" + mode +
                                             "' não é um modo (arredondamento ou truncamento)");
                        return true;
                    }))
        ->group(kHidden);
    addFlag(command, "--clear", options.clearKept,
            "esquece o modo da impressora SERIAL (sem SERIAL: de todas)");
}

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
        if (options.clearKept && !options.serial)
            modes.clear();
        else if (options.serial)
            modes.set(*options.serial, options.clearKept || !options.keptIat
                                           ? std::nullopt
                                           : std::optional<int>(iatNumber(*options.keptIat)));
        if (!emit(options, {renderText, renderCsv, renderJson}, options, modes))
            return kError;
    } catch (...) {
        return fail(currentErrorText());
    }
    return kAgrees;
}

}  // namespace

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

std::function<IatMode(const std::string&)> keptIatModes(IatMode fallback) {
    return [kept = keptIatModes(), fallback](const std::string& serial) {
        return kept(serial).value_or(fallback);
    };
}

void keepLearnedMode(const VerificationResult& pass) {
    const std::optional<IatMode> mode = pass.modeThatAloneAgrees();
    if (!mode)
        return;
    try {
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
        "Guarda o modo de IAT de uma impressora (arredondamento ou truncamento), que report e a\n"
        "correção de um intervalo (correct --from) usam para ela no lugar de --iat; sem\n"
        "argumentos, lista os modos guardados. O modo também é guardado sozinho quando um dia\n"
        "verificado da impressora confere num modo e não no outro. --clear esquece o modo de\n"
        "SERIAL, ou de todas. O arquivo fica na pasta de configurações do usuário, legível só\n"
        "por ele. Não conecta ao servidor.\n",
    .addOptions = addOptions,
    .requireComplete = requireConsistent,
    .run = nullptr,
    .runLocal = execute,
};

}  // namespace conferez::cli
