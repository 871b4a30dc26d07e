#include "settings/DefaultPassword.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "settings/NoEchoLine.h"

namespace conferez::settings {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int error) {
    throw std::runtime_error(what + " " + path.string() + ": " + std::strerror(error));
}

// Closes a descriptor on every way out.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

void stripLineBreaks(std::string& text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
}

// Overwrites the bytes of a string that held the password before it is released.
void wipe(std::string& text) {
    volatile char* p = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

}  // namespace

std::filesystem::path settingsDirectory() {
    if (auto dir = environment("CONFEREZ_SETTINGS_DIR"); !dir.empty())
        return dir;
    if (auto config = environment("XDG_CONFIG_HOME"); !config.empty())
        return std::filesystem::path(config) / "conferez";
    return std::filesystem::path(environment("HOME")) / ".config" / "conferez";
}

std::filesystem::path defaultPasswordFile() {
    return settingsDirectory() / "default-password";
}

std::string readDefaultPassword() {
    const auto path = defaultPasswordFile();
    Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        if (errno == ENOENT)
            return {};
        fail("cannot read the default password setting", path, errno);
    }
    std::string password;
    char buffer[512];
    for (;;) {
        ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int error = errno;
            wipe(password);
            fail("cannot read the default password setting", path, error);
        }
        if (n == 0)
            break;
        password.append(buffer, static_cast<std::size_t>(n));
    }
    std::memset(buffer, 0, sizeof buffer);
    stripLineBreaks(password);
    return password;
}

void writeDefaultPassword(const std::string& password) {
    const auto dir = settingsDirectory();
    const auto path = defaultPasswordFile();
    std::error_code ec;
    if (dir.has_parent_path())
        std::filesystem::create_directories(dir.parent_path(), ec);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        fail("cannot create the settings folder", dir, errno);

    // Written beside the old file and renamed over it, so a reader sees the old or the new
    // password whole; mkstemp creates the file 0600 before any byte is written.
    std::string temporary = (dir / "default-password.XXXXXX").string();
    Descriptor file{::mkstemp(temporary.data())};
    if (file.fd < 0)
        fail("cannot write the default password setting", path, errno);
    auto abandon = [&](int error) {
        ::unlink(temporary.c_str());
        fail("cannot write the default password setting", path, error);
    };
    if (::fchmod(file.fd, 0600) != 0)
        abandon(errno);
    std::size_t written = 0;
    while (written < password.size()) {
        ssize_t n = ::write(file.fd, password.data() + written, password.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            abandon(errno);
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(file.fd) != 0)
        abandon(errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        abandon(errno);
}

int setDefaultPasswordFromStandardInput() {
    std::string password = readLineWithoutEcho("Default password: ");
    stripLineBreaks(password);
    try {
        writeDefaultPassword(password);
    } catch (const std::exception& e) {
        wipe(password);
        std::cerr << "conferez: " << e.what() << '\n';
        return 1;
    }
    std::cerr << (password.empty() ? "Default password cleared in " : "Default password stored in ")
              << defaultPasswordFile().string() << '\n';
    wipe(password);
    return 0;
}

}  // namespace conferez::settings
