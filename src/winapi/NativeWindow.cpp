#include "winapi/NativeWindow.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <optional>
#include <stdexcept>
#include <utility>

#include "winapi/ControlStyles.h"
#include "winapi/Dialogs.h"
#include "winapi/Text.h"

namespace conferez::winapi {
namespace {

constexpr const wchar_t* kWindowClass = L"conferez.Form1";
// Control identifiers: the table's row plus these, so a control and its caption never share one.
constexpr int kFirstControlId = 100;
constexpr int kFirstCaptionId = 300;
// The height of the serial number's drop-down list, at 96 dpi.
constexpr int kPrinterListHeight = 240;

int controlId(std::size_t index) {
    return kFirstControlId + int(index);
}

}  // namespace

NativeWindow::NativeWindow(const std::string& defaultPassword, MessageBoxes* boxes, int dpi)
    : form::FormWindow(&shellOpener_),
      ownBoxes_(boxes ? nullptr : std::make_unique<SystemMessageBoxes>()),
      boxes_(boxes ? boxes : ownBoxes_.get()),
      dpi_(dpi > 0 ? dpi : screenDpi()),
      dateTyping_([this] { return controlDate(form::indexOf(form::Role::Date)); },
                  [this](const CalendarDate& date) {
                      setControlDate(form::indexOf(form::Role::Date), date);
                  }) {
    registerClass(kWindowClass,
                  ICC_STANDARD_CLASSES | ICC_DATE_CLASSES | ICC_BAR_CLASSES | ICC_WIN95_CLASSES,
                  true);
    // A fixed single border with a system menu and a minimise button, no maximise, no resizing.
    constexpr DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT frame{0, 0, scaled(form::kClientWidth), scaled(form::kClientHeight)};
    ::AdjustWindowRectEx(&frame, style, FALSE, 0);
    ::OffsetRect(&frame, -frame.left, -frame.top);  // the frame's corner at the screen's
    create(0, kWindowClass, wide(form::kTitle), style, frame, nullptr, "the window");

    font_ = windowFont(dpi_);
    toolTips_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                  WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, form_, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);

    for (std::size_t i = 0; i < form::kControls.size(); ++i) controls_[i] = makeControl(i);
    chainTabOrder();

    showInitialInputs(defaultPassword);
}

NativeWindow::~NativeWindow() {
    release(form_);
    if (font_)
        ::DeleteObject(font_);
    if (serialFont_)
        ::DeleteObject(serialFont_);
}

int NativeWindow::scaled(int pixelsAt96) const {
    return ::MulDiv(pixelsAt96, dpi_, 96);
}

// Edges are scaled, not sizes: neighbours that touch at 96 dpi still touch.
RECT NativeWindow::scaledRect(const form::Geometry& g, int offsetX, int offsetY) const {
    const int left = g.x + offsetX, top = g.y + offsetY;
    return {scaled(left), scaled(top), scaled(left + g.width), scaled(top + g.height)};
}

HWND NativeWindow::makeControl(std::size_t index) {
    const form::Control& c = form::kControls[index];
    // Every control is a child of the form itself, placed where its parent in the table puts it:
    // the dialog manager then walks one keyboard order, and the form gets every notification.
    POINT offset{0, 0};
    if (c.parent) {
        const form::Control& parent = form::kControls[form::indexOf(c.parent)];
        offset = {parent.geometry.x, parent.geometry.y};
    }
    const RECT r = scaledRect(c.geometry, offset.x, offset.y);
    const std::wstring caption = c.caption ? wide(c.caption) : std::wstring();
    const WindowClass made = windowClassOf(c);
    // An edit's caption is a label of its own above it, not its text.
    const bool showsCaption = c.kind != form::Kind::Edit && c.kind != form::Kind::DatePicker;
    // A combo box's height is its list's too.
    const bool combo = c.role == form::Role::Serial;
    const int height = r.bottom - r.top + (combo ? scaled(kPrinterListHeight) : 0);
    HWND control = ::CreateWindowExW(made.extended, made.name, showsCaption ? caption.c_str() : L"",
                                     made.style, r.left, r.top, r.right - r.left, height, form_,
                                     reinterpret_cast<HMENU>(INT_PTR(controlId(index))),
                                     ::GetModuleHandleW(nullptr), nullptr);
    if (!control)
        throw std::runtime_error(std::string("the control ") + c.objectName + " cannot be created");
    ::SendMessageW(control, WM_SETFONT, WPARAM(font_), FALSE);
    setUp(index, control, offset);
    if (combo) {
        fitSerialFont(control);
        fitComboHeight(control, r.bottom - r.top);
    }
    if (c.hint || c.kind == form::Kind::DifferenceLabel)
        addToolTip(index, c.hint ? wide(c.hint).c_str() : L"");
    // A control without a hint of its own shows its group's, as the pointer rests on the group.
    if (!c.hint && c.parent && form::kControls[form::indexOf(c.parent)].hint)
        addToolTip(index, wide(form::kControls[form::indexOf(c.parent)].hint).c_str());
    return control;
}

