#include "cli/Password.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "settings/DefaultPassword.h"

namespace conferez::cli {

namespace {

termios savedTerminal;
volatile std::sig_atomic_t echoIsOff = 0;

// An interrupted prompt must not leave the operator's terminal without echo.
extern "C" void restoreEchoAndReraise(int signal) {
    if (echoIsOff)
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

std::string promptWithoutEcho(const std::string& prompt) {
    std::string line;
    if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) {
        std::cerr << prompt << std::flush;
        std::getline(std::cin, line);
        return line;
    }
    termios quiet = savedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    auto oldInt = std::signal(SIGINT, restoreEchoAndReraise);
    auto oldTerm = std::signal(SIGTERM, restoreEchoAndReraise);
    auto oldHup = std::signal(SIGHUP, restoreEchoAndReraise);
    echoIsOff = 1;
    // Echo goes off before the prompt shows, so nothing typed after it can appear.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::cerr << prompt << std::flush;
    std::getline(std::cin, line);
    tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    echoIsOff = 0;
    std::signal(SIGINT, oldInt);
    std::signal(SIGTERM, oldTerm);
    std::signal(SIGHUP, oldHup);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

}  // namespace

std::string connectionPassword(const std::string& user, const std::string& host) {
    if (const char* fromEnvironment = std::getenv("CONFEREZ_PASSWORD"))
        return fromEnvironment;
    std::error_code error;
    if (std::filesystem::exists(settings::defaultPasswordFile(), error))
        return settings::readDefaultPassword();
    if (isatty(STDIN_FILENO))
        return promptWithoutEcho("Password for " + user + "@" + host + ": ");
    return {};
}

}  // namespace conferez::cli
