/*
 * Carries out the platform functions on Linux with POSIX calls, keeping no state between calls.
 * Failed file calls that must be reported go through fail, which turns errno into
 * std::system_error, while Descriptor closes the open file as the exception passes. The folder
 * functions read the environment first and fall back on the home folder. Secrets are protected
 * here by file modes alone, so creating, replacing and judging files all turn on the permission
 * bits.
 */
#include <fcntl.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/System.h"

namespace conferez::platform {

namespace {

[[noreturn]] void fail(int error, const std::filesystem::path& path) {
    throw std::system_error(error, std::generic_category(), path.string());
}

// Closes a descriptor on every way out.
struct Descriptor {
    // -1 means nothing to close, which is also what open and mkstemp return on failure. Don't copy
    // a Descriptor: both copies would close the same number.
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

std::filesystem::path homeFolder() {
    return environmentVariable("HOME").value_or("");
}

}  // namespace

void prepareProcess() {
    prctl(PR_SET_DUMPABLE, 0);
}

std::vector<std::string> arguments(int argc, char* argv[]) {
    // With argc 0 the range is empty instead of starting past its end; with argc 3 it gives two
    // texts.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::optional<std::string> environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to nothing gives an empty text, not nullopt, so the folder functions test for
    // both.
    return value ? std::optional<std::string>(value) : std::nullopt;
}

std::filesystem::path pathFromText(const std::string& text) {
    return text;
}

std::string pathText(const std::filesystem::path& path) {
    return path.string();
}

std::filesystem::path userConfigFolder() {
    if (auto config = environmentVariable("XDG_CONFIG_HOME"); config && !config->empty())
        return *config;
    return homeFolder() / ".config";
}

std::filesystem::path userDataFolder() {
    if (auto data = environmentVariable("XDG_DATA_HOME"); data && !data->empty())
        return *data;
    return homeFolder() / ".local" / "share";
}

std::filesystem::path userCacheFolder() {
    if (auto cache = environmentVariable("XDG_CACHE_HOME"); cache && !cache->empty())
        return std::filesystem::path(*cache) / "conferez";
    return homeFolder() / ".cache" / "conferez";
}

std::optional<std::filesystem::path> formerUserConfigFolder() {
    return std::nullopt;
}

void createPrivateFolder(const std::filesystem::path& folder) {
    std::error_code ignored;
    if (std::filesystem::is_directory(folder, ignored))
        return;
    // Parents as the user's umask makes them; the folder itself 0700.
    if (folder.has_parent_path())
        std::filesystem::create_directories(folder.parent_path(), ignored);
    // EEXIST is accepted because another process may create the folder after the check above. A
    // parent that could not be made shows up here, as mkdir then fails.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        fail(errno, folder);
}

void createPrivateFile(const std::filesystem::path& file) {
    // Without O_TRUNC or O_EXCL an existing file keeps its content and mode; 0600 applies only to
    // a new one. O_NOFOLLOW makes a symbolic link an error.
    Descriptor fd{::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)};
    if (fd.fd < 0)
        fail(errno, file);
}

bool isSymbolicLink(const std::filesystem::path& file) {
    struct stat st {};
    return ::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool othersMayRead(const std::filesystem::path& file) {
    struct stat st {};
    // Any bit for group or others counts: 0640 & 077 leaves 040, so true; 0600 leaves 0.
    return ::lstat(file.c_str(), &st) == 0 && (st.st_mode & 077) != 0;
}

std::optional<std::string> whyOthersMayReadOrWrite(const std::filesystem::path& file) {
    if (!othersMayRead(file))
        return std::nullopt;
    return std::string("outros usuários podem ler o arquivo");
}

std::optional<std::string> whyOthersMayChange(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    // The owner is judged before the mode, since an owner can change the mode at will.
    if (st.st_uid != ::geteuid() && st.st_uid != 0) {
        const passwd* owner = ::getpwuid(st.st_uid);
        return "pertence a outro usuário (" +
               (owner && owner->pw_name ? std::string(owner->pw_name) : std::to_string(st.st_uid)) +
               ")";
    }
    // Only the write bits matter here: 0755 passes, 0775 leaves 020 and is reported.
    if ((st.st_mode & 022) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return std::string("o grupo ou outros usuários podem alterá-lo (modo ") + mode + ")";
    }
    return std::nullopt;
}

std::filesystem::path programFolder() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

std::string sealForUser(const std::string& secret) {
    return secret;
}

std::string unsealForUser(const std::string& sealed) {
    return sealed;
}

void replacePrivateFile(const std::filesystem::path& file, const std::string& content) {
    // mkstemp creates the file 0600 before any byte is written.
    std::string temporary = file.string() + ".XXXXXX";
    // mkstemp writes the name it chose over the X's, so `temporary` then names the real file. It
    // lies beside the target because rename cannot cross file systems.
    Descriptor fd{::mkstemp(temporary.data())};
    if (fd.fd < 0)
        fail(errno, file);
    // The error comes by value, as unlink may change errno.
    auto abandon = [&](int error) {
        ::unlink(temporary.c_str());
        fail(error, file);
    };
    if (::fchmod(fd.fd, 0600) != 0)
        abandon(errno);
    std::size_t written = 0;
    // write may take fewer bytes than asked: after 4 of 10, the next call sends the remaining 6.
    while (written < content.size()) {
        ssize_t n = ::write(fd.fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            abandon(errno);
        written += static_cast<std::size_t>(n);
    }
    // Flushed before the rename, so the final name never points to content not yet on disk.
    if (::fsync(fd.fd) != 0)
        abandon(errno);
    if (::rename(temporary.c_str(), file.c_str()) != 0)
        abandon(errno);
}

std::optional<std::string> readFileIfPresent(const std::filesystem::path& file) {
    Descriptor fd{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    if (fd.fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        fail(errno, file);
    }
    std::string content;
    char buffer[512];
    for (;;) {
        ssize_t n = ::read(fd.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved before the wipe and the closing that follow, which could change errno.
            const int error = errno;
            wipe(content);
            fail(error, file);
        }
        if (n == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    // volatile keeps the compiler from dropping writes to a buffer nobody reads again.
    volatile char* b = buffer;
    for (std::size_t i = 0; i < sizeof buffer; ++i) b[i] = 0;
    return content;
}

bool standardInputIsTerminal() {
    return ::isatty(STDIN_FILENO) != 0;
}

bool standardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) != 0;
}

std::string userName() {
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
        return entry->pw_name;
    if (auto user = environmentVariable("USER"))
        return *user;
    return std::to_string(::geteuid());
}

std::tm localTime(std::time_t moment) {
    std::tm local{};
    ::localtime_r(&moment, &local);
    return local;
}

void wipe(std::string& text) {
    volatile char* p = text.data();
    // Must come before clear, which sets the size to 0 and would leave nothing to overwrite.
    for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

}  // namespace conferez::platform
