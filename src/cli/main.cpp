#include <sys/prctl.h>

#include <string>
#include <vector>

#include "cli/Cli.h"

int main(int argc, char* argv[]) {
    // The password is in this process's memory and environment: no core file holds it, and no
    // other process of the same user may read them (ptrace, /proc/<pid>/mem, environ).
    prctl(PR_SET_DUMPABLE, 0);
    return conferez::cli::run(std::vector<std::string>(argv + 1, argv + argc));
}
