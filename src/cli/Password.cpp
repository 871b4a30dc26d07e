#include "cli/Password.h"

#include <filesystem>
#include <stdexcept>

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
        return platform::readLineWithoutEcho("Senha de " + user + "@" + host + ": ");
    // A scheduled run without a password would try an empty one and fail with a refused login,
    // or worse, get in where an empty password is accepted by mistake.
    throw std::runtime_error(
        "Sem senha: não há terminal para pedi-la, nem CONFEREZ_PASSWORD, nem senha padrão "
        "(conferez --set-default-password). Numa tarefa agendada, guarde a senha como " +
        platform::pathText(platform::installedGuide("command-line.md")) +
        " explica; para uma senha vazia de fato, defina CONFEREZ_PASSWORD vazia.");
}

}  // namespace conferez::cli
