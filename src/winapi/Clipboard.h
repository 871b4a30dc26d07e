#pragma once

#include <windows.h>

#include <string>

namespace conferez::winapi {

// Puts a UTF-8 text on the clipboard as CF_UNICODETEXT. Raises when the clipboard cannot be had.
void putOnClipboard(HWND owner, const std::string& text);
// The clipboard's CF_UNICODETEXT as UTF-8; empty when it holds none or cannot be had.
std::string textOnClipboard(HWND owner);

}  // namespace conferez::winapi
