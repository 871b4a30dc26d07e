#include "winapi/MessageBoxes.h"

#include "winapi/Dialogs.h"
#include "winapi/Text.h"

namespace conferez::winapi {

void SystemMessageBoxes::information(HWND owner, const std::string& title,
                                     const std::string& text) {
    ::MessageBoxW(owner, wide(text).c_str(), wide(title).c_str(), MB_OK | MB_ICONINFORMATION);
}

void SystemMessageBoxes::error(HWND owner, const std::string& title, const std::string& text) {
    ::MessageBoxW(owner, wide(text).c_str(), wide(title).c_str(), MB_OK | MB_ICONERROR);
}

// The owner is disabled while the dialog shows, and the dialog's own loop runs until it ends. A
// quit request ends the loop too and is posted again for the program's loop.
bool SystemMessageBoxes::showDialog(HWND owner, Dialog& dialog) {
    const bool ownerWasEnabled = owner && !::EnableWindow(owner, FALSE);
    ::ShowWindow(dialog.handle(), SW_SHOWNORMAL);
    if (HWND focus = dialog.initialFocus())
        ::SetFocus(focus);
    MSG message;
    while (!dialog.ended()) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            ::PostQuitMessage(int(message.wParam));
            break;
        }
        if (got == -1)
            break;
        if (!::IsDialogMessageW(dialog.handle(), &message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    // The owner is enabled before the dialog hides, so that it takes the activation back.
    if (ownerWasEnabled)
        ::EnableWindow(owner, TRUE);
    ::ShowWindow(dialog.handle(), SW_HIDE);
    if (owner)
        ::SetActiveWindow(owner);
    return dialog.ended() && dialog.accepted();
}

}  // namespace conferez::winapi
