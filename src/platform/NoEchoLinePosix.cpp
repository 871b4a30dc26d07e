#include "platform/NoEchoLine.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <iterator>

namespace conferez::platform {

namespace {

// The signals that end a process at a prompt: the operator's Ctrl+C, a kill, a closed terminal.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kSignalCount = std::size(kSignals);

// What the handler needs, all written before it is installed.
termios savedTerminal;
struct sigaction previousActions[kSignalCount];
volatile std::sig_atomic_t echoIsOff = 0;

// Async-signal-safe only: tcsetattr, sigaction and raise.
extern "C" void restoreTerminalAndReraise(int signal) {
    if (echoIsOff)
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    for (std::size_t k = 0; k < kSignalCount; ++k) {
        if (kSignals[k] == signal)
            sigaction(signal, &previousActions[k], nullptr);
    }
    // Blocked while this handler runs: delivered on return, to what the process had before.
    raise(signal);
}

bool isIgnored(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

// Echo off for the life of the object, and back on however the prompt ends.
class EchoOff {
  public:
    explicit EchoOff(const termios& saved) {
        savedTerminal = saved;
        echoIsOff = 1;
        struct sigaction action {};
        action.sa_handler = restoreTerminalAndReraise;
        sigemptyset(&action.sa_mask);
        for (int signal : kSignals) sigaddset(&action.sa_mask, signal);
        action.sa_flags = SA_RESTART;
        for (std::size_t k = 0; k < kSignalCount; ++k) {
            sigaction(kSignals[k], nullptr, &previousActions[k]);
            // A process started to outlive its terminal (nohup) must not die of its hang-up.
            installed_[k] = !isIgnored(previousActions[k]);
            if (installed_[k])
                sigaction(kSignals[k], &action, nullptr);
        }
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~EchoOff() {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
        echoIsOff = 0;
        for (std::size_t k = 0; k < kSignalCount; ++k) {
            if (installed_[k])
                sigaction(kSignals[k], &previousActions[k], nullptr);
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

  private:
    bool installed_[kSignalCount] = {};
};

}  // namespace

std::string readLineWithoutEcho(const std::string& prompt) {
    std::string line;
    termios saved{};
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0) {
        EchoOff quiet(saved);
        // Echo goes off before the prompt shows, so nothing typed after it can appear.
        std::cerr << prompt << std::flush;
        std::getline(std::cin, line);
        // The terminal echoed no line break for a line ended by Ctrl+D.
        if (std::cin.eof())
            std::cerr << '\n' << std::flush;
    } else {
        std::getline(std::cin, line);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

}  // namespace conferez::platform
