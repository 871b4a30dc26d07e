#include "winapi/DatePicker.h"

#include <commctrl.h>

#include <optional>
#include <string>
#include <utility>

#include "winapi/Clipboard.h"

namespace conferez::winapi {

DatePickerTyping::DatePickerTyping(std::function<std::optional<CalendarDate>()> shown,
                                   std::function<void(const CalendarDate&)> show)
    : shown_(std::move(shown)), show_(std::move(show)) {}

void DatePickerTyping::attach(HWND picker) {
    ::SetWindowSubclass(picker, &DatePickerTyping::keys, 1, reinterpret_cast<DWORD_PTR>(this));
}

LRESULT CALLBACK DatePickerTyping::keys(HWND picker, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR, DWORD_PTR typing) {
    auto& self = *reinterpret_cast<DatePickerTyping*>(typing);
    switch (message) {
        case WM_SETFOCUS:
            self.typing_.restart();
            break;
        case WM_PASTE:
            self.paste(picker);
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_INSERT && (::GetKeyState(VK_SHIFT) & 0x8000)) {
                self.paste(picker);
                return 0;
            }
            break;
        case WM_CHAR:
            if (wParam == 0x16) {  // Ctrl+V
                self.paste(picker);
                return 0;
            }
            if (self.type(char32_t(wParam)))
                return 0;
            break;
        case WM_NCDESTROY:
            ::RemoveWindowSubclass(picker, &DatePickerTyping::keys, 1);
            break;
        default:
            break;
    }
    return ::DefSubclassProc(picker, message, wParam, lParam);
}

bool DatePickerTyping::type(char32_t key) {
    // A picker that holds no day types over the form's first.
    const std::optional<CalendarDate> typed =
        typing_.type(key, shown_().value_or(form::kFirstDate));
    if (!typed)
        return false;
    show_(*typed);
    return true;
}

// The clipboard is opened for the picker's window, the form.
void DatePickerTyping::paste(HWND picker) {
    typing_.restart();
    if (const std::optional<CalendarDate> pasted =
            form::typedDate(textOnClipboard(::GetParent(picker))))
        show_(*pasted);
}

}  // namespace conferez::winapi
