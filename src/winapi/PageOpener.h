#pragma once

#include <filesystem>

#include "form/FrontEnd.h"

namespace conferez::winapi {

// Opens a page in the running program: the shell's "open" verb.
class ShellPageOpener : public form::PageOpener {
  public:
    void open(const std::filesystem::path& file) override;
};

}  // namespace conferez::winapi
