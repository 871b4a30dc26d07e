#pragma once

#include <string>
#include <vector>

namespace conferez::faults {

struct Finished {
    int status = -1;  // the exit status, -1 when it did not exit by itself
    std::string out, err;
};

// Runs a program (looked up in PATH) with exactly this environment and standard input from
// /dev/null, and waits for it.
Finished runProgram(std::vector<std::string> argv, std::vector<std::string> environment);

// The environment in which the tests run conferez-cli: only what it needs, and the password as
// the operator gives it.
std::vector<std::string> cliEnvironment(const std::string& home, const std::string& password);

}  // namespace conferez::faults
