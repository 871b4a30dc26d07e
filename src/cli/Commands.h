#pragma once

#include <string>

#include "cli/Options.h"
#include "cli/Session.h"

namespace conferez::cli {

// Exit statuses that scripts rely on.
inline constexpr int kAgrees = 0;
inline constexpr int kDiffers = 1;
inline constexpr int kError = 2;
inline constexpr int kNoReduction = 3;  // no Z reduction for the serial number and date
// undo: every written value put back (or nothing left to put back); some value left alone as a
// conflict (listed); an error is kError.
inline constexpr int kUndoRestored = 0;
inline constexpr int kUndoConflicts = 1;

// The text of the error box for the exception being handled.
std::string currentErrorText();
// Prints an error's text on standard error; returns kError.
int fail(const std::string& message);

// Each command prints its output on standard output and returns the exit status.
int verifyCommand(Session& session, const Options& options);
int correctCommand(Session& session, const Options& options);
int reportCommand(Session& session, const Options& options);
int explainCommand(Session& session, const Options& options);
int journalCommand(const Options& options);
int undoCommand(Session& session, const Options& options);

}  // namespace conferez::cli
