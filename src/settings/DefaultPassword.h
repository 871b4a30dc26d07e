#pragma once

#include <filesystem>
#include <string>

namespace conferez::settings {

// The folder that holds this user's settings: $CONFEREZ_SETTINGS_DIR when set and not empty,
// else $XDG_CONFIG_HOME/conferez, else $HOME/.config/conferez (on Windows the local application
// data folder's conferez, %LOCALAPPDATA%\conferez, which does not roam).
std::filesystem::path settingsDirectory();

// The file that holds the default password of the connection: "default-password" in the settings
// folder; on Windows "default-password.dpapi", the password sealed for the user by Windows
// (DPAPI), which no other account can open.
std::filesystem::path defaultPasswordFile();

// Whether a default password is configured: its file exists (on Windows, or a clear-text file of
// an earlier version, which readDefaultPassword seals).
bool defaultPasswordConfigured();

// The configured default password, without trailing line breaks; empty when none is configured
// (no file). On Windows, a clear-text "default-password" left by an earlier version (in the
// settings folder, or in the roaming %APPDATA%\conferez) is read once, stored sealed and removed.
// Raises std::runtime_error naming the file, never its content, when it exists but cannot be read
// or opened.
std::string readDefaultPassword();

// Stores the default password: the folder is created readable by its owner only (0700; on
// Windows, an access list of its own for the user, SYSTEM and Administrators), the file is
// replaced as a whole by one that only its owner can read and write (0600; on Windows the same
// access list, and the content sealed for the user), so the password is never readable by
// others, not even for a moment. Raises std::runtime_error on failure.
void writeDefaultPassword(const std::string& password);

// Reads one line from standard input as readLineWithoutEcho does (echo off and a prompt on a
// terminal) and stores it as the default password.
// Returns the process exit status; what it prints never includes the password.
int setDefaultPasswordFromStandardInput();

}  // namespace conferez::settings
