// The no-echo prompt on a real pseudo-terminal: a child process reads from it while the test
// plays the operator on the other side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/NoEchoLine.h"

using namespace conferez::platform;

namespace {

constexpr const char* kPrompt = "Secret: ";
constexpr const char* kSecret = "Zq8-s3cret";

// A child whose standard input and error are a new pseudo-terminal, reading one line from it
// with readLineWithoutEcho. `atExit` runs in the child after the line is read; its value is the
// child's exit status.
class PromptOnTerminal {
  public:
    explicit PromptOnTerminal(std::function<void()> beforeReading = {},
                              std::function<int()> atExit = {}) {
        if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        initialModes_ = localModes();
        int line[2];
        if (::pipe(line) != 0)
            throw std::runtime_error("pipe failed");
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(master_);
            ::close(line[0]);
            ::dup2(slave_, STDIN_FILENO);
            ::dup2(slave_, STDERR_FILENO);
            // As an operator's shell starts a program, whatever started the tests.
            for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, SIG_DFL);
            if (beforeReading)
                beforeReading();
            const std::string read = readLineWithoutEcho(kPrompt);
            const bool written =
                ::write(line[1], read.data(), read.size()) == static_cast<ssize_t>(read.size());
            ::_exit(!written ? 99 : atExit ? atExit() : 0);
        }
        ::close(line[1]);
        lineFromChild_ = line[0];
    }
    ~PromptOnTerminal() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(master_);
        ::close(slave_);
        ::close(lineFromChild_);
    }
    PromptOnTerminal(const PromptOnTerminal&) = delete;
    PromptOnTerminal& operator=(const PromptOnTerminal&) = delete;

    // Reads what the terminal shows until `text` is among it; false after ten seconds without.
    bool waitFor(const std::string& text) {
        while (shown_.find(text) == std::string::npos) {
            pollfd ready{master_, POLLIN, 0};
            if (::poll(&ready, 1, 10000) <= 0)
                return false;
            char buffer[256];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            shown_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    void type(const std::string& keys) {
        ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // The terminal's local modes as the child found them.
    tcflag_t initialModes() const { return initialModes_; }

    tcflag_t localModes() const {
        termios modes{};
        EXPECT_EQ(::tcgetattr(slave_, &modes), 0);
        return modes.c_lflag;
    }

    void signal(int number) { ::kill(pid_, number); }

    // The child's wait status; it is killed when it has not exited after ten seconds.
    int waitForExit() {
        int status = 0;
        for (int waited = 0; ::waitpid(pid_, &status, WNOHANG) == 0; ++waited) {
            if (waited == 1000) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        reaped_ = true;
        return status;
    }

    // The line the child read; call after it exited.
    std::string line() {
        std::string text;
        char buffer[256];
        ssize_t n;
        while ((n = ::read(lineFromChild_, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }

    // Everything the terminal showed, once the child has exited.
    const std::string& shown() {
        int flags = ::fcntl(master_, F_GETFL);
        ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
        char buffer[256];
        ssize_t n;
        while ((n = ::read(master_, buffer, sizeof buffer)) > 0)
            shown_.append(buffer, static_cast<std::size_t>(n));
        return shown_;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
    int lineFromChild_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    tcflag_t initialModes_ = 0;
    std::string shown_;
};

extern "C" void doNothing(int) {}

}  // namespace

TEST(NoEchoLineTest, ReadsATypedLineWithoutShowingIt) {
    PromptOnTerminal terminal;
    const tcflag_t before = terminal.initialModes();
    ASSERT_NE(before & ECHO, 0u);
    ASSERT_TRUE(terminal.waitFor(kPrompt)) << terminal.shown();
    EXPECT_EQ(terminal.localModes() & ECHO, 0u) << "echo is off while the prompt shows";
    terminal.type(std::string(kSecret) + "\n");
    const int status = terminal.waitForExit();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(terminal.line(), kSecret);
    EXPECT_EQ(terminal.shown().find(kSecret), std::string::npos) << terminal.shown();
    EXPECT_EQ(terminal.localModes(), before);
}

class NoEchoLineSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(NoEchoLineSignalTest, EndsTheProcessWithTheTerminalPutBack) {
    const int signal = GetParam();
    PromptOnTerminal terminal;
    const tcflag_t before = terminal.initialModes();
    ASSERT_TRUE(terminal.waitFor(kPrompt)) << terminal.shown();
    ASSERT_EQ(terminal.localModes() & ECHO, 0u);
    terminal.signal(signal);
    const int status = terminal.waitForExit();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
        << "the signal ends the process as it would have without the prompt; status " << status;
    EXPECT_EQ(terminal.localModes(), before);
}

INSTANTIATE_TEST_SUITE_P(Signals, NoEchoLineSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

// A process started to outlive its terminal keeps ignoring the hang-up at the prompt, and
// handlers of its own are back once the line is read.
TEST(NoEchoLineTest, LeavesTheProcessOwnSignalHandlingAsItWas) {
    PromptOnTerminal terminal(
        [] {
            std::signal(SIGHUP, SIG_IGN);
            std::signal(SIGTERM, doNothing);
        },
        [] {
            struct sigaction hup {};
            struct sigaction term {};
            sigaction(SIGHUP, nullptr, &hup);
            sigaction(SIGTERM, nullptr, &term);
            return hup.sa_handler == SIG_IGN && term.sa_handler == doNothing ? 0 : 3;
        });
    const tcflag_t before = terminal.initialModes();
    ASSERT_TRUE(terminal.waitFor(kPrompt)) << terminal.shown();
    terminal.signal(SIGHUP);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // time to act on it, if it did
    EXPECT_EQ(terminal.localModes() & ECHO, 0u) << "the ignored hang-up turned echo back on";
    terminal.type(std::string(kSecret) + "\n");
    const int status = terminal.waitForExit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(terminal.line(), kSecret);
    EXPECT_EQ(terminal.shown().find(kSecret), std::string::npos) << terminal.shown();
    EXPECT_EQ(terminal.localModes(), before);
}

// Without a terminal the line is read as it comes, with no prompt.
TEST(NoEchoLineTest, ReadsAPipeWithoutAPrompt) {
    for (const auto& [input, expected] : std::vector<std::pair<std::string, std::string>>{
             {"pw\n", "pw"}, {"pw\r\n", "pw"}, {" a b \n", " a b "}, {"pw", "pw"}, {"", ""}}) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        ASSERT_EQ(::write(pipeFds[1], input.data(), input.size()),
                  static_cast<ssize_t>(input.size()));
        ::close(pipeFds[1]);
        const int savedStdin = ::dup(STDIN_FILENO);
        ::dup2(pipeFds[0], STDIN_FILENO);
        ::close(pipeFds[0]);

        ::testing::internal::CaptureStderr();
        const std::string line = readLineWithoutEcho(kPrompt);
        const std::string printed = ::testing::internal::GetCapturedStderr();

        ::dup2(savedStdin, STDIN_FILENO);
        ::close(savedStdin);
        std::cin.clear();
        std::clearerr(stdin);

        EXPECT_EQ(line, expected) << input;
        EXPECT_EQ(printed, "") << input;
    }
}
