/*
 * Builds a small window at the screen's dpi and runs its own message loop until the operator
 * answers, then returns what was typed. The buttons and the close box only record the answer in
 * the prompt's fields; the loop ends when it sees done. The text is copied while the edit still
 * exists, and only afterwards is the edit emptied, the window destroyed and the copy turned into
 * UTF-8.
 */
#include "winapi/PasswordPrompt.h"

#include <windows.h>

#include <commctrl.h>

#include "winapi/Text.h"
#include "winapi/WindowObject.h"

namespace conferez::winapi {
namespace {

constexpr const wchar_t* kPromptClass = L"conferez.PasswordPrompt";
constexpr int kEditId = 10;

// The prompt's window: an edit and two buttons; it remembers the operator's answer.
class Prompt : private WindowObject {
  public:
    // The handle that create returns is not needed: attach has already stored it in window while
    // the creation was under way.
    Prompt(const std::wstring& title, RECT frame, DWORD style) {
        registerClass(kPromptClass, ICC_STANDARD_CLASSES);
        create(WS_EX_DLGMODALFRAME, kPromptClass, title, style, frame, nullptr, "the prompt");
    }
    ~Prompt() override { close(); }
    // Can be called twice: release nulls the handle, so the destructor does nothing after an
    // explicit close.
    void close() { release(window); }

    HWND window = nullptr;
    HWND edit = nullptr;
    bool done = false;
    bool accepted = false;
    std::wstring password;

  private:
    void attach(HWND handle) override { window = handle; }
    LRESULT handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
            case WM_COMMAND:
                if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                    answer(LOWORD(wParam) == IDOK);
                    return 0;
                }
                break;
            // Skips the default handling, which would destroy the window while the loop still uses
            // it. accepted stays false, so closing counts as cancelling.
            case WM_CLOSE:
                done = true;
                return 0;
            default:
                break;
        }
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
    // Nothing may cross the window procedure: a password that cannot be read is not given.
    void answer(bool ok) {
        accepted = ok;
        try {
            if (accepted)
                password = windowText(edit);
        } catch (...) {
            accepted = false;
            password.clear();
        }
        done = true;
    }
};

}  // namespace

std::optional<std::string> askDefaultPassword() {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    const int dpi = screenDpi();
    // Scales a length given at 96 dpi: at 144 dpi the client width of 300 becomes 450.
    auto s = [dpi](int v) { return ::MulDiv(v, dpi, 96); };
    HFONT font = windowFont(dpi);

    constexpr DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    RECT frame{0, 0, s(300), s(100)};
    ::AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
    // create takes the size as right minus left, so adding the frame's width to CW_USEDEFAULT
    // cancels out again and leaves the place to Windows but the size exact.
    Prompt prompt(L"conferez",
                  {CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT + frame.right - frame.left,
                   CW_USEDEFAULT + frame.bottom - frame.top},
                  style);
    HWND window = prompt.window;
    auto child = [&](const wchar_t* cls, const wchar_t* text, DWORD extra, DWORD ex, int x, int y,
                     int w, int h, int id) {
        HWND hwnd =
            ::CreateWindowExW(ex, cls, text, WS_CHILD | WS_VISIBLE | extra, s(x), s(y), s(w), s(h),
                              window, reinterpret_cast<HMENU>(INT_PTR(id)), instance, nullptr);
        ::SendMessageW(hwnd, WM_SETFONT, WPARAM(font), FALSE);
        return hwnd;
    };
    child(L"STATIC", wide("Senha padrão da conexão:").c_str(), SS_LEFT, 0, 10, 10, 280, 16, -1);
    prompt.edit = child(L"EDIT", L"", ES_PASSWORD | ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP,
                        WS_EX_CLIENTEDGE, 10, 28, 280, 24, kEditId);
    ::SendMessageW(prompt.edit, EM_SETPASSWORDCHAR, L'*', 0);
    child(L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 0, 130, 64, 75, 25, IDOK);
    child(L"BUTTON", L"Cancelar", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 0, 215, 64, 75, 25,
          IDCANCEL);
    ::ShowWindow(window, SW_SHOWNORMAL);
    ::SetFocus(prompt.edit);

    MSG msg;
    while (!prompt.done && ::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Gives the window a dialog's keyboard: Tab moves between the controls, Enter arrives as
        // IDOK and Esc as IDCANCEL.
        if (!::IsDialogMessageW(window, &msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    // Nothing of the password stays in the edit or in the prompt's copy.
    ::SetWindowTextW(prompt.edit, L"");
    prompt.close();
    ::DeleteObject(font);
    // Also taken when WM_QUIT ends the loop before an answer.
    if (!prompt.accepted)
        return std::nullopt;
    std::string password = narrow(prompt.password);
    ::SecureZeroMemory(prompt.password.data(), prompt.password.size() * sizeof(wchar_t));
    return password;
}

}  // namespace conferez::winapi
