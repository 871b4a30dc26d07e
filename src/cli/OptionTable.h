#pragma once

// How the options of conferez-cli are declared, shared by the commands, the parser and the help;
// private to the command line.

#include <functional>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/Options.h"

namespace conferez::cli {

// Help groups. CLI11 lists no option of the empty group; "Options" holds a command's own options
// and, on the program, the ones every command shares; the others get a heading of their own.
inline constexpr const char* kHidden = "";
inline constexpr const char* kCommandGroup = "Opções";
inline constexpr const char* kConnectionGroup = "Conexão";
inline constexpr const char* kOutputGroup = "Saída";

inline constexpr const char* kPasswordNote =
    "  A senha vem de CONFEREZ_PASSWORD, senão da senha padrão (conferez\n"
    "  --set-default-password), senão é pedida no terminal (sem terminal, numa tarefa\n"
    "  agendada, o comando para: nunca tenta uma senha vazia); nunca de um argumento, que\n"
    "  qualquer usuário poderia ler na lista de processos. report --stores lê as senhas\n"
    "  do arquivo de lojas.\n";

inline constexpr const char* kExitStatus =
    "Código de saída:\n"
    "  0  todos os totais conferem\n"
    "  1  um total difere (report: ou falta uma redução Z, ou uma impressora está sem\n"
    "     redução Z; correct: ou tudo confere só no outro modo de IAT, e nada foi gravado)\n"
    "  2  um erro (report: uma loja não foi lida, ou o relatório foi interrompido)\n"
    "  3  em report: 1 e 2 juntos (erro em uma loja e diferença em outra); em verify,\n"
    "     correct e explain: nenhuma redução Z do número de série na data (correct\n"
    "     --from: no intervalo)\n";

inline constexpr const char* kLocalExitStatus =
    "Código de saída:\n"
    "  0  feito\n"
    "  2  um erro\n";

// A flag. "--missing=yes" is a mistake, not a way to set it.
CLI::Option* addFlag(CLI::App& app, const std::string& name, bool& target, const std::string& help,
                     const std::string& group = kCommandGroup);

// An option with one value, checked and stored by `set`; the last one given counts.
CLI::Option* addValue(CLI::App& app, const std::string& name, const std::string& placeholder,
                      const std::string& help, std::function<void(const std::string&)> set,
                      const std::string& group = kCommandGroup);

// A whole number of seconds from 1 to a day.
unsigned requireSeconds(const std::string& option, const std::string& value);

// A date option, AAAA-MM-DD or DD/MM/AAAA, or relative to today: hoje, ontem, -N.
void addDate(CLI::App& app, const std::string& name, std::optional<CalendarDate>& target,
             const std::string& help);
// The ends of a range of days: --from and --to, which also take "mes-passado", the month before
// today's: its first day for --from, its last for --to, and, when the other end is not given,
// the other end of that month too. `from` must be declared first (CLI11 stores in that order).
void addRange(CLI::App& app, std::optional<CalendarDate>& from, std::optional<CalendarDate>& to,
              const std::string& fromHelp, const std::string& toHelp);
// The printer's serial number as the command's one argument.
void addSerialArgument(CLI::App& command, Options& options);

// What verify, correct and explain require: the serial number and --date.
void requireSerialAndDate(const Options& options);
// --to, when given with --from, not before it.
void requireDatesInOrder(const Options& options);

// "verify, correct, report or explain ..."
std::string commandList();

}  // namespace conferez::cli
