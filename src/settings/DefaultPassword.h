#pragma once

#include <filesystem>
#include <string>

namespace conferez::settings {

// The folder that holds this user's settings: $CONFEREZ_SETTINGS_DIR when set and not empty,
// else $XDG_CONFIG_HOME/conferez, else $HOME/.config/conferez (%APPDATA%\conferez on Windows).
std::filesystem::path settingsDirectory();

// The file that holds the default password of the connection.
std::filesystem::path defaultPasswordFile();

// The configured default password, without trailing line breaks; empty when none is configured
// (no file). Raises std::runtime_error naming the file, never its content, when it exists but
// cannot be read.
std::string readDefaultPassword();

// Stores the default password: the folder is created readable by its owner only (0700; on
// Windows, inside the user's profile), the file is replaced as a whole by one that only its owner
// can read and write (0600), so the password is never readable by others, not even for a moment.
// Raises std::runtime_error on failure.
void writeDefaultPassword(const std::string& password);

// Reads one line from standard input as readLineWithoutEcho does (echo off and a prompt on a
// terminal) and stores it as the default password.
// Returns the process exit status; what it prints never includes the password.
int setDefaultPasswordFromStandardInput();

}  // namespace conferez::settings
