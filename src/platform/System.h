#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The few things that Linux and Windows do their own way. Every text here is UTF-8, whatever the
// system's own encoding of it.
namespace conferez::platform {

// Whether the server can be reached through a local (Unix) socket: not on Windows, where
// conferez-cli reaches it over TCP only.
#ifdef _WIN32
inline constexpr bool kLocalSockets = false;
#else
inline constexpr bool kLocalSockets = true;
#endif

// Whether a secret kept in a file is sealed for the user by the system (Windows: DPAPI) rather
// than kept as it is in a file that only its owner can read (Linux).
#ifdef _WIN32
inline constexpr bool kSealedSecrets = true;
#else
inline constexpr bool kSealedSecrets = false;
#endif

// What a person does to make a file private, for the messages that refuse one.
#ifdef _WIN32
inline constexpr const char* kMakePrivateHint =
    "em Propriedades > Segurança, deixe só o seu usuário, SYSTEM e Administradores";
#else
inline constexpr const char* kMakePrivateHint = "chmod 600";
#endif

// Called first in main. Linux: the process is not dumpable, so no core file holds the password and
// no other process of the same user may read its memory or environment. Windows: libraries loaded
// by name come from System32 only (never from the program's folder, the current folder or the
// PATH), the console shows UTF-8 (its code pages are put back when the process ends), and a crash
// report leaves the heap out.
void prepareProcess();

// The program's arguments without the program's name, as UTF-8 (on Windows read from the wide
// command line, never through the ANSI code page).
std::vector<std::string> arguments(int argc, char* argv[]);

// An environment variable, nullopt when unset.
std::optional<std::string> environmentVariable(const char* name);

// A path from UTF-8 text and back.
std::filesystem::path pathFromText(const std::string& text);
std::string pathText(const std::filesystem::path& path);

// Where this user's settings and data live. Linux: $XDG_CONFIG_HOME, else ~/.config; and
// $XDG_DATA_HOME, else ~/.local/share. Windows: the local application data folder for both
// (%LOCALAPPDATA%, which does not roam), as the system knows it, never from the environment.
// Raise std::system_error when Windows cannot say.
std::filesystem::path userConfigFolder();
std::filesystem::path userDataFolder();

// Where settings were kept before, when that differs from userConfigFolder: Windows' roaming
// application data folder (%APPDATA%). nullopt on Linux.
std::optional<std::filesystem::path> formerUserConfigFolder();

// Where the program keeps files it can make again (the month pages the window opens). Linux:
// $XDG_CACHE_HOME/conferez, else ~/.cache/conferez. Windows: %LOCALAPPDATA%\conferez\cache.
std::filesystem::path userCacheFolder();

// Creates `folder` readable by its owner only (Linux: 0700; Windows: it inherits the access list
// of the user's profile, which lets no other user in), its parents as usual. An existing folder
// is left as it is. Raises std::system_error.
void createPrivateFolder(const std::filesystem::path& folder);

// Creates `file` readable and writable by its owner only when it does not exist yet (0600 on
// Linux); an existing file is left as it is. Raises std::system_error.
void createPrivateFile(const std::filesystem::path& file);

// Whether `file` is a symbolic link (never followed where a private file is opened), and whether
// users other than its owner may read or write it (Linux: by its mode; Windows: by its access
// list, where SYSTEM and Administrators are not others).
bool isSymbolicLink(const std::filesystem::path& file);
bool othersMayRead(const std::filesystem::path& file);

// Why users other than its owner may read or write `file`, in Portuguese ("outros usuários podem
// ler o arquivo..."); nullopt when none may.
std::optional<std::string> whyOthersMayReadOrWrite(const std::filesystem::path& file);

// Why users other than this one may change `path` (a file, or a folder where they could add one),
// in Portuguese; nullopt when none may or it does not exist. Linux: it belongs to someone other
// than this user and root, or its group or others may write it. Windows: by its owner and access
// list, where SYSTEM, Administrators and TrustedInstaller are not others.
std::optional<std::string> whyOthersMayChange(const std::filesystem::path& path);

// The folder of the running program's executable; empty when the system cannot say.
std::filesystem::path programFolder();

// A program folder that other users may change: the warning both programs give at start, in
// Portuguese, naming the folder and what to do; nullopt when the folder is safe.
std::optional<std::string> programFolderWarning();

// A secret sealed so that only this user can open it (Windows: DPAPI, for the user), and opened
// again; both return their argument unchanged where kSealedSecrets is false. Raise
// std::system_error.
std::string sealForUser(const std::string& secret);
std::string unsealForUser(const std::string& sealed);

// Replaces `file` as a whole with `content`, through a file of its own beside it that only its
// owner can read, flushed to disk and renamed over it: a reader sees the old or the new content
// whole, and nobody else ever reads it. Raises std::system_error.
void replacePrivateFile(const std::filesystem::path& file, const std::string& content);

// The content of `file`, nullopt when it does not exist. Raises std::system_error.
std::optional<std::string> readFileIfPresent(const std::filesystem::path& file);

// Whether standard input or standard error is an interactive terminal (a console on Windows).
bool standardInputIsTerminal();
bool standardErrorIsTerminal();

// The name the operating system knows this user by.
std::string userName();

// A moment in the system's local time (its time zone and summer time).
std::tm localTime(std::time_t moment);

// A warning for the person using the program, in Portuguese: on standard error ("conferez: "
// before it) unless a handler was set (the Windows window shows it in a box). The same text is
// given once per process.
void setWarningHandler(std::function<void(const std::string&)> handler);
void warnOnce(const std::string& text);

// Overwrites the bytes of a text that held a secret, then empties it.
void wipe(std::string& text);

}  // namespace conferez::platform