// What a kind of control needs once made: a password's '*', an edit's caption, the date's format,
// the initial state.
void NativeWindow::setUp(std::size_t index, HWND control, POINT offset) {
    const form::Control& c = form::kControls[index];
    switch (c.kind) {
        case form::Kind::Edit:
            if (c.role == form::Role::Password)
                ::SendMessageW(control, EM_SETPASSWORDCHAR, WPARAM(form::kPasswordCharacter), 0);
            if (c.caption) {
                // The caption right above the edit, as wide as it, on the same edge.
                const RECT a = scaledRect(form::captionGeometry(c.geometry), offset.x, offset.y);
                const DWORD align = c.align == form::Align::Right ? SS_RIGHT : SS_LEFT;
                captions_[index] = ::CreateWindowExW(
                    0, L"STATIC", wide(c.caption).c_str(),
                    WS_CHILD | WS_VISIBLE | SS_NOPREFIX | align, a.left, a.top, a.right - a.left,
                    a.bottom - a.top, form_,
                    reinterpret_cast<HMENU>(INT_PTR(kFirstCaptionId + int(index))),
                    ::GetModuleHandleW(nullptr), nullptr);
                ::SendMessageW(captions_[index], WM_SETFONT, WPARAM(font_), FALSE);
            }
            break;
        case form::Kind::DatePicker:
            // DD/MM/AAAA whatever the system's locale.
            ::SendMessageW(control, DTM_SETFORMATW, 0, LPARAM(L"dd/MM/yyyy"));
            ::SendMessageW(control, DTM_SETMCFONT, WPARAM(font_), FALSE);
            dateTyping_.attach(control);
            break;
        case form::Kind::DifferenceLabel:
            ::SetWindowTextW(control, wide(form::kInitialDifference).c_str());
            break;
        default:
            break;
    }
    if (!form::enabledAtStart(c))
        ::EnableWindow(control, FALSE);
}

// A group box lets the pointer through to the form, so its tool tip is a rectangle of the form;
// any other control's is the control itself.
void NativeWindow::addToolTip(std::size_t index, const wchar_t* text) {
    const form::Control& c = form::kControls[index];
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = form_;
    tool.lpszText = const_cast<wchar_t*>(text);
    if (c.kind == form::Kind::RadioGroup) {
        tool.uFlags = TTF_SUBCLASS;
        tool.uId = UINT_PTR(controlId(index));
        tool.rect = scaledRect(c.geometry);
    } else {
        tool.uFlags = TTF_SUBCLASS | TTF_IDISHWND;
        tool.uId = reinterpret_cast<UINT_PTR>(::GetDlgItem(form_, controlId(index)));
    }
    ::SendMessageW(toolTips_, TTM_ADDTOOLW, 0, LPARAM(&tool));
}

// The id of a control's tool tip, as addToolTip made it.
UINT_PTR NativeWindow::toolOf(std::size_t index) const {
    return form::kControls[index].kind == form::Kind::RadioGroup
               ? UINT_PTR(controlId(index))
               : reinterpret_cast<UINT_PTR>(controls_[index]);
}

