#pragma once

#include <filesystem>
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

// Called first in main. Linux: the process is not dumpable, so no core file holds the password and
// no other process of the same user may read its memory or environment. Windows: the console shows
// UTF-8 (its code pages are put back when the process ends), and a crash report leaves the heap
// out.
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
// $XDG_DATA_HOME, else ~/.local/share. Windows: %APPDATA% (roaming) and %LOCALAPPDATA%.
std::filesystem::path userConfigFolder();
std::filesystem::path userDataFolder();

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
// users other than its owner may read or write it (never, on Windows: a user's folder there is
// private by its access list).
bool isSymbolicLink(const std::filesystem::path& file);
bool othersMayRead(const std::filesystem::path& file);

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

// Overwrites the bytes of a text that held a secret, then empties it.
void wipe(std::string& text);

}  // namespace conferez::platform
