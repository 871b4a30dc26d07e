#include "cli/Options.h"

#include <cstdio>
#include <ctime>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/Commands.h"
#include "cli/Escaping.h"
#include "cli/OptionTable.h"
#include "platform/System.h"

namespace conferez::cli {

namespace {

// --- the parser ---------------------------------------------------------------------------

// The options every command shares.
void addIatOption(CLI::App& app, Options& options) {
    addValue(app, "--iat", "MODO",
             "como a impressora leva os valores dos itens a duas casas:\n"
             "arredondamento (padrão; Daruma) ou truncamento (Bematech)",
             [&options](const std::string& value) {
                 const std::optional<IatMode> mode = iatModeNamed(value);
                 if (!mode)
                     throw UsageError("--iat: '" + value +
                                      "' não é um modo (arredondamento ou truncamento)");
                 options.iatMode = *mode;
                 options.iatGiven = true;
                 options.iatSource = IatSource::Given;
             });
}

// A connection option given as text: stored as it stands, and the connection counts as given.
void addConnectionText(CLI::App& app, Options& options, const std::string& name,
                       const std::string& metavar, const std::string& help,
                       std::string Options::*field) {
    addValue(
        app, name, metavar, help,
        [&options, field](const std::string& value) {
            options.*field = value;
            options.connectionGiven = true;
        },
        kConnectionGroup);
}

unsigned requirePort(const std::string& value) {
    const bool digits = !value.empty() && value.size() <= 5 &&
                        value.find_first_not_of("0123456789") == std::string::npos;
    const unsigned long port = digits ? std::stoul(value) : 0;
    if (port < 1 || port > 65535)
        throw UsageError("--port: '" + value + "' não é um número de porta (1 a 65535)");
    return static_cast<unsigned>(port);
}

void addConnectionOptions(CLI::App& app, Options& options) {
    const Options defaults;
    addConnectionText(app, options, "--host", "NOME",
                      "nome do servidor, ou servidor:porta (padrão " + defaults.host + ")",
                      &Options::host);
    addValue(
        app, "--port", "NÚMERO", "porta do servidor (padrão " + std::to_string(defaults.port) + ")",
        [&options](const std::string& value) {
            options.port = requirePort(value);
            options.connectionGiven = true;
        },
        kConnectionGroup);
    if (platform::kLocalSockets) {
        addConnectionText(app, options, "--socket", "CAMINHO", "socket local do servidor",
                          &Options::socket);
    }
    addConnectionText(app, options, "--user", "NOME", "usuário (padrão " + defaults.user + ")",
                      &Options::user);
    addConnectionText(app, options, "--database", "NOME",
                      "banco do movimento (padrão " + defaults.database + ")", &Options::database);
    addValue(
        app, "--connect-timeout", "SEGUNDOS",
        "desiste de conectar após SEGUNDOS (padrão " + std::to_string(defaults.connectTimeout) +
            ")",
        [&options](const std::string& value) {
            options.connectTimeout = requireSeconds("--connect-timeout", value);
        },
        kConnectionGroup);
    addValue(
        app, "--read-timeout", "SEGUNDOS",
        "desiste de uma leitura ou escrita após SEGUNDOS (padrão " +
            std::to_string(defaults.readTimeout) + ")",
        [&options](const std::string& value) {
            options.readTimeout = requireSeconds("--read-timeout", value);
        },
        kConnectionGroup);
}

void addOutputOptions(CLI::App& app, Options& options) {
    addValue(
        app, "--csv-separator", "CARACTERE",
        "entre os campos do CSV: ; (padrão), um caractere ou tab",
        [&options](const std::string& value) {
            if (value == "tab") {
                options.csvSeparator = '\t';
            } else if (value.size() == 1 && value != "\"" && value != "\r" && value != "\n") {
                options.csvSeparator = value[0];
            } else {
                throw UsageError("--csv-separator: '" + value +
                                 "' não é um só caractere (nem aspas nem quebra de linha)");
            }
        },
        kOutputGroup);
    addFlag(app, "--csv-bom", options.csvBom,
            "o CSV começa com a marca de ordem de bytes (BOM), para que o Excel\n"
            "em português leia os acentos (padrão no Windows para CSV em --output)",
            kOutputGroup);
    addFlag(app, "--no-csv-bom", options.noCsvBom, "o CSV sem a marca, também no Windows",
            kOutputGroup);
    addValue(
        app, "--format", "FORMATO",
        "text (padrão), csv ou json; report também html; xlsx (planilha do\n"
        "Excel, com --output) em report, verify, correct, explain e journal",
        [&options](const std::string& value) {
            if (value == "text") {
                options.format = Format::Text;
            } else if (value == "csv") {
                options.format = Format::Csv;
            } else if (value == "json") {
                options.format = Format::Json;
            } else if (value == "html") {
                options.format = Format::Html;
            } else if (value == "xlsx") {
                options.format = Format::Xlsx;
            } else {
                throw UsageError("--format: '" + value +
                                 "' não é um formato (text, csv ou json; html em report; xlsx)");
            }
        },
        kOutputGroup);
    addValue(
        app, "--output", "ARQUIVO", "grava a saída em ARQUIVO em vez do terminal",
        [&options](const std::string& value) { options.output = value; }, kOutputGroup);
}

// The program with one subcommand per command, storing into `options`. Options of the program
// may be given before or after the command, a command's own options only after it; whatever
// CLI11 cannot place is left over for parseOptions to name.
struct Parser {
    explicit Parser(Options& options) {
        app.name(kProgram);
        // Removes CLI11's built-in help, which would end the parse with an exception of its own;
        // the --help declared below just sets options.help. Subcommands inherit these settings
        // when they are created, so the settings must come before the loop.
        app.set_help_flag();
        // Arguments that fit nowhere are kept instead of throwing, which lets parseOptions word
        // the error and choose how much of the argument to repeat.
        app.allow_extras();
        // Lets a subcommand pass an option it does not know up to the program, so "iat --format
        // csv" works like "--format csv iat".
        app.fallthrough();
        // No command is allowed at this level, so that --help works alone and a missing command
        // gets its own message.
        app.require_subcommand(0, 1);

        addFlag(app, "--help,-h", options.help, "", kHidden);
        addIatOption(app, options);
        addConnectionOptions(app, options);
        addOutputOptions(app, options);

        for (const CommandEntry* entry : commandEntries()) {
            CLI::App* command = app.add_subcommand(entry->name);
            // The callbacks hold references into options, which must therefore outlive this
            // parser's use.
            entry->addOptions(*command, options);
            commands.emplace_back(command, entry);
        }
    }

