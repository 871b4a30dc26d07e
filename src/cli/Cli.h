#pragma once

#include <string>
#include <vector>

namespace conferez::cli {

// Runs conferez-cli with the arguments after the program's name; returns the exit status:
// 0 every total agrees, 1 a total differs, 2 an error.
int run(const std::vector<std::string>& args);

}  // namespace conferez::cli
