#pragma once

#include <filesystem>

#include "form/FrontEnd.h"

namespace conferez {

// Opens a page in the running program: QDesktopServices.
class DesktopPageOpener : public form::PageOpener {
  public:
    void open(const std::filesystem::path& file) override;
};

}  // namespace conferez
