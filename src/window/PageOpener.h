#pragma once

#include <filesystem>

namespace conferez {

// Opens a page the window wrote, in the user's default browser; behind an interface so that a
// test records the call instead of starting a browser.
class PageOpener {
  public:
    virtual ~PageOpener() = default;
    // Raises when the system could not open it.
    virtual void open(const std::filesystem::path& file) = 0;
};

// The running program's: QDesktopServices.
class DesktopPageOpener : public PageOpener {
  public:
    void open(const std::filesystem::path& file) override;
};

}  // namespace conferez
