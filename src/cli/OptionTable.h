#pragma once

// The option table of conferez-cli, shared by its parser and its help; private to the command line.

#include <functional>
#include <span>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/Options.h"

namespace conferez::cli {

// Help groups. CLI11 lists no option of the empty group; "Options" holds a command's own options
// and, on the program, the ones every command shares; the others get a heading of their own.
inline constexpr const char* kHidden = "";
inline constexpr const char* kCommandGroup = "Options";
inline constexpr const char* kConnectionGroup = "Connection";
inline constexpr const char* kOutputGroup = "Output";

inline constexpr const char* kPasswordNote =
    "  The password is read from CONFEREZ_PASSWORD, else from the default password setting\n"
    "  (conferez --set-default-password), else asked for on the terminal; never from an\n"
    "  argument, which any user could read in the process list.\n";

inline constexpr const char* kExitStatus =
    "Exit status: 0 every total agrees, 1 a total differs (report: or a Z reduction is missing),\n"
    "2 an error, 3 no Z reduction for the serial number and date (verify, correct, explain).\n";

// A flag. "--missing=yes" is a mistake, not a way to set it.
CLI::Option* addFlag(CLI::App& app, const std::string& name, bool& target, const std::string& help,
                     const std::string& group = kCommandGroup);

// An option with one value, checked and stored by `set`; the last one given counts.
CLI::Option* addValue(CLI::App& app, const std::string& name, const std::string& placeholder,
                      const std::string& help, std::function<void(const std::string&)> set,
                      const std::string& group = kCommandGroup);

// A whole number of seconds from 1 to a day.
unsigned requireSeconds(const std::string& option, const std::string& value);

// One entry per command. A new command is its value in Command, an entry in the table with the
// function that adds its options, and what Cli.cpp runs for it.
struct CommandEntry {
    Command command;
    const char* name;
    const char* arguments;    // after the command's name on its usage line
    const char* summary;      // its line in the program's help
    const char* description;  // the head of its own help
    void (*addOptions)(CLI::App&, Options&);
    void (*requireComplete)(const Options&);  // what must be given beyond valid values
};

std::span<const CommandEntry> commandEntries();
const CommandEntry* entryOf(Command command);
// "verify, correct, report or explain ..."
std::string commandList();

}  // namespace conferez::cli
