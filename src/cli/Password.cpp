#include "cli/Password.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "settings/DefaultPassword.h"
#include "settings/NoEchoLine.h"

namespace conferez::cli {

std::string connectionPassword(const std::string& user, const std::string& host) {
    if (const char* fromEnvironment = std::getenv("CONFEREZ_PASSWORD"))
        return fromEnvironment;
    std::error_code error;
    if (std::filesystem::exists(settings::defaultPasswordFile(), error))
        return settings::readDefaultPassword();
    if (isatty(STDIN_FILENO))
        return settings::readLineWithoutEcho("Password for " + user + "@" + host + ": ");
    return {};
}

}  // namespace conferez::cli
