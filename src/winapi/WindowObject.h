#pragma once

#include <windows.h>

#include <string>

#include "form/Form.h"

namespace conferez::winapi {

// The screen's dpi; 96 when it cannot be read.
int screenDpi();
// The form's face at its height (form::kFontFamily, form::kFontPixelSize at 96 dpi), or at
// `pixelSize` at 96 dpi, scaled to `dpi`.
HFONT windowFont(int dpi, int pixelSize = form::kFontPixelSize);
// A window's text: an edit's, a label's.
std::wstring windowText(HWND window);

// One of our top-level windows: the object behind an HWND. Every class of ours is registered with
// the one window procedure here, which finds the object from the handle and hands it each message
// from WM_NCCREATE on; after WM_NCDESTROY, or once the object let go of its window, no message
// reaches it.
class WindowObject {
  public:
    WindowObject(const WindowObject&) = delete;
    WindowObject& operator=(const WindowObject&) = delete;

  protected:
    WindowObject() = default;
    virtual ~WindowObject() = default;

    // Registers a window class of ours once; the program's icon when `programIcon`. The common
    // controls of `commonControls` (ICC_...) are loaded first. Raises when it cannot be done.
    static void registerClass(const wchar_t* className, DWORD commonControls,
                              bool programIcon = false);
    // Creates the window of this object; raises with `what` when it cannot be created.
    HWND create(DWORD extendedStyle, const wchar_t* className, const std::wstring& title,
                DWORD style, RECT place, HWND owner, const char* what);
    // Destroys the window without any more of its messages reaching this object.
    static void release(HWND& handle);

    // Called once the window exists, before any other message: the handle to keep.
    virtual void attach(HWND handle) = 0;
    virtual LRESULT handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) = 0;

  private:
    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};

}  // namespace conferez::winapi
