#include "winapi/ControlStyles.h"

#include <commctrl.h>

namespace conferez::winapi {

WindowClass windowClassOf(const form::Control& c) {
    WindowClass made;
    if (!form::shownAtStart(c.role))
        made.style &= ~DWORD(WS_VISIBLE);
    if (c.tabOrder > 0)
        made.style |= WS_TABSTOP;
    if (c.tabOrder > 0 && c.role != form::Role::Truncation)
        made.style |= WS_GROUP;  // the two IAT items are one group for the arrow keys
    switch (c.kind) {
        case form::Kind::Panel:
            made.style |= SS_ETCHEDFRAME | WS_CLIPSIBLINGS;
            break;
        case form::Kind::Edit:
            if (c.role == form::Role::Serial) {
                // Typed, or picked from the printers the database knows.
                made.name = WC_COMBOBOXW;
                made.style |= CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL;
                break;
            }
            made.name = L"EDIT";
            made.extended = WS_EX_CLIENTEDGE;
            made.style |= ES_AUTOHSCROLL | (c.align == form::Align::Right ? ES_RIGHT : ES_LEFT);
            if (c.role == form::Role::Password)
                made.style |= ES_PASSWORD;
            break;
        case form::Kind::DatePicker:
            made.name = DATETIMEPICK_CLASSW;
            made.style |= DTS_SHORTDATEFORMAT;
            break;
        case form::Kind::RadioGroup:
            made.name = L"BUTTON";
            made.style |= BS_GROUPBOX | WS_CLIPSIBLINGS;
            break;
        case form::Kind::RadioItem:
            made.name = L"BUTTON";
            made.style |= BS_AUTORADIOBUTTON;
            break;
        case form::Kind::CheckBox:
            made.name = L"BUTTON";
            made.style |= BS_AUTOCHECKBOX;
            break;
        case form::Kind::Button:
            made.name = L"BUTTON";
            made.style |= BS_PUSHBUTTON;
            break;
        case form::Kind::DifferenceLabel:
            made.style |= SS_RIGHT | SS_NOTIFY | SS_NOPREFIX;
            break;
        case form::Kind::Label:
            made.style |= SS_LEFT | SS_NOPREFIX;
            break;
        case form::Kind::ProgressLine:
            made.style |= SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS;
            break;
    }
    return made;
}

}  // namespace conferez::winapi
