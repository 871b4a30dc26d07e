#include "winapi/Clipboard.h"

#include <cstring>
#include <stdexcept>

#include "winapi/Text.h"

namespace conferez::winapi {

void putOnClipboard(HWND owner, const std::string& text) {
    const std::wstring w = wide(text);
    if (!::OpenClipboard(owner))
        throw std::runtime_error("A área de transferência não está disponível");
    ::EmptyClipboard();
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, (w.size() + 1) * sizeof(wchar_t));
    bool placed = false;
    if (memory) {
        if (void* p = ::GlobalLock(memory)) {
            std::memcpy(p, w.c_str(), (w.size() + 1) * sizeof(wchar_t));
            ::GlobalUnlock(memory);
            placed = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        }
        if (!placed)
            ::GlobalFree(memory);
    }
    ::CloseClipboard();
    if (!placed)
        throw std::runtime_error("A área de transferência não aceitou o texto");
}

std::string textOnClipboard(HWND owner) {
    std::string text;
    if (::OpenClipboard(owner)) {
        if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
            if (const auto* p = static_cast<const wchar_t*>(::GlobalLock(data))) {
                text = narrow(p);
                ::GlobalUnlock(data);
            }
        }
        ::CloseClipboard();
    }
    return text;
}

}  // namespace conferez::winapi
