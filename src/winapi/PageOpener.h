#pragma once

#include <filesystem>

namespace conferez::winapi {

// Opens a page the window wrote, in the user's default browser; behind an interface so that a
// test records the call instead of starting a browser.
class PageOpener {
  public:
    virtual ~PageOpener() = default;
    // Raises when the system could not open it.
    virtual void open(const std::filesystem::path& file) = 0;
};

// The running program's: the shell's "open" verb.
class ShellPageOpener : public PageOpener {
  public:
    void open(const std::filesystem::path& file) override;
};

}  // namespace conferez::winapi