// The dialog manager tabs through the children in their Z order: the table's keyboard order
// first, then everything Tab skips, the panel and the group box last so they never cover the
// controls inside them.
void NativeWindow::chainTabOrder() {
    HWND previous = HWND_TOP;
    for (const form::Control* c : form::tabOrder()) {
        HWND control = controls_[std::size_t(c - form::kControls.data())];
        ::SetWindowPos(control, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = control;
    }
    for (std::size_t i = 0; i < form::kControls.size(); ++i) {
        const form::Kind kind = form::kControls[i].kind;
        if (kind == form::Kind::Panel || kind == form::Kind::RadioGroup)
            ::SetWindowPos(controls_[i], HWND_BOTTOM, 0, 0, 0, 0,
                           SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

// The closed combo box as tall as the table's edit: its selection field's height set until the
// box measures what the table says.
void NativeWindow::fitComboHeight(HWND combo, int height) {
    ::SendMessageW(combo, CB_SETMINVISIBLE, form::kPrinterListRows, 0);
    for (int attempt = 0; attempt < 3; ++attempt) {
        RECT now;
        ::GetWindowRect(combo, &now);
        const int off = height - int(now.bottom - now.top);
        if (off == 0)
            return;
        const auto field = int(::SendMessageW(combo, CB_GETITEMHEIGHT, WPARAM(-1), 0));
        ::SendMessageW(combo, CB_SETITEMHEIGHT, WPARAM(-1), LPARAM(field + off));
    }
}

int NativeWindow::serialTextWidth(const std::wstring& text) const {
    HDC dc = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, serialFont_ ? serialFont_ : font_);
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &extent);
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    return int(extent.cx);
}

void NativeWindow::fitSerialFont(HWND combo) {
    COMBOBOXINFO parts{};
    parts.cbSize = sizeof parts;
    if (!::GetComboBoxInfo(combo, &parts))
        return;
    const DWORD margins = DWORD(::SendMessageW(parts.hwndItem, EM_GETMARGINS, 0, 0));
    const int room =
        int(parts.rcItem.right - parts.rcItem.left) - LOWORD(margins) - HIWORD(margins) - scaled(2);
    const std::wstring wideSerial = wide(form::kWideSerial);
    for (int size = form::kFontPixelSize; size > 8 && serialTextWidth(wideSerial) > room; --size) {
        if (serialFont_)
            ::DeleteObject(serialFont_);
        serialFont_ = windowFont(dpi_, size - 1);
    }
    if (serialFont_)
        ::SendMessageW(combo, WM_SETFONT, WPARAM(serialFont_), FALSE);
}

void NativeWindow::show(int showCommand) {
    ::ShowWindow(form_, showCommand);
    ::UpdateWindow(form_);
    ::SetFocus(controls_[form::indexOf(form::Role::Filtrar)]);
}

HWND NativeWindow::control(std::string_view objectName) const {
    constexpr std::string_view kCaption = form::kCaptionSuffix;
    const std::size_t i = form::indexOf(objectName);
    if (i < controls_.size())
        return controls_[i];
    if (objectName.ends_with(kCaption)) {
        const std::size_t edit =
            form::indexOf(objectName.substr(0, objectName.size() - kCaption.size()));
        if (edit < captions_.size())
            return captions_[edit];
    }
    return nullptr;
}

std::string NativeWindow::hint(std::string_view objectName) const {
    const std::size_t i = form::indexOf(objectName);
    if (i >= controls_.size())
        return {};
    std::wstring text(1024, L'\0');
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = form_;
    tool.uId = toolOf(i);
    tool.lpszText = text.data();
    ::SendMessageW(toolTips_, TTM_GETTEXTW, text.size(), LPARAM(&tool));
    text.resize(std::wcslen(text.c_str()));
    return narrow(text);
}

// A difference label is as wide as its text, never narrower than designed, and keeps its right
// edge under the right edge of its amount edit: a long difference grows to the left.
void NativeWindow::setDifferenceCaption(std::size_t index, const std::wstring& caption) {
    HWND label = controls_[index];
    const RECT designed = scaledRect(form::kControls[index].geometry);
    HDC dc = ::GetDC(label);
    HGDIOBJ old = ::SelectObject(dc, font_);
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, caption.c_str(), int(caption.size()), &extent);
    ::SelectObject(dc, old);
    ::ReleaseDC(label, dc);
    const int width = std::max(int(extent.cx), scaled(form::kDifferenceMinimumWidth));
    ::SetWindowTextW(label, caption.c_str());
    ::SetWindowPos(label, nullptr, designed.right - width, designed.top, width,
                   designed.bottom - designed.top, SWP_NOZORDER | SWP_NOACTIVATE);
    ::InvalidateRect(form_, nullptr, TRUE);
}

Dialog::Frame NativeWindow::dialogFrame() const {
    return {form_, font_, dpi_, boxes_, dialogArea_};
}

void NativeWindow::showDetails(const reports::DetailsTable& table) {
    DetailsDialog dialog(dialogFrame(), table);
    boxes_->showDialog(form_, dialog);
}

form::UndoAnswer NativeWindow::confirmUndo(const form::UndoQuestion& question) {
    UndoDialog dialog(dialogFrame(), question);
    if (!boxes_->showDialog(form_, dialog))
        return form::UndoAnswer::Cancel;
    return dialog.theDayOnly() ? form::UndoAnswer::TheDayOnly : form::UndoAnswer::Undo;
}

void NativeWindow::showMonthResult(const std::string& summary,
                                   const MonthCorrectionResult& result) {
    MonthResultDialog dialog(dialogFrame(), summary, result);
    boxes_->showDialog(form_, dialog);
}

// The list replaced whole; the serial number typed stays as it is.
void NativeWindow::showPrinters(const std::vector<std::string>& serials) {
    HWND combo = controls_[form::indexOf(form::Role::Serial)];
    const std::wstring typed = windowText(combo);
    completing_ = true;
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    // The list as wide as its widest serial number (with room for its scroll bar), never cut.
    int widest = serialTextWidth(wide(form::kWideSerial));
    for (const std::string& serial : serials) {
        const std::wstring item = wide(serial);
        ::SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(item.c_str()));
        widest = std::max(widest, serialTextWidth(item));
    }
    ::SendMessageW(combo, CB_SETDROPPEDWIDTH,
                   WPARAM(widest + ::GetSystemMetrics(SM_CXVSCROLL) + scaled(12)), 0);
    ::SetWindowTextW(combo, typed.c_str());
    completing_ = false;
}

