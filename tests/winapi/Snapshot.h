#pragma once

#include <string>
#include <vector>

#include "winapi/NativeWindow.h"

namespace conferez::test {

// The text of a control (WM_GETTEXT), UTF-8.
std::string textOf(HWND control);

// The text colour the window gives an edit: what it answers WM_CTLCOLOREDIT for it, read from the
// device context, as "#rrggbb".
std::string textColour(winapi::NativeWindow& window, HWND edit);

// A colour as "#rrggbb".
std::string colourText(COLORREF colour);

// A Unix path as Wine's programs open it (Z: is the Unix root); other paths as they are.
std::string windowsPath(const std::string& path);

// The PNG of what the screen shows of the window's client area.
void saveScreenshot(winapi::NativeWindow& window, const std::string& file);
// The same of any top-level window, a dialog's say.
void saveScreenshot(HWND window, const std::string& file);

}  // namespace conferez::test
