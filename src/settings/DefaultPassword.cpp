#include "settings/DefaultPassword.h"

#include <iostream>
#include <stdexcept>
#include <system_error>

#include "platform/NoEchoLine.h"
#include "platform/System.h"

namespace conferez::settings {

namespace {

void stripLineBreaks(std::string& text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
}

}  // namespace

std::filesystem::path settingsDirectory() {
    if (auto dir = platform::environmentVariable("CONFEREZ_SETTINGS_DIR"); dir && !dir->empty())
        return platform::pathFromText(*dir);
    return platform::userConfigFolder() / "conferez";
}

std::filesystem::path defaultPasswordFile() {
    return settingsDirectory() / "default-password";
}

std::string readDefaultPassword() {
    std::optional<std::string> password;
    try {
        password = platform::readFileIfPresent(defaultPasswordFile());
    } catch (const std::system_error& e) {
        throw std::runtime_error(std::string("cannot read the default password setting ") +
                                 e.what());
    }
    if (!password)
        return {};
    stripLineBreaks(*password);
    return *password;
}

void writeDefaultPassword(const std::string& password) {
    const auto dir = settingsDirectory();
    try {
        platform::createPrivateFolder(dir);
    } catch (const std::system_error& e) {
        throw std::runtime_error(std::string("cannot create the settings folder ") + e.what());
    }
    try {
        platform::replacePrivateFile(defaultPasswordFile(), password);
    } catch (const std::system_error& e) {
        throw std::runtime_error(std::string("cannot write the default password setting ") +
                                 e.what());
    }
}

int setDefaultPasswordFromStandardInput() {
    std::string password = platform::readLineWithoutEcho("Default password: ");
    stripLineBreaks(password);
    try {
        writeDefaultPassword(password);
    } catch (const std::exception& e) {
        platform::wipe(password);
        std::cerr << "conferez: " << e.what() << '\n';
        return 1;
    }
    std::cerr << (password.empty() ? "Default password cleared in " : "Default password stored in ")
              << platform::pathText(defaultPasswordFile()) << '\n';
    platform::wipe(password);
    return 0;
}

}  // namespace conferez::settings
