#include <string>
#include <vector>

#include "Cli.h"

int main(int argc, char* argv[]) {
    return conferez::cli::run(std::vector<std::string>(argv + 1, argv + argc));
}
