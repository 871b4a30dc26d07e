#pragma once

// What every command of conferez-cli is made of, and the table of them. Each command lives in a
// file of its own (VerifyCommand.cpp ...): the options it takes, its run and its renderers; a
// range of correct has CorrectRange.cpp.

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "cli/Options.h"
#include "cli/Session.h"
#include "passes/ErrorText.h"
#include "passes/VerificationResult.h"

namespace CLI {
class App;
}

namespace conferez::cli {

class BatchSession;

// Exit statuses that scripts rely on.
inline constexpr int kAgrees = 0;
inline constexpr int kDiffers = 1;
inline constexpr int kError = 2;
inline constexpr int kNoReduction = 3;  // no Z reduction for the serial number and date
// undo: every written value put back (or nothing left to put back); some value left alone as a
// conflict (listed); an error is kError.
inline constexpr int kUndoRestored = 0;
inline constexpr int kUndoConflicts = 1;

// Prints an error's text on standard error; returns kError.
int fail(const std::string& message);

// One command. It prints its output on standard output and returns the exit status. A command
// that needs the server has `run`; one that needs none (the journal is a local file) has
// `runLocal`, and is run without asking for a password.
struct CommandEntry {
    const char* name;
    const char* arguments;    // after the command's name on its usage line
    const char* summary;      // its line in the program's help
    const char* description;  // the head of its own help
    void (*addOptions)(CLI::App&, Options&);
    void (*requireComplete)(const Options&);  // what must be given beyond valid values
    int (*run)(Session&, const Options&);
    int (*runLocal)(const Options&);
    bool takesHtml = false;  // --format html
    bool takesXlsx = false;  // --format xlsx
    // A step over many days (correct --from, undo --batch), run in place of `run` when the
    // options ask for one.
    int (*runBatch)(BatchSession&, const Options&) = nullptr;
};

extern const CommandEntry kVerifyCommand;
extern const CommandEntry kCorrectCommand;
extern const CommandEntry kReportCommand;
extern const CommandEntry kExplainCommand;
extern const CommandEntry kJournalCommand;
extern const CommandEntry kUndoCommand;
extern const CommandEntry kIatCommand;

// Each printer's kept IAT mode, none for a printer without one; a kept-modes file that cannot be
// read is said on standard error and keeps none.
std::function<std::optional<IatMode>(const std::string&)> keptIatModes();
// Each printer's IAT mode by the rule of every command (chooseIatMode): --iat when given, else
// the printer's kept mode, else rounding.
std::function<IatChoice(const std::string&)> iatChoices(const Options& options);
// For a command of one printer's day (verify, correct, explain): its mode by that rule, into the
// options' iatMode and iatSource.
void chooseIatModeOf(Options& options);
// Keeps the mode a verified day of the printer teaches (modeTaughtBy: it agrees in that mode
// alone, and no journaled run touched it); a failure to keep it is said on standard error and
// changes nothing else.
void keepLearnedMode(const VerificationResult& pass);

// Every command, in the order the help lists them.
std::span<const CommandEntry* const> commandEntries();

}  // namespace conferez::cli
