/*
 * Runs a child program to its end and hands back its exit status and both outputs. The outputs go
 * to files in a fresh temporary folder, not to pipes, so a child that writes a lot cannot block on
 * a full one. They are read once it has ended, then removed.
 */
#include "Spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace conferez::faults {

namespace {

std::string readAndRemove(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    ::unlink(path.c_str());
    return text.str();
}

}  // namespace

Finished runProgram(std::vector<std::string> argv, std::vector<std::string> environment) {
    char folder[] = "/tmp/conferez-run.XXXXXX";
    if (!::mkdtemp(folder))
        throw std::runtime_error("cannot make a temporary folder");
    const std::string out = std::string(folder) + "/out", err = std::string(folder) + "/err";
    // These point into the strings of argv and environment, the function's own copies, which must
    // stay unchanged until the spawn. The null pointer ends each list.
    std::vector<char*> args, vars;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& v : environment) vars.push_back(v.data());
    vars.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // The lookup uses this process's PATH, not the one in vars.
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), vars.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot run " + argv[0]);
    int status = 0;
    // A signal can interrupt the wait, which then returns -1 and is tried again.
    while (::waitpid(pid, &status, 0) < 0) {
    }
    Finished f;
    // An exit code of 2 gives 2; a child ended by SIGKILL gives -1.
    f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    f.out = readAndRemove(out);
    f.err = readAndRemove(err);
    ::rmdir(folder);
    return f;
}

std::vector<std::string> cliEnvironment(const std::string& home, const std::string& password) {
    return {"PATH=/usr/bin:/bin", "HOME=" + home, "CONFEREZ_SETTINGS_DIR=" + home + "/settings",
            "CONFEREZ_PASSWORD=" + password,
            // The leak check stops all threads with ptrace, which a tracer may already hold.
            "ASAN_OPTIONS=detect_leaks=0"};
}

}  // namespace conferez::faults
