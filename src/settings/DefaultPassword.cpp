/*
 * Finds, reads and stores the user's default password, kept as one small file in the settings
 * folder. Where platform::kSealedSecrets is true the file holds the password sealed for the user,
 * and a clear-text file found in a former place is moved into it on reading. readDefaultPassword
 * tries the current file first, then the former ones, and passes what it finds there through
 * writeDefaultPassword. The system errors caught here leave as std::runtime_error with a message
 * for the user.
 */
#include "settings/DefaultPassword.h"

#include <iostream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/NoEchoLine.h"
#include "platform/System.h"

namespace conferez::settings {

namespace {

// Trailing breaks only: "abc\r\n" becomes "abc", while a break inside the text stays.
void stripLineBreaks(std::string& text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
}

std::optional<std::filesystem::path> settingsDirectoryFromEnvironment() {
    // A variable that is set but empty counts as unset, so the platform's own folder is used.
    if (auto dir = platform::environmentVariable("CONFEREZ_SETTINGS_DIR"); dir && !dir->empty())
        return platform::pathFromText(*dir);
    return std::nullopt;
}

// Where the password lay in clear text before it was sealed for the user: the settings folder's
// "default-password", and the roaming folder that earlier versions used on Windows.
std::vector<std::filesystem::path> formerPasswordFiles() {
    // Without sealing, "default-password" is the current file; listing it here would make
    // readDefaultPassword rewrite and then delete it.
    if (!platform::kSealedSecrets)
        return {};
    std::vector<std::filesystem::path> files{settingsDirectory() / "default-password"};
    // A settings folder chosen by the variable stands alone: the roaming folder is then neither
    // read nor emptied.
    if (!settingsDirectoryFromEnvironment()) {
        if (auto former = platform::formerUserConfigFolder())
            files.push_back(*former / "conferez" / "default-password");
    }
    return files;
}

std::optional<std::string> readIfPresent(const std::filesystem::path& file) {
    try {
        return platform::readFileIfPresent(file);
    } catch (const std::system_error& e) {
        throw std::runtime_error(std::string("cannot read the default password setting ") +
                                 e.what());
    }
}

}  // namespace

std::filesystem::path settingsDirectory() {
    if (auto dir = settingsDirectoryFromEnvironment())
        return *dir;
    return platform::userConfigFolder() / "conferez";
}

std::filesystem::path defaultPasswordFile() {
    return settingsDirectory() /
           (platform::kSealedSecrets ? "default-password.dpapi" : "default-password");
}

bool defaultPasswordConfigured() {
    // The error_code overload does not throw; a path that cannot be examined counts as absent
    // here.
    std::error_code error;
    if (std::filesystem::exists(defaultPasswordFile(), error))
        return true;
    for (const auto& former : formerPasswordFiles()) {
        if (std::filesystem::exists(former, error))
            return true;
    }
    return false;
}

std::string readDefaultPassword() {
    const auto file = defaultPasswordFile();
    // A file that is present ends the search even when its password is empty, because the test is
    // on the optional and not on the text.
    if (std::optional<std::string> sealed = readIfPresent(file)) {
        std::string password;
        try {
            password = platform::unsealForUser(*sealed);
        } catch (const std::system_error& e) {
            throw std::runtime_error("cannot open the default password setting " +
                                     platform::pathText(file) + " (" + e.code().message() +
                                     "); store it again with --set-default-password");
        }
        if (platform::kSealedSecrets)
            platform::wipe(*sealed);
        stripLineBreaks(password);
        return password;
    }
    // A clear-text file of an earlier version: sealed once, then removed.
    for (const auto& former : formerPasswordFiles()) {
        std::optional<std::string> password = readIfPresent(former);
        if (!password)
            continue;
        stripLineBreaks(*password);
        // Sealed before the old file is removed: if this throws, the clear-text file is still
        // there and the next call tries again.
        writeDefaultPassword(*password);
        std::error_code error;
        // remove returns false without an error when the file is already gone, which is no
        // failure.
        if (!std::filesystem::remove(former, error) && error)
            throw std::runtime_error(
                "the default password was sealed into " + platform::pathText(file) + " but " +
                platform::pathText(former) +
                ", which holds it in clear text, could not be removed (" + error.message() + ")");
        return *password;
    }
    return {};
}

void writeDefaultPassword(const std::string& password) {
    const auto dir = settingsDirectory();
    try {
        platform::createPrivateFolder(dir);
    } catch (const std::system_error& e) {
        throw std::runtime_error(std::string("cannot create the settings folder ") + e.what());
    }
    try {
        std::string sealed = platform::sealForUser(password);
        platform::replacePrivateFile(defaultPasswordFile(), sealed);
        if (platform::kSealedSecrets)
            platform::wipe(sealed);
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
    // Wiped last, since the message above still asks whether the password is empty; the failure
    // path wipes it on its own.
    platform::wipe(password);
    return 0;
}

}  // namespace conferez::settings
