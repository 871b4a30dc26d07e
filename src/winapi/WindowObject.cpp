#include "winapi/WindowObject.h"

#include <commctrl.h>

#include <stdexcept>

#include "form/Form.h"
#include "winapi/Text.h"

namespace conferez::winapi {

int screenDpi() {
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

HFONT windowFont(int dpi, int pixelSize) {
    return ::CreateFontW(-::MulDiv(pixelSize, dpi, 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                         DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                         CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS,
                         wide(form::kFontFamily).c_str());
}

std::wstring windowText(HWND window) {
    // One character more for the terminator, which the count of copied characters then cuts off:
    // "abc" takes a buffer of 4 and ends at 3.
    std::wstring text(std::size_t(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(std::size_t(::GetWindowTextW(window, text.data(), int(text.size()))));
    return text;
}

void WindowObject::registerClass(const wchar_t* className, DWORD commonControls, bool programIcon) {
    INITCOMMONCONTROLSEX common{sizeof common, commonControls};
    ::InitCommonControlsEx(&common);
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = &WindowObject::procedure;
    c.hInstance = ::GetModuleHandleW(nullptr);
    c.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    if (programIcon)
        c.hIcon = ::LoadIconW(c.hInstance, MAKEINTRESOURCEW(1));
    c.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
    c.lpszClassName = className;
    // A class that exists already is fine, so a second window of the same class can be made.
    if (!::RegisterClassExW(&c) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw std::runtime_error("a window class cannot be registered");
}

HWND WindowObject::create(DWORD extendedStyle, const wchar_t* className, const std::wstring& title,
                          DWORD style, RECT place, HWND owner, const char* what) {
    HWND handle =
        ::CreateWindowExW(extendedStyle, className, title.c_str(), style, place.left, place.top,
                          place.right - place.left, place.bottom - place.top, owner, nullptr,
                          ::GetModuleHandleW(nullptr), static_cast<WindowObject*>(this));
    if (!handle)
        throw std::runtime_error(std::string(what) + " cannot be created");
    return handle;
}

void WindowObject::release(HWND& handle) {
    // The pointer is cleared first, so the messages sent during destruction no longer reach the
    // object.
    if (handle) {
        ::SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
        ::DestroyWindow(handle);
        handle = nullptr;
    }
}

LRESULT CALLBACK WindowObject::procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* object =
            static_cast<WindowObject*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, LONG_PTR(object));
        object->attach(hwnd);
    }
    // Still null for messages that come before WM_NCCREATE; those get the default handling.
    auto* object = reinterpret_cast<WindowObject*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_NCDESTROY)
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    if (!object || message == WM_NCDESTROY)
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    return object->handleMessage(hwnd, message, wParam, lParam);
}

}  // namespace conferez::winapi
