/*
 * Starts conferez-cli as a child process and hands back its exit status and output, either through
 * files or on a pseudo-terminal. Both runners first build the argument list and the environment,
 * turn them into the pointer arrays that the system calls take, start the child, collect its
 * output and wait for it. Whether the child is a Linux binary or a Windows program under Wine is
 * read from the environment at each call, and it decides the command, the form of file paths and
 * how the output is cleaned.
 */
#include "CliRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace conferez::testing {

namespace {

// A variable set to the empty text counts as unset, so callers need only test for null.
const char* windowsProgram() {
    const char* exe = std::getenv("CONFEREZ_CLI_WINDOWS");
    return exe && *exe ? exe : nullptr;
}

// Wine's loader for 64-bit programs.
std::string wineLoader() {
    const char* wine = std::getenv("CONFEREZ_WINE");
    return wine && *wine ? wine : "/usr/lib/wine/wine64";
}

// The first element is also the path both runners execute: under Wine that is the loader, and the
// Windows program becomes its first argument.
std::vector<std::string> commandLine(Build build, const std::vector<std::string>& args) {
    std::vector<std::string> argv;
    if (build == Build::UnderTest && windowsProgram()) {
        argv = {wineLoader(), windowsProgram()};
    } else {
        argv = {CONFEREZ_CLI_PATH};
    }
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// Drops a "\r" only when "\n" follows at once: "a\r\nb" becomes "a\nb", while a lone "\r" inside a
// line or at the end stays.
std::string withoutCarriageReturns(std::string text) {
    std::string out;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (!(text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n'))
            out += text[k];
    }
    return out;
}

// What Wine's console on a terminal shows, as text: it hides and shows the cursor around each
// character and draws a space as "erase, then one to the right".
std::string asTheConsoleShowsIt(const std::string& drawn) {
    std::string text;
    for (std::size_t k = 0; k < drawn.size(); ++k) {
        // This seven-character pair must be tested before the general escape branch, which would
        // swallow both sequences and lose the space. Six are skipped here and the loop's own step
        // takes the seventh.
        if (drawn.compare(k, 7, "\x1b[K\x1b[1C") == 0) {
            text += ' ';
            k += 6;
        } else if (drawn[k] == '\x1b' && k + 1 < drawn.size() && drawn[k + 1] == '[') {
            // Skips to the letter that ends the sequence: for "\x1b[?25l" it passes "?25" and
            // stops at "l", which the loop's step then leaves behind.
            k += 2;
            while (k < drawn.size() && !std::isalpha(static_cast<unsigned char>(drawn[k]))) ++k;
        } else if (drawn[k] != '\r') {
            text += drawn[k];
        }
    }
    return text;
}

// Later layers win: the inherited variables, then the password removed and the empty settings
// folder, then the caller's changes. Removing the password after the changes would also remove the
// one a test passes on purpose.
std::vector<std::string> environmentFor(const Environment& given, Build build) {
    const bool windows = build == Build::UnderTest && windowsProgram();
    Environment changes = given;
    if (windows) {
        if (const char* tls = std::getenv("CONFEREZ_WINDOWS_OPTION_FILE"))
            changes.try_emplace("CONFEREZ_OPTION_FILE", tls);
    }
    // Never the password of the person running the tests, nor their default password setting.
    static const TempDir emptySettings;
    std::map<std::string, std::string> variables;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::size_t equals = entry.find('=');
        if (equals != std::string::npos)
            variables[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    variables.erase("CONFEREZ_PASSWORD");
    variables["CONFEREZ_SETTINGS_DIR"] = emptySettings.path();
    for (const auto& [name, value] : changes) {
        if (value) {
            variables[name] = *value;
        } else {
            variables.erase(name);
        }
    }
    // Done after the changes are applied, so that paths are converted whether they were inherited
    // or given. An empty value stays empty.
    if (windows) {
        for (const char* file :
             {"CONFEREZ_JOURNAL", "CONFEREZ_SETTINGS_DIR", "CONFEREZ_OPTION_FILE"}) {
            if (auto found = variables.find(file);
                found != variables.end() && !found->second.empty())
                found->second = programPath(found->second);
        }
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
    return entries;
}

// The pointers lead into the strings themselves, so the vector must outlive the result and stay
// unmodified. The closing null marks the end of the array for exec and spawn.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& t : texts) result.push_back(t.data());
    result.push_back(nullptr);
    return result;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int exitStatus(pid_t pid) {
    int status = 0;
    // A signal can interrupt the wait before the child ends; only that error is retried.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            throw std::runtime_error("waitpid failed");
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool windowsUnderTest() {
    return windowsProgram() != nullptr;
}

std::string programPath(const std::string& path) {
    // Relative paths pass unchanged even under Wine; only absolute ones get a drive, as "/tmp/a"
    // becomes "Z:\tmp\a".
    if (!windowsUnderTest() || path.empty() || path[0] != '/')
        return path;
    std::string windows = "Z:" + path;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

TempDir::TempDir() {
    // mkdtemp replaces the six X's in place, so after the call this string holds the real folder
    // name.
    std::string pattern = (std::filesystem::temp_directory_path() / "conferez-cli-test.XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

CliResult runCli(const std::vector<std::string>& args, const Environment& changes, Build build) {
    // Output goes to files rather than pipes, so the child cannot block on a full pipe while the
    // parent only waits.
    TempDir outputs;
    const std::string outPath = outputs.path() + "/out";
    const std::string errPath = outputs.path() + "/err";

    std::vector<std::string> argv = commandLine(build, args);
    std::vector<std::string> env = environmentFor(changes, build);
    std::vector<char*> argvPointers = pointers(argv);
    std::vector<char*> envPointers = pointers(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argvPointers[0], &actions, nullptr, argvPointers.data(),
                                    envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself instead of setting errno.
    if (spawned != 0)
        throw std::runtime_error(std::string("cannot run conferez-cli: ") + std::strerror(spawned));

    CliResult result;
    // The wait comes before the reads, so the files hold all that the program wrote.
    result.status = exitStatus(pid);
    result.rawOut = readFile(outPath);
    result.out = result.rawOut;
    result.err = readFile(errPath);
    if (build == Build::UnderTest && windowsProgram()) {
        result.out = withoutCarriageReturns(result.out);
        result.err = withoutCarriageReturns(result.err);
    }
    return result;
}

CliResult runCliOnTerminal(const std::vector<std::string>& args, const Environment& changes,
                           const std::string& waitFor, const std::string& typed) {
    // Everything is prepared before the fork, leaving the child only execve and _exit to call.
    std::vector<std::string> argv = commandLine(Build::UnderTest, args);
    std::vector<std::string> env = environmentFor(changes, Build::UnderTest);
    std::vector<char*> argvPointers = pointers(argv);
    std::vector<char*> envPointers = pointers(env);

    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0)
        throw std::runtime_error("forkpty failed");
    if (pid == 0) {
        execve(argvPointers[0], argvPointers.data(), envPointers.data());
        // Reached only when execve fails; _exit skips the exit handlers and stream buffers copied
        // from the parent.
        _exit(127);
    }

    CliResult result;
    bool hasTyped = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        // The 200 ms limit lets the loop look at the deadline again while the program is silent.
        pollfd p{terminal, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n <= 0)
            break;  // the program closed the terminal (EIO on Linux)
        result.out.append(buffer, static_cast<std::size_t>(n));
        // The whole output so far is searched each time, since the awaited text may arrive split
        // over two reads.
        const std::string shown = windowsProgram() ? asTheConsoleShowsIt(result.out) : result.out;
        if (!hasTyped && shown.find(waitFor) != std::string::npos) {
            // A Windows console ends a line with Enter, which a terminal sends as "\r". Wine's
            // console echoes what arrives before the program's read has begun, whatever the
            // console's mode: the keys wait until the read is under way.
            std::string keys = typed;
            if (windowsProgram()) {
                std::replace(keys.begin(), keys.end(), '\n', '\r');
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
            if (write(terminal, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
                throw std::runtime_error("cannot type on the terminal");
            hasTyped = true;
        }
    }
    close(terminal);
    // Without the kill, the wait below could last forever on a hung program; a killed one reports
    // -1.
    if (std::chrono::steady_clock::now() >= deadline)
        kill(pid, SIGKILL);
    result.status = exitStatus(pid);
    result.rawOut = result.out;
    if (windowsProgram())
        result.out = asTheConsoleShowsIt(result.out);
    return result;
}

}  // namespace conferez::testing
