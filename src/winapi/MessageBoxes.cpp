#include "winapi/MessageBoxes.h"

#include "winapi/Text.h"

namespace conferez::winapi {

void SystemMessageBoxes::information(HWND owner, const std::string& title,
                                     const std::string& text) {
    ::MessageBoxW(owner, wide(text).c_str(), wide(title).c_str(), MB_OK | MB_ICONINFORMATION);
}

void SystemMessageBoxes::error(HWND owner, const std::string& title, const std::string& text) {
    ::MessageBoxW(owner, wide(text).c_str(), wide(title).c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace conferez::winapi