    // Null when no command was given.
    const CommandEntry* chosen() const {
        for (const auto& [command, entry] : commands) {
            if (command->parsed())
                return entry;
        }
        return nullptr;
    }

    // The reverse of chosen. It gives null for an entry outside the command table, so callers that
    // dereference the result must pass one from that table.
    CLI::App* appOf(const CommandEntry* command) {
        for (const auto& [app, entry] : commands) {
            if (entry == command)
                return app;
        }
        return nullptr;
    }

    // Looks in the program and in every command, which tells a misplaced option from one that does
    // not exist.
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
    // The App pointers belong to app, which owns its subcommands; the entries come from
    // commandEntries.
    std::vector<std::pair<CLI::App*, const CommandEntry*>> commands;
};

// A lone "-" is a plain word. A relative date such as "-3" does look like an option, but here that
// matters just when it is left over.
bool looksLikeOption(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-';
}

// What an error may repeat of an option: a long option up to "=", a short one's letter; what
// follows may be a secret typed by mistake.
std::string optionName(const std::string& arg) {
    // "--host=srv" gives "--host", and "-pabc" gives "-p". Without a "=", find returns npos and
    // substr keeps the whole name.
    if (arg.starts_with("--"))
        return arg.substr(0, arg.find('='));
    return arg.substr(0, 2);
}

void refuseIfPassword(const std::string& name) {
    // The prefix test also catches longer names such as "--password-file". Short options arrive
    // cut to two characters by optionName, so "-pabc" matches "-p".
    if (name.starts_with("--password") || name == "-p") {
        throw UsageError(name +
                         ": a senha nunca é lida da linha de comando; use CONFEREZ_PASSWORD "
                         "ou a senha padrão");
    }
}

// --- help ---------------------------------------------------------------------------------

// Where an option's description starts, after its two spaces of indent.
constexpr std::size_t kHelpColumn = 19;

// "  --date DATE        the movement date (required)", one line for each option of the group.
std::string optionLines(const CLI::App& app, const std::string& group) {
    std::string text;
    for (const CLI::Option* option : app.get_options()) {
        if (option->get_group() != group || option->get_lnames().empty())
            continue;
        std::string left = "--" + option->get_lnames().front();
        if (option->get_expected_max() > 0)
            left += " " + option->get_type_name();
        const std::size_t width = displayWidth(left);
        left.append(width + 2 <= kHelpColumn ? kHelpColumn - width : 2, ' ');
        std::string description = option->get_description();
        for (std::size_t at = 0; (at = description.find('\n', at)) != std::string::npos;
             at += kHelpColumn + 3) {
            description.insert(at + 1, kHelpColumn + 2, ' ');
        }
        text += "  " + left + description + "\n";
    }
    return text;
}

// The blocks after a command's own options, each after a blank line, as help2man reads them
// into the man pages' sections.
std::string sharedHelp(const CLI::App& app) {
    return "\nConexão:\n" + optionLines(app, kConnectionGroup) + kPasswordNote + "\nSaída:\n" +
           optionLines(app, kOutputGroup) + "\n" + kExitStatus;
}

}  // namespace

// "13/01/2017" is rearranged to "2017-01-13", and both forms then go through fromIsoText, which
// decides whether the date is valid. The slashed form needs two-digit days and months.
std::optional<CalendarDate> parseDate(const std::string& text) {
    // AAAA-MM-DD, or DD/MM/AAAA as the window shows a date.
    if (text.size() == 10 && text[2] == '/' && text[5] == '/')
        return CalendarDate::fromIsoText(text.substr(6, 4) + "-" + text.substr(3, 2) + "-" +
                                         text.substr(0, 2));
    return CalendarDate::fromIsoText(text);
}

CalendarDate today() {
    if (const auto fixed = platform::environmentVariable("CONFEREZ_TODAY")) {
        if (const auto date = parseDate(*fixed))
            return *date;
        throw UsageError("CONFEREZ_TODAY: '" + *fixed + "' não é uma data (AAAA-MM-DD)");
    }
    const std::tm local = platform::localTime(std::time(nullptr));
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::optional<CalendarDate> relativeDate(const std::string& text, const CalendarDate& today) {
    if (text == "hoje")
        return today;
    if (text == "ontem")
        return today.daysAfter(-1);
    const bool daysAgo = text.size() >= 2 && text.size() <= 6 && text[0] == '-' &&
                         text.find_first_not_of("0123456789", 1) == std::string::npos;
    if (!daysAgo)
        return std::nullopt;
    const int days = std::stoi(text.substr(1));
    if (days > 36500)
        return std::nullopt;
    return today.daysAfter(-days);
}

std::pair<CalendarDate, CalendarDate> previousMonth(const CalendarDate& today) {
    const CalendarDate last = CalendarDate{today.year, today.month, 1}.daysAfter(-1);
    return {CalendarDate{last.year, last.month, 1}, last};
}

namespace {

// What was left over names an option that none has, or, without a command, a word that is not
// one.
void refuseUnknown(const Parser& parser, const std::vector<std::string>& leftOver,
                   const CommandEntry* entry) {
    for (const std::string& arg : leftOver) {
        if (looksLikeOption(arg)) {
            const std::string name = optionName(arg);
            // The scan at the start of parseOptions stops at "--"; this covers a password option
            // left over after it, before its name can be called unknown.
            refuseIfPassword(name);
            if (!parser.isKnownOption(name))
                throw UsageError(name + ": opção desconhecida");
        } else if (!entry) {
            // With a command, a stray word passes here and is reported at the end of parseOptions,
            // after the misplaced options.
            throw UsageError("'" + arg + "' não é um comando (" + commandList() + ")");
        }
    }
}

// A known option left over belongs to another command, or to this one but came before it.
void refuseMisplaced(Parser& parser, const std::vector<std::string>& leftOver,
                     const CommandEntry& entry) {
    // Needs refuseUnknown to have run, so that each option seen here exists somewhere. "--clear
    // iat" is told to put --clear after iat; "iat --from 2017-01-01" is told that --from is not an
    // option of iat.
    for (const std::string& arg : leftOver) {
        if (!looksLikeOption(arg))
            continue;
        const std::string name = optionName(arg);
        if (parser.appOf(&entry)->get_option_no_throw(name))
            throw UsageError(name + ": coloque-a depois de " + entry.name);
        throw UsageError(name + ": não é uma opção de " + entry.name);
    }
}

}  // namespace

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
        throw UsageError(optionName(args.back()) + ": falta o valor");
    } catch (const CLI::ParseError&) {
        throw UsageError("não foi possível ler os argumentos");
    }

