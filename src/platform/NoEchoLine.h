#pragma once

#include <string>

namespace conferez::platform {

// Reads one line from standard input, without its line break (nor a carriage return before it).
// When standard input is a terminal, echo goes off, then `prompt` shows on standard error; the
// terminal is put back as it was once the line is read, and also when SIGINT, SIGTERM or SIGHUP
// arrive meanwhile (the signal then takes its course as if nothing had caught it; one the
// process ignores stays ignored). On Windows the same holds of a console, put back on Ctrl+C,
// Ctrl+Break or a closed window. Otherwise the line is read as it comes, with no prompt.
// One reader at a time: it is not meant for several threads at once.
std::string readLineWithoutEcho(const std::string& prompt);

}  // namespace conferez::platform
