#include "cli/Password.h"

#include <filesystem>

#include "platform/NoEchoLine.h"
#include "platform/System.h"
#include "settings/DefaultPassword.h"

namespace conferez::cli {

std::string connectionPassword(const std::string& user, const std::string& host) {
    if (auto fromEnvironment = platform::environmentVariable("CONFEREZ_PASSWORD"))
        return *fromEnvironment;
    if (settings::defaultPasswordConfigured())
        return settings::readDefaultPassword();
    if (platform::standardInputIsTerminal())
        return platform::readLineWithoutEcho("Password for " + user + "@" + host + ": ");
    return {};
}

}  // namespace conferez::cli
