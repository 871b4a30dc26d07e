#pragma once

#include <windows.h>

#include "form/Form.h"

namespace conferez::winapi {

// The window class and styles of a control of the table.
struct WindowClass {
    const wchar_t* name = L"STATIC";
    DWORD style = WS_CHILD | WS_VISIBLE;
    DWORD extended = 0;
};

// What a control of the form table is made with: its kind's class and styles, hidden when the
// form does not show it at start, a keyboard stop and a group where the table's tab order says.
WindowClass windowClassOf(const form::Control& c);

}  // namespace conferez::winapi
