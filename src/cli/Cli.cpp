#include "cli/Cli.h"

#include <exception>
#include <iostream>

#include "cli/BatchSession.h"
#include "cli/Commands.h"
#include "cli/Options.h"
#include "cli/Output.h"
#include "cli/Password.h"
#include "cli/Session.h"
#include "passes/ErrorText.h"
#include "platform/Version.h"

namespace conferez::cli {

namespace {

const CommandEntry* const kCommands[] = {&kVerifyCommand,  &kCorrectCommand, &kReportCommand,
                                         &kExplainCommand, &kJournalCommand, &kUndoCommand,
                                         &kIatCommand};

}  // namespace

std::span<const CommandEntry* const> commandEntries() {
    return kCommands;
}

int fail(const std::string& message) {
    std::cerr << message << '\n';
    return kError;
}

int run(const std::vector<std::string>& args) {
    // "conferez-cli 0.1", alone on its line: what a package, a man page or a support call reads.
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << kProgram << ' ' << kVersion << '\n';
        return kAgrees;
    }
    Options options;
    try {
        options = parseOptions(args);
    } catch (const UsageError& e) {
        std::cerr << kProgram << ": " << e.what() << '\n'
                  << "Execute '" << kProgram << " --help' para ver como usar.\n";
        return kError;
    }
    if (options.help) {
        std::cout << helpText(options.command);
        return kAgrees;
    }

    const CommandEntry& command = *options.command;
    // Before anything is read or written: an --output that cannot be written is said now, not
    // after a server was read or a correction stored.
    if (!options.output.empty()) {
        try {
            OutputFile(options.output).close();
        } catch (const OutputError& e) {
            return fail(e.what());
        }
    }
    if (command.runLocal)
        return command.runLocal(options);
    std::string password;
    try {
        // A chain's stores carry their own passwords in the stores file.
        if (options.storesFile.empty())
            password = connectionPassword(options.user, options.host);
    } catch (...) {
        return fail(currentErrorText());
    }
    // One printer's day: in the mode the rule gives it, whatever the command.
    if (options.serial && options.date)
        chooseIatModeOf(options);
    if (command.runBatch && (options.from || options.batch)) {
        BatchSession session(options, std::move(password));
        return command.runBatch(session, options);
    }
    Session session(options, std::move(password));
    return command.run(session, options);
}

}  // namespace conferez::cli
