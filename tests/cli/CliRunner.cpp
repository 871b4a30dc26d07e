#include "CliRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace conferez::testing {

namespace {

std::vector<std::string> environmentFor(const Environment& changes) {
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
    std::vector<std::string> entries;
    for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
    return entries;
}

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
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            throw std::runtime_error("waitpid failed");
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "conferez-cli-test.XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

CliResult runCli(const std::vector<std::string>& args, const Environment& changes) {
    TempDir outputs;
    const std::string outPath = outputs.path() + "/out";
    const std::string errPath = outputs.path() + "/err";

    std::vector<std::string> argv{CONFEREZ_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = environmentFor(changes);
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
    if (spawned != 0)
        throw std::runtime_error(std::string("cannot run conferez-cli: ") + std::strerror(spawned));

    CliResult result;
    result.status = exitStatus(pid);
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

CliResult runCliOnTerminal(const std::vector<std::string>& args, const Environment& changes,
                           const std::string& waitFor, const std::string& typed) {
    std::vector<std::string> argv{CONFEREZ_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = environmentFor(changes);
    std::vector<char*> argvPointers = pointers(argv);
    std::vector<char*> envPointers = pointers(env);

    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0)
        throw std::runtime_error("forkpty failed");
    if (pid == 0) {
        execve(argvPointers[0], argvPointers.data(), envPointers.data());
        _exit(127);
    }

    CliResult result;
    bool hasTyped = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{terminal, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n <= 0)
            break;  // the program closed the terminal (EIO on Linux)
        result.out.append(buffer, static_cast<std::size_t>(n));
        if (!hasTyped && result.out.find(waitFor) != std::string::npos) {
            if (write(terminal, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
                throw std::runtime_error("cannot type on the terminal");
            hasTyped = true;
        }
    }
    close(terminal);
    if (std::chrono::steady_clock::now() >= deadline)
        kill(pid, SIGKILL);
    result.status = exitStatus(pid);
    return result;
}

}  // namespace conferez::testing