void NativeWindow::completeSerial() {
    if (completing_)
        return;
    HWND combo = controls_[form::indexOf(form::Role::Serial)];
    const std::wstring typed = windowText(combo);
    const std::wstring before = std::exchange(typedSerial_, typed);
    // Nothing is completed while the operator deletes.
    if (typed.empty() || typed.size() <= before.size())
        return;
    const auto found =
        ::SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(typed.c_str())) != CB_ERR
            ? LRESULT(CB_ERR)
            : ::SendMessageW(combo, CB_FINDSTRING, WPARAM(-1), LPARAM(typed.c_str()));
    if (found == CB_ERR)
        return;
    std::wstring item(std::size_t(::SendMessageW(combo, CB_GETLBTEXTLEN, found, 0)) + 1, L'\0');
    item.resize(std::size_t(::SendMessageW(combo, CB_GETLBTEXT, found, LPARAM(item.data()))));
    if (item.size() <= typed.size())
        return;
    completing_ = true;
    ::SetWindowTextW(combo, item.c_str());
    ::SendMessageW(combo, CB_SETEDITSEL, 0, MAKELPARAM(typed.size(), -1));
    completing_ = false;
}

// A printer picked from the list gives the controller its printer.
void NativeWindow::pickSerial() {
    HWND combo = controls_[form::indexOf(form::Role::Serial)];
    const auto picked = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (picked == CB_ERR)
        return;
    std::wstring item(std::size_t(::SendMessageW(combo, CB_GETLBTEXTLEN, picked, 0)) + 1, L'\0');
    item.resize(std::size_t(::SendMessageW(combo, CB_GETLBTEXT, picked, LPARAM(item.data()))));
    typedSerial_ = item;
    controller().pickPrinter(narrow(item));
}

form::MonthChoice NativeWindow::showMonth(const form::MonthView& view, bool) {
    MonthDialog dialog(dialogFrame(), view);
    if (!boxes_->showDialog(form_, dialog))
        return {form::MonthChoice::Close};
    return dialog.choice();
}

bool NativeWindow::confirmMonthCorrection(const std::string& question,
                                          const std::vector<form::MonthCorrectionRow>& rows) {
    MonthCorrectionDialog dialog(dialogFrame(), question, rows);
    return boxes_->showDialog(form_, dialog);
}

// The wait cursor from a click until its step ends or its first box opens; WM_SETCURSOR keeps it.
void NativeWindow::setWaitCursor(bool shown) {
    waiting_ = shown;
    ::SetCursor(::LoadCursorW(nullptr, shown ? IDC_WAIT : IDC_ARROW));
}

void NativeWindow::showError(const std::string& text) {
    boxes_->error(form_, kProgramName, text);
}

void NativeWindow::showMessage(const std::string& message) {
    boxes_->information(form_, kProgramName, message);
}

