#include "cli/Cli.h"

#include <exception>
#include <iostream>

#include "cli/Commands.h"
#include "cli/Options.h"
#include "cli/Password.h"
#include "cli/Session.h"
#include "passes/ErrorText.h"
#include "platform/Version.h"

namespace conferez::cli {

std::string currentErrorText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return errorText(e.what());
    } catch (...) {
        return errorText("Unknown error");
    }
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
                  << "Run '" << kProgram << " --help' for usage.\n";
        return kError;
    }
    if (options.help) {
        std::cout << helpText(options.command);
        return kAgrees;
    }

    // The journal is a local file: listing it asks for no password and connects nowhere.
    if (options.command == Command::Journal)
        return journalCommand(options);

    std::string password;
    try {
        password = connectionPassword(options.user, options.host);
    } catch (...) {
        return fail(currentErrorText());
    }
    Session session(options, std::move(password));
    switch (options.command) {
        case Command::Verify:
            return verifyCommand(session, options);
        case Command::Correct:
            return correctCommand(session, options);
        case Command::Report:
            return reportCommand(session, options);
        case Command::Explain:
            return explainCommand(session, options);
        case Command::Undo:
            return undoCommand(session, options);
        case Command::Journal:
        case Command::None:
            break;
    }
    return kError;
}

}  // namespace conferez::cli