    const CommandEntry* entry = parser.chosen();
    options.command = entry;
    const std::vector<std::string> leftOver = parser.app.remaining(true);
    refuseUnknown(parser, leftOver, entry);
    if (!entry) {
        if (options.help)
            return options;
        throw UsageError("falta o comando (" + commandList() + ")");
    }

    refuseMisplaced(parser, leftOver, *entry);
    const std::string command = entry->name;
    if (options.help)
        return options;
    if (!leftOver.empty())
        throw UsageError(command + ": argumento inesperado '" + leftOver.front() + "'");
    if (options.csvBom && options.noCsvBom)
        throw UsageError("--csv-bom: não use com --no-csv-bom");
    if (options.format == Format::Html && !entry->takesHtml)
        throw UsageError("--format: 'html' é um formato só de report");
    if (options.format == Format::Xlsx && !entry->takesXlsx)
        throw UsageError("--format: 'xlsx' não é um formato de " + command);
    if (options.format == Format::Xlsx && options.output.empty())
        throw UsageError("--format: 'xlsx' precisa de --output ARQUIVO");
    if (options.output == "-")
        throw UsageError("--output: '-' não é um nome de arquivo");
    entry->requireComplete(options);
    return options;
}

std::string helpText(const CommandEntry* entry) {
    Options unused;
    Parser parser(unused);
    if (!entry) {
        std::string text =
            "Uso: " + std::string(kProgram) +
            " COMANDO [OPÇÕES]\n"
            "Confere os totais da redução Z de uma impressora fiscal com os totais dos seus itens\n"
            "de venda, corrige valores de itens e relata uma faixa de dias.\n"
            "\nComandos:\n";
        // Each summary under its command, in the options' description column.
        for (const CommandEntry* each : commandEntries()) {
            text += "  " + std::string(each->name) + " " + each->arguments + "\n" +
                    std::string(kHelpColumn + 2, ' ') + each->summary + "\n";
        }
        text += "\nExecute '" + std::string(kProgram) +
                " COMANDO --help' para as opções de um comando; '" + std::string(kProgram) +
                " --version' mostra a versão.\n";
        return text + "\nOpções:\n" + optionLines(parser.app, kCommandGroup) +
               sharedHelp(parser.app);
    }
    const std::string head = "Uso: " + std::string(kProgram) + " " + entry->name + " " +
                             entry->arguments + " [OPÇÕES]\n" + entry->description + "\nOpções:\n" +
                             optionLines(*parser.appOf(entry), kCommandGroup);
    // A command without a connection (the journal, the kept modes) has no use for the server's
    // options, the password or --iat: its help lists what it reads.
    if (entry->runLocal)
        return head + "\nSaída:\n" + optionLines(parser.app, kOutputGroup) + "\n" +
               kLocalExitStatus;
    return head + optionLines(parser.app, kCommandGroup) + sharedHelp(parser.app);
}

}  // namespace conferez::cli