LRESULT NativeWindow::handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: {
            // Esc while a long step runs, as "Parar".
            if (LOWORD(wParam) == IDCANCEL && askToStop())
                return 0;
            const std::size_t index = std::size_t(LOWORD(wParam) - kFirstControlId);
            if (index == form::indexOf(form::Role::Serial)) {
                if (HIWORD(wParam) == CBN_EDITCHANGE)
                    completeSerial();
                else if (HIWORD(wParam) == CBN_SELENDOK)
                    pickSerial();
                return 0;
            }
            if (HIWORD(wParam) == BN_CLICKED && index < form::kControls.size() &&
                form::kControls[index].kind == form::Kind::Button) {
                clicked(form::kControls[index].role);
                return 0;
            }
            break;
        }
        case WM_CTLCOLOREDIT: {
            // The colour a pass gave a sales total; every other edit as the system draws it.
            HDC dc = reinterpret_cast<HDC>(wParam);
            const auto row =
                std::size_t(::GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) - kFirstControlId);
            if (row < textColours_.size() && textColours_[row]) {
                ::SetTextColor(dc, *textColours_[row]);
                ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
                return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
            }
            break;
        }
        case WM_SETCURSOR:
            if (waiting_) {
                ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
                return TRUE;
            }
            break;
        case WM_CLOSE:
            // While a long step runs the window stays: closing it asks the step to stop.
            if (askToStop())
                return 0;
            ::DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            form_ = nullptr;
            if (quitOnClose_)
                ::PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

std::string NativeWindow::controlText(std::size_t row) const {
    return narrow(windowText(controls_[row]));
}

std::optional<CalendarDate> NativeWindow::controlDate(std::size_t row) const {
    SYSTEMTIME day{};
    if (::SendMessageW(controls_[row], DTM_GETSYSTEMTIME, 0, LPARAM(&day)) != GDT_VALID)
        return std::nullopt;
    return CalendarDate{day.wYear, day.wMonth, day.wDay};
}

bool NativeWindow::isControlChecked(std::size_t row) const {
    return ::SendMessageW(controls_[row], BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void NativeWindow::setControlText(std::size_t row, const std::string& text) {
    if (form::kControls[row].kind == form::Kind::DifferenceLabel) {
        setDifferenceCaption(row, wide(text));
        return;
    }
    if (form::kControls[row].role == form::Role::Serial)
        typedSerial_.clear();  // a serial number put in is no typing to complete
    ::SetWindowTextW(controls_[row], wide(text).c_str());
}

void NativeWindow::setControlDate(std::size_t row, const CalendarDate& date) {
    SYSTEMTIME day{};
    day.wYear = WORD(date.year);
    day.wMonth = WORD(date.month);
    day.wDay = WORD(date.day);
    ::SendMessageW(controls_[row], DTM_SETSYSTEMTIME, GDT_VALID, LPARAM(&day));
}

void NativeWindow::checkControl(std::size_t row, bool checked) {
    ::SendMessageW(controls_[row], BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Drawn as the form answers WM_CTLCOLOREDIT for the edit.
void NativeWindow::setControlColour(std::size_t row, Rgb colour) {
    textColours_[row] = RGB(colour.red, colour.green, colour.blue);
    ::InvalidateRect(controls_[row], nullptr, TRUE);
}

void NativeWindow::setControlHint(std::size_t row, const std::string& hint) {
    const std::wstring text = wide(hint);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = form_;
    tool.uId = toolOf(row);
    tool.lpszText = const_cast<wchar_t*>(text.c_str());
    ::SendMessageW(toolTips_, TTM_UPDATETIPTEXTW, 0, LPARAM(&tool));
}

void NativeWindow::enableControl(std::size_t row, bool enabled) {
    ::EnableWindow(controls_[row], enabled);
}

void NativeWindow::showControl(std::size_t row, bool shown) {
    ::ShowWindow(controls_[row], shown ? SW_SHOWNA : SW_HIDE);
}

void NativeWindow::focusControl(std::size_t row) {
    ::SetFocus(controls_[row]);
}

// Until a message comes (one of the window's, or the step's call posted by wake) or the time
// is up.
void NativeWindow::waitForWindowEvents(int milliseconds) {
    ::MsgWaitForMultipleObjectsEx(0, nullptr, DWORD(milliseconds), QS_ALLINPUT,
                                  MWMO_INPUTAVAILABLE);
    handlePendingEvents();
}

void NativeWindow::wake() {
    if (HWND form = form_)
        ::PostMessageW(form, WM_NULL, 0, 0);
}

// What changed is painted first; a WM_QUIT is left for the program's loop, once the step is over.
void NativeWindow::handlePendingEvents() {
    ::UpdateWindow(controls_[form::indexOf(form::Role::Progress)]);
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            ::PostQuitMessage(int(message.wParam));
            break;
        }
        if (!form_ || !::IsDialogMessageW(form_, &message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
}

}  // namespace conferez::winapi
