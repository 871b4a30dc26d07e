#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace conferez::settings {

// The IAT mode kept for each printer of this user, by serial number as the database gives it:
// "iat-modes" in the settings folder, readable and writable by its owner only (0600 in a 0700
// folder; on Windows the folder's own access list), never through a symbolic link; a file that
// others may read or write is refused, since its modes decide what a correction writes.
class PrinterModes {
  public:
    // The modes of `file` (none when it does not exist). Raises std::runtime_error naming the
    // file when it cannot be read or is refused.
    explicit PrinterModes(std::filesystem::path file = defaultFile());

    static std::filesystem::path defaultFile();

    // The IAT index kept for `serial` (0 rounding, 1 truncation), none when none is kept.
    std::optional<int> mode(const std::string& serial) const;
    // The IAT index kept for `serial`, else `fallback`.
    int modeOr(const std::string& serial, int fallback) const;
    const std::map<std::string, int>& all() const { return modes_; }

    // Keep `iatMode` for `serial` (nullopt: keep none) and store the file whole at once; a mode
    // already kept is not written again. Raises std::runtime_error naming the file.
    void set(const std::string& serial, std::optional<int> iatMode);
    // Keep none at all.
    void clear();

  private:
    void store() const;

    std::filesystem::path file_;
    std::map<std::string, int> modes_;
};

}  // namespace conferez::settings
