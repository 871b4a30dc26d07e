/*
 * Implements the dialog window and the concrete dialogs built on it: a sortable breakdown, an undo
 * confirmation, a month's calendar, and the confirmation and result of a month's correction. Each
 * concrete constructor turns its data into labels, grids and buttons, and the order of these calls
 * is the order on screen. Messages enter through handleMessage, which asks command() and notify()
 * before acting itself; MonthDialog uses both to turn a click or Enter on a day into a stored
 * choice. The outcome is left in members that are set before end() is called. Grid rows carry
 * their place in the source table, by which highlights, sort keys and hints are found.
 */
#include "winapi/Dialogs.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <exception>
#include <stdexcept>

#include "passes/ErrorText.h"
#include "reports/Texts.h"
#include "winapi/Text.h"

namespace conferez::winapi {
namespace {

constexpr const wchar_t* kDialogClass = L"conferez.Dialog";
// Grid ids count up from here with the controls added so far, so a button's id must stay out of
// this range.
constexpr int kFirstControlId = 1000;
// Sizes at 96 dpi. A button height of 25 becomes 38 at 144 dpi.
constexpr int kMargin = 9, kGap = 6, kButtonWidth = 88, kButtonHeight = 25;

}  // namespace

COLORREF highlightColour() {
    const Rgb c = form::kHighlightColour;
    return RGB(c.red, c.green, c.blue);
}

// The window starts without controls; derived constructors add them once this one is done. Font
// and boxes are borrowed and must live longer than the dialog.
Dialog::Dialog(const Frame& frame, std::string name, const std::string& title, int width,
               int height)
    : font_(frame.font), dpi_(frame.dpi), boxes_(frame.boxes), name_(std::move(name)) {
    HWND owner = frame.owner;
    registerClass(kDialogClass, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES);
    constexpr DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;
    // Starts as the client size and is grown by the caption and borders, which makes left and top
    // negative; the differences give the outer size.
    RECT outer{0, 0, scaled(width), scaled(height)};
    ::AdjustWindowRectEx(&outer, style, FALSE, WS_EX_DLGMODALFRAME);
    // Over the owner, moved and cut to the work area of the owner's screen.
    RECT ownerRect{0, 0, 0, 0};
    if (owner)
        ::GetWindowRect(owner, &ownerRect);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromRect(&ownerRect, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& area = frame.area ? *frame.area : monitor.rcWork;
    // Width and height are limited first, because the clamps below need room between their bounds:
    // a dialog wider than the area would put the upper bound under the lower one.
    const int w = std::min(int(outer.right - outer.left), int(area.right - area.left));
    const int h = std::min(int(outer.bottom - outer.top), int(area.bottom - area.top));
    // The dialog sits 24 scaled pixels in from the owner's corner unless that would push it past
    // the area's edge. In an area 1040 high, a dialog 500 high goes no lower than 540.
    const int x = std::clamp(int(ownerRect.left) + scaled(24), int(area.left), int(area.right) - w);
    const int y = std::clamp(int(ownerRect.top) + scaled(24), int(area.top), int(area.bottom) - h);
    create(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kDialogClass, wide(title), style,
           {x, y, x + w, y + h}, owner, "the dialog");
}

Dialog::~Dialog() {
    release(handle_);
}

int Dialog::scaled(int pixelsAt96) const {
    return ::MulDiv(pixelsAt96, dpi_, 96);
}

std::string Dialog::title() const {
    return narrow(windowText(handle_));
}

// With equal names the control added first is the one found.
HWND Dialog::control(std::string_view name) const {
    for (const Named& c : controls_) {
        if (c.name == name)
            return c.handle;
    }
    return nullptr;
}

// Sets the answer and nothing else; the window and its controls remain usable until the object is
// destroyed.
void Dialog::end(bool accepted) {
    ended_ = true;
    accepted_ = accepted;
}

HWND Dialog::addLabel(const std::string& text, const std::string& name) {
    HWND label = ::CreateWindowExW(0, L"STATIC", wide(text).c_str(),
                                   WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0,
                                   handle_, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(label, WM_SETFONT, WPARAM(font_), FALSE);
    // An unnamed label is numbered by the count of controls before it, whatever their kind.
    controls_.push_back({name.empty() ? "label" + std::to_string(controls_.size()) : name,
                         label,
                         Named::Label,
                         {}});
    // Each addition lays everything out again, since a new label takes height from the grids
    // already there.
    layOut();
    return label;
}

namespace {

// A list view's columns and rows; each column as wide as its widest cell or its title and
// `titlePadding`, whichever is wider.
void fillGrid(HWND grid, const std::vector<Dialog::Column>& columns,
              const std::vector<std::vector<std::string>>& cells, int titlePadding) {
    for (std::size_t k = 0; k < columns.size(); ++k) {
        std::wstring title = wide(columns[k].title);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_FMT | LVCF_SUBITEM;
        // The first column of a list view is always left-aligned.
        column.fmt = k == 0               ? LVCFMT_LEFT
                     : columns[k].right   ? LVCFMT_RIGHT
                     : columns[k].centred ? LVCFMT_CENTER
                                          : LVCFMT_LEFT;
        column.pszText = title.data();
        column.iSubItem = int(k);
        ::SendMessageW(grid, LVM_INSERTCOLUMNW, k, LPARAM(&column));
    }
    // The rows are inserted in table order, so r serves both as the item's position and as its
    // lParam until the first sort. A row must have a cell in column 0, because that call creates
    // the item the other cells are written to.
    for (std::size_t r = 0; r < cells.size(); ++r) {
        for (std::size_t k = 0; k < cells[r].size() && k < columns.size(); ++k) {
            std::wstring text = wide(cells[r][k]);
            LVITEMW item{};
            item.iItem = int(r);
            item.iSubItem = int(k);
            item.pszText = text.data();
            if (k == 0) {
                item.mask = LVIF_TEXT | LVIF_PARAM;
                item.lParam = LPARAM(r);  // the row's place in the table, kept through sorting
                ::SendMessageW(grid, LVM_INSERTITEMW, 0, LPARAM(&item));
            } else {
                item.mask = LVIF_TEXT;
                ::SendMessageW(grid, LVM_SETITEMTEXTW, r, LPARAM(&item));
            }
        }
    }
    // Each column as wide as its widest cell or its title, whichever is wider.
    for (std::size_t k = 0; k < columns.size(); ++k) {
        ::SendMessageW(grid, LVM_SETCOLUMNWIDTH, k, LVSCW_AUTOSIZE);
        const LRESULT cells = ::SendMessageW(grid, LVM_GETCOLUMNWIDTH, k, 0);
        std::wstring title = wide(columns[k].title);
        // The measured width covers the title's letters alone; the padding leaves room beside them
        // in the header.
        const LRESULT header =
            ::SendMessageW(grid, LVM_GETSTRINGWIDTHW, 0, LPARAM(title.c_str())) + titlePadding;
        ::SendMessageW(grid, LVM_SETCOLUMNWIDTH, k, std::max(cells, header));
    }
}

}  // namespace

// The keys must cover each row and column of the table, or be left empty for a grid that does not
// sort: sortGrid indexes them directly.
HWND Dialog::addGrid(const std::string& name, const std::vector<Column>& columns,
                     const std::vector<std::vector<std::string>>& cells,
                     const std::vector<bool>& highlight,
                     std::vector<std::vector<reports::SortKey>> keys) {
    // LVS_SHOWSELALWAYS keeps the selected row visible while a button has the focus.
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS;
    if (keys.empty())
        style |= LVS_NOSORTHEADER;
    const int id = kFirstControlId + int(controls_.size());
    HWND grid = ::CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"", style, 0, 0, 0, 0, handle_,
                                  reinterpret_cast<HMENU>(INT_PTR(id)), ::GetModuleHandleW(nullptr),
                                  nullptr);
    if (!grid)
        throw std::runtime_error("the list " + name + " cannot be created");
    ::SendMessageW(grid, WM_SETFONT, WPARAM(font_), FALSE);
    ::SendMessageW(grid, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                   LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
    fillGrid(grid, columns, cells, scaled(16));
    controls_.push_back({name, grid, Named::Grid, {}});
    // The keys are moved away here, so the parameter must not be used below. The fields not listed
    // take their defaults: unsorted, no tooltip, no cell hints. An addition can move earlier
    // records, so a pointer to one does not outlast it.
    grids_.push_back({grid, highlight, std::move(keys)});
    // The titles' hints: a tooltip over the header, one tool per column that has a hint.
    if (std::any_of(columns.begin(), columns.end(),
                    [](const Column& c) { return !c.hint.empty(); })) {
        HWND header = reinterpret_cast<HWND>(::SendMessageW(grid, LVM_GETHEADER, 0, 0));
        HWND tips = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                      WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, handle_, nullptr,
                                      ::GetModuleHandleW(nullptr), nullptr);
        if (header && tips) {
            for (std::size_t k = 0; k < columns.size(); ++k) {
                if (columns[k].hint.empty())
                    continue;
                std::wstring hint = wide(columns[k].hint);
                TTTOOLINFOW tool{};
                tool.cbSize = sizeof tool;
                // The tooltip follows the header's mouse messages on its own with this flag.
                tool.uFlags = TTF_SUBCLASS;
                tool.hwnd = header;
                // The tool's id ties it to its column; placeHeaderTips() reads it back to find the
                // title's rectangle.
                tool.uId = k;
                tool.lpszText = hint.data();  // the tooltip keeps its own copy
                ::SendMessageW(tips, TTM_ADDTOOLW, 0, LPARAM(&tool));
            }
            grids_.back().tips = tips;
            placeHeaderTips(grids_.back());
        }
    }
    layOut();
    return grid;
}

// No sort keys are passed on, so in a grid of the form a row's position on screen stays its index
// in the table. MonthDialog relies on this.
HWND Dialog::addGrid(const form::Grid& grid) {
    std::vector<Column> columns;
    for (const form::GridColumn& c : grid.columns)
        columns.push_back(
            {c.title, c.align == form::GridAlign::Right, {}, c.align == form::GridAlign::Centre});
    HWND made = addGrid(grid.name, columns, grid.rows, grid.highlighted);
    if (!grid.hints.empty()) {
        // Set after the grid exists, on the record just appended. The info tip style has to be
        // switched on, or the list view would not ask for a cell's text; the mask leaves the other
        // extended styles alone.
        grids_.back().cellHints = grid.hints;
        ::SendMessageW(made, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_INFOTIP, LVS_EX_INFOTIP);
    }
    return made;
}

HWND Dialog::addButton(const std::string& name, const std::string& caption, int id,
                       std::function<void()> action) {
    HWND button = ::CreateWindowExW(0, L"BUTTON", wide(caption).c_str(),
                                    WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0,
                                    handle_, reinterpret_cast<HMENU>(INT_PTR(id)),
                                    ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(button, WM_SETFONT, WPARAM(font_), FALSE);
    controls_.push_back({name, button, Named::Button, std::move(action)});
    layOut();
    return button;
}

// Works on the buttons already added and moves the initial focus to the match, so it belongs after
// the last addButton and before setInitialFocus.
void Dialog::setDefaultButton(int id) {
    defaultId_ = id;
    for (const Named& c : controls_) {
        if (c.kind == Named::Button && ::GetDlgCtrlID(c.handle) == id)
            focus_ = c.handle;
        if (c.kind == Named::Button)
            ::SendMessageW(c.handle, BM_SETSTYLE,
                           ::GetDlgCtrlID(c.handle) == id ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
}

// Top to bottom: each label as tall as its wrapped text, the grids sharing what is left, the
// buttons in one row at the bottom right, in the order they were added.
void Dialog::layOut() {
    RECT client;
    ::GetClientRect(handle_, &client);
    const int margin = scaled(kMargin), gap = scaled(kGap);
    const int width = std::max(0, int(client.right) - 2 * margin);
    const int buttonHeight = scaled(kButtonHeight), buttonWidth = scaled(kButtonWidth);

    // The first pass measures and the second places. The totals must be known first: the grids get
    // what the labels and buttons leave, and the button row is set from its right end.
    int fixed = 0, grids = 0, buttonsWidth = 0;
    bool anyButton = false;
    std::vector<int> labelHeights, buttonWidths;
    HDC dc = ::GetDC(handle_);
    // Measuring needs the font the controls use; the old one goes back before the device context
    // is released.
    HGDIOBJ old = ::SelectObject(dc, font_);
    for (const Named& c : controls_) {
        if (c.kind == Named::Label) {
            const std::wstring text = windowText(c.handle);
            RECT r{0, 0, width, 0};
            ::DrawTextW(dc, text.c_str(), int(text.size()), &r,
                        DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
            labelHeights.push_back(int(r.bottom));
            fixed += int(r.bottom) + gap;
        } else if (c.kind == Named::Grid) {
            ++grids;
        } else {
            // As wide as the row's buttons are, or wider where a caption needs it.
            const std::wstring text = windowText(c.handle);
            SIZE extent{};
            ::GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &extent);
            buttonWidths.push_back(std::max(buttonWidth, int(extent.cx) + scaled(16)));
            // The gap is added from the second button on, so two buttons of 88 take 182 at 96 dpi.
            buttonsWidth += buttonWidths.back() + (anyButton ? gap : 0);
            anyButton = true;
        }
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(handle_, dc);
    if (anyButton)
        fixed += buttonHeight + gap;
    // Two grids have one gap between them, which comes off before the rest is halved: 300 pixels
    // left over with a gap of 6 give each grid 147.
    const int spare = std::max(0, int(client.bottom) - 2 * margin - fixed - (grids - 1) * gap);
    const int gridHeight = grids > 0 ? spare / grids : 0;

    // label and button count separately and match the order in which the first pass filled the two
    // lists.
    int y = margin, label = 0, button = 0;
    const int buttonTop = int(client.bottom) - margin - buttonHeight;
    int buttonLeft = int(client.right) - margin - buttonsWidth;
    for (const Named& c : controls_) {
        switch (c.kind) {
            case Named::Label:
                ::MoveWindow(c.handle, margin, y, width, labelHeights[std::size_t(label)], TRUE);
                y += labelHeights[std::size_t(label++)] + gap;
                break;
            case Named::Grid:
                ::MoveWindow(c.handle, margin, y, width, gridHeight, TRUE);
                y += gridHeight + gap;
                break;
            case Named::Button: {
                const int w = buttonWidths[std::size_t(button++)];
                ::MoveWindow(c.handle, buttonLeft, buttonTop, w, buttonHeight, TRUE);
                buttonLeft += w + gap;
                break;
            }
        }
    }
}

// An error of a button's action goes to the error box; it never crosses the window procedure.
void Dialog::runAction(const std::function<void()>& action) {
    // Kept outside the try block so that the box opens after the exception has been dealt with,
    // not inside the handler.
    std::string message;
    try {
        action();
        return;
    } catch (...) {
        message = currentErrorMessage();
    }
    if (boxes_)
        boxes_->error(handle_, kProgramName, message);
}

Dialog::Grid* Dialog::gridOf(HWND handle) {
    for (Grid& g : grids_) {
        if (g.handle == handle)
            return &g;
    }
    return nullptr;
}

std::string Dialog::cellHint(HWND grid, int row, int column) {
    const Grid* g = gridOf(grid);
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!g || column < 0 || !::SendMessageW(grid, LVM_GETITEMW, 0, LPARAM(&item)))
        return {};
    // The item's lParam leads from the sorted position back to the table's row.
    const auto place = std::size_t(item.lParam);
    if (place >= g->cellHints.size() || std::size_t(column) >= g->cellHints[place].size())
        return {};
    return g->cellHints[place][std::size_t(column)];
}

void Dialog::giveCellTip(Grid& grid, NMLVGETINFOTIPW& tip) {
    LVHITTESTINFO hit{};
    ::GetCursorPos(&hit.pt);
    ::ScreenToClient(grid.handle, &hit.pt);
    ::SendMessageW(grid.handle, LVM_SUBITEMHITTEST, 0, LPARAM(&hit));
    // The size is checked here because the subtraction below would wrap for a buffer of zero. Off
    // any row there is nothing to tell, and the text is left as the list view prepared it.
    if (hit.iItem < 0 || tip.cchTextMax <= 0)
        return;
    grid.tip = wide(cellHint(grid.handle, hit.iItem, hit.iSubItem));
    const std::size_t n = std::min(grid.tip.size(), std::size_t(tip.cchTextMax - 1));
    std::wmemcpy(tip.pszText, grid.tip.c_str(), n);
    tip.pszText[n] = L'\0';
}

HWND Dialog::headerTips(HWND grid) {
    const Grid* g = gridOf(grid);
    return g ? g->tips : nullptr;
}

// To be called again whenever a title moves or changes width, as the tooltip keeps fixed
// rectangles and would otherwise show one column's hint over another.
void Dialog::placeHeaderTips(const Grid& grid) {
    if (!grid.tips)
        return;
    HWND header = reinterpret_cast<HWND>(::SendMessageW(grid.handle, LVM_GETHEADER, 0, 0));
    const int count = int(::SendMessageW(grid.tips, TTM_GETTOOLCOUNT, 0, 0));
    for (int n = 0; n < count; ++n) {
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        if (!::SendMessageW(grid.tips, TTM_ENUMTOOLSW, WPARAM(n), LPARAM(&tool)))
            continue;
        RECT title{};
        ::SendMessageW(header, HDM_GETITEMRECT, WPARAM(tool.uId), LPARAM(&title));
        tool.rect = title;
        ::SendMessageW(grid.tips, TTM_NEWTOOLRECTW, 0, LPARAM(&tool));
    }
}

bool Dialog::highlighted(HWND grid, int row) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!::SendMessageW(grid, LVM_GETITEMW, 0, LPARAM(&item)))
        return false;
    // What the list view asks before it draws the row.
    NMLVCUSTOMDRAW draw{};
    // Filled like the list view's own notification: the sender selects the grid and the lParam the
    // row's highlight, so the real drawing path answers.
    draw.nmcd.hdr.hwndFrom = grid;
    draw.nmcd.hdr.idFrom = UINT_PTR(::GetDlgCtrlID(grid));
    draw.nmcd.hdr.code = NM_CUSTOMDRAW;
    draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    draw.nmcd.dwItemSpec = DWORD_PTR(row);
    draw.nmcd.lItemlParam = item.lParam;
    draw.clrTextBk = CLR_DEFAULT;
    ::SendMessageW(handle_, WM_NOTIFY, draw.nmcd.hdr.idFrom, LPARAM(&draw));
    return draw.clrTextBk == highlightColour();
}

LRESULT Dialog::customDraw(Grid& grid, NMLVCUSTOMDRAW& draw) {
    if (draw.nmcd.dwDrawStage == CDDS_PREPAINT)
        return CDRF_NOTIFYITEMDRAW;
    if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        // The place in the table, so a highlighted row keeps its colour wherever sorting puts it.
        const auto row = std::size_t(draw.nmcd.lItemlParam);
        if (row < grid.highlight.size() && grid.highlight[row]) {
            draw.clrTextBk = highlightColour();
            return CDRF_NEWFONT;
        }
    }
    return CDRF_DODEFAULT;
}

// By the clicked column's keys, ascending; a second click on the same column descends. Rows
// that sort together keep their order.
void Dialog::sortGrid(Grid& grid, int column) {
    if (grid.keys.empty() || column < 0)
        return;
    // Compares with the previous column, so it has to come before the line that replaces it.
    // Clicks on one column go ascending, descending, ascending.
    grid.descending = grid.sortColumn == column && !grid.descending;
    grid.sortColumn = column;
    struct Context {
        Grid* grid;
        int column;
    } context{&grid, column};
    ::SendMessageW(grid.handle, LVM_SORTITEMS, WPARAM(&context),
                   LPARAM(+[](LPARAM a, LPARAM b, LPARAM data) -> int {
                       const auto& c = *reinterpret_cast<Context*>(data);
                       const auto& keys = c.grid->keys;
                       const auto ra = std::size_t(a), rb = std::size_t(b),
                                  k = std::size_t(c.column);
                       int order = reports::compareKeys(keys[ra][k], keys[rb][k]);
                       if (c.grid->descending)
                           order = -order;
                       // Ties are settled by table place after the direction was applied. Rows 3
                       // and 7 with equal keys stay in that order both ways.
                       return order != 0 ? order : (ra < rb ? -1 : ra > rb ? 1 : 0);
                   }));
    // The arrow on the sorted column's title.
    HWND header = reinterpret_cast<HWND>(::SendMessageW(grid.handle, LVM_GETHEADER, 0, 0));
    const int count = int(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
    for (int k = 0; k < count; ++k) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        ::SendMessageW(header, HDM_GETITEMW, k, LPARAM(&item));
        // Removes any arrow left from the last sort while keeping the rest of the format, such as
        // the alignment.
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (k == column)
            item.fmt |= grid.descending ? HDF_SORTDOWN : HDF_SORTUP;
        ::SendMessageW(header, HDM_SETITEMW, k, LPARAM(&item));
    }
}

LRESULT Dialog::handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            // Asked before IDOK and IDCANCEL are treated as answers, which lets MonthDialog give
            // Enter another meaning.
            if (command(id))
                return 0;
            if (id == IDOK || id == IDCANCEL) {
                end(id == IDOK);
                return 0;
            }
            for (const Named& c : controls_) {
                if (c.kind == Named::Button && ::GetDlgCtrlID(c.handle) == id && c.action) {
                    runAction(c.action);
                    return 0;
                }
            }
            break;
        }
        case DM_GETDEFID:
            return MAKELRESULT(defaultId_, DC_HASDEFID);
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            // The derived class may take a notification for itself; its result then goes back to
            // the control unchanged.
            if (LRESULT result = 0; notify(*header, result))
                return result;
            // A column's width changed (the list view passes its header's word on): the hints
            // follow their titles.
            if (header->code == HDN_ENDTRACKW || header->code == HDN_ENDTRACKA ||
                header->code == HDN_ITEMCHANGEDW || header->code == HDN_ITEMCHANGEDA) {
                // Done for all grids, because the sender can be a header, which gridOf() does not
                // know.
                for (const Grid& g : grids_) placeHeaderTips(g);
            }
            Grid* grid = gridOf(header->hwndFrom);
            if (!grid)
                break;
            if (header->code == NM_CUSTOMDRAW)
                return customDraw(*grid, *reinterpret_cast<NMLVCUSTOMDRAW*>(lParam));
            if (header->code == LVN_COLUMNCLICK) {
                sortGrid(*grid, reinterpret_cast<NMLISTVIEW*>(lParam)->iSubItem);
                return 0;
            }
            if (header->code == LVN_GETINFOTIPW && !grid->cellHints.empty()) {
                giveCellTip(*grid, *reinterpret_cast<NMLVGETINFOTIPW*>(lParam));
                return 0;
            }
            // The copy action runs when C goes down while Ctrl is held, and just in a grid, as
            // buttons send no such notification.
            if (header->code == LVN_KEYDOWN && copy_ &&
                reinterpret_cast<NMLVKEYDOWN*>(lParam)->wVKey == 'C' &&
                (::GetKeyState(VK_CONTROL) & 0x8000)) {
                runAction(copy_);
                return 0;
            }
            break;
        }
        case WM_SIZE:
            layOut();
            return 0;
        case WM_GETMINMAXINFO: {
            auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
            limits->ptMinTrackSize = {scaled(360), scaled(240)};
            return 0;
        }
        case WM_CLOSE:
            // The close box answers no. The window is not destroyed at this point.
            end(false);
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

// Replaces the clipboard's content with the text as UTF-16, or throws. Once the clipboard has been
// opened, the old content is gone even if placing the new one fails.
void putOnClipboard(HWND owner, const std::string& text) {
    // Converted before the clipboard is opened, so an exception from the conversion cannot leave
    // it open for the rest of the system.
    const std::wstring w = wide(text);
    // This fails while another window has the clipboard open.
    if (!::OpenClipboard(owner))
        throw std::runtime_error("A área de transferência não está disponível");
    ::EmptyClipboard();
    // The clipboard requires movable memory. The terminator is counted in: three characters take 4
    // * 2 = 8 bytes.
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, (w.size() + 1) * sizeof(wchar_t));
    bool placed = false;
    if (memory) {
        if (void* p = ::GlobalLock(memory)) {
            std::memcpy(p, w.c_str(), (w.size() + 1) * sizeof(wchar_t));
            ::GlobalUnlock(memory);
            // On success the system owns the block, and it must be neither freed nor written to
            // afterwards.
            placed = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        }
        // A block that was not handed over is still ours to free.
        if (!placed)
            ::GlobalFree(memory);
    }
    ::CloseClipboard();
    // Thrown after the clipboard has been closed, so the failure does not block other programs.
    if (!placed)
        throw std::runtime_error("A área de transferência não aceitou o texto");
}

// The base is initialised before table_, so the title is read while the parameter is still whole.
// After the move just table_ may be used, which the body does.
DetailsDialog::DetailsDialog(const Frame& frame, reports::DetailsTable table)
    : Dialog(frame, "dlgDetalhes", table.title, 1100, 460), table_(std::move(table)) {
    addLabel(table_.summary);
    std::vector<Column> columns;
    // Any alignment other than left is shown as right-aligned.
    for (const reports::DetailsColumn& c : table_.columns)
        columns.push_back({c.title, c.align != reports::CellAlign::Left, c.hint});
    std::vector<std::vector<std::string>> cells;
    std::vector<bool> highlight;
    std::vector<std::vector<reports::SortKey>> keys;
    // Texts, keys and highlights are built in step, one entry per row, so the row's place indexes
    // all three.
    for (std::size_t r = 0; r < table_.rows.size(); ++r) {
        const reports::DetailsRow& row = table_.rows[r];
        std::vector<std::string> texts;
        std::vector<reports::SortKey> rowKeys;
        for (std::size_t k = 0; k < row.cells.size(); ++k) {
            // The cell shows the prepared text but sorts by its own key, so the padding or format
            // of the text has no effect on the order.
            texts.push_back(reports::alignedText(table_, r, k));
            rowKeys.push_back(row.cells[k].key);
        }
        cells.push_back(std::move(texts));
        keys.push_back(std::move(rowKeys));
        highlight.push_back(row.highlight);
    }
    addGrid("tblDetalhes", columns, cells, highlight, std::move(keys));
    // IDYES is neither IDOK nor IDCANCEL, so the click runs the action and the dialog stays open.
    addButton("btnCopiar", "Copiar", IDYES, [this] { copyToClipboard(); });
    addButton("btnFechar", "Fechar", IDCANCEL);
    setCopyAction([this] { copyToClipboard(); });
    setDefaultButton(IDCANCEL);
    // Must follow setDefaultButton(), which has just put the focus on the closing button.
    setInitialFocus(control("tblDetalhes"));  // where Ctrl+C copies
}

// An error from the clipboard is shown in the error box when the button or Ctrl+C led here, as
// both go through runAction(). A direct caller gets the exception.
void DetailsDialog::copyToClipboard() {
    putOnClipboard(handle(), reports::clipboardText(table_));
}

// Shows heading, runs, question and preview from top to bottom, the two grids sharing the height
// equally. There are two ways to accept: end(true) with theDayOnly_ set means just the day, and
// without it the plain confirmation.
UndoDialog::UndoDialog(const Frame& frame, const form::UndoQuestion& question)
    : Dialog(frame, "dlgDesfazer", "Desfazer", 900, 460) {
    addLabel(question.heading);
    addGrid(form::runGrid(question.runs));
    addLabel(question.question);
    addGrid(form::undoGrid(question.preview));
    if (question.offersTheDay) {
        addButton("btnDesfazerDia", "Desfazer só este dia", IDYES, [this] {
            // Set before the dialog ends, so the flag is in place when the answer is read.
            theDayOnly_ = true;
            end(true);
        });
    }
    // The caption names the whole batch when the day alone is offered beside it, so that the two
    // buttons can be told apart.
    addButton("btnConfirmar", question.offersTheDay ? "Desfazer o lote" : "Desfazer", IDOK);
    addButton("btnCancelar", "Cancelar", IDCANCEL);
    // Cancel is the default and has the focus, so pressing Enter without looking undoes nothing.
    setDefaultButton(IDCANCEL);
}

namespace {

// Kept apart from IDOK and IDCANCEL, which end the dialog, and from the grid ids that count up
// from 1000.
constexpr int kMonthPrevious = 2001, kMonthNext = 2002, kMonthCorrect = 2003,
              kMonthInBrowser = 2004;

// A COLORREF holds red in its lowest byte, the reverse of rrggbb, so the bytes are taken apart:
// 0xff8000 becomes 0x0080ff.
COLORREF colourOf(unsigned int rrggbb) {
    return RGB((rrggbb >> 16) & 0xff, (rrggbb >> 8) & 0xff, rrggbb & 0xff);
}

}  // namespace

// The size grows with the month: 31 days and 10 rows ask for 1500 by 480 at 96 dpi, and the base
// cuts this to the work area. Each button stores a choice and ends the dialog; moving to another
// month works this way too, instead of refilling the grid.
MonthDialog::MonthDialog(const Frame& frame, const form::MonthView& view)
    : Dialog(frame, "dlgMes", "Mês: " + view.title, 240 + 30 * view.dayCount() + 330,
             120 + 28 * int(view.rows.size()) + 80),
      view_(view) {
    addLabel(view_.title, "lblMes");
    // The grid must bear the name "tblMes", by which the methods below look it up. The info tip
    // style is set here in any case, as giveTip() makes the texts itself and does not need the
    // grid's own cell hints.
    HWND grid = addGrid(form::monthGrid(view_));
    ::SendMessageW(grid, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_INFOTIP, LVS_EX_INFOTIP);
    addButton("btnMesAnterior", "<", kMonthPrevious,
              [this] { choose({form::MonthChoice::Previous}); });
    addButton("btnMesSeguinte", ">", kMonthNext, [this] { choose({form::MonthChoice::Next}); });
    // Passes the selected row's serial number, or an empty one when no row is selected. The button
    // is disabled for a month without rows.
    HWND correct = addButton("btnCorrigirMes", "Corrigir o mês", kMonthCorrect, [this] {
        const int row = selectedRow();
        choose({form::MonthChoice::CorrectMonth,
                row < 0 ? std::string() : view_.rows[std::size_t(row)].serial});
    });
    ::EnableWindow(correct, !view_.rows.empty());
    addButton("btnAbrirNoNavegador", "Abrir no navegador", kMonthInBrowser,
              [this] { choose({form::MonthChoice::OpenInBrowser}); });
    addButton("btnFechar", "Fechar", IDCANCEL);
    // Enter is the grid's (the day it is on); no button is pressed by it.
    setDefaultButton(IDOK);
    // The default id IDOK belongs to no button here, so Enter arrives as a command that command()
    // handles. The grid needs the focus for that to open a day.
    setInitialFocus(grid);
}

// The position serves directly as the index into view_.rows, which holds because this grid is not
// sortable. Gives -1 when no row is selected or the position lies outside the rows.
int MonthDialog::selectedRow() const {
    const auto found =
        int(::SendMessageW(control("tblMes"), LVM_GETNEXTITEM, WPARAM(-1), LPARAM(LVNI_SELECTED)));
    return found >= 0 && found < int(view_.rows.size()) ? found : -1;
}

// Column 0 is the serial number and columns 1 to dayCount() are the days, so the column is the
// day: column 15 opens day 15. Other cells are ignored, which also covers the -1 of selectedRow().
void MonthDialog::chooseCell(int row, int column) {
    if (row < 0 || row >= int(view_.rows.size()) || column < 1 || column > view_.dayCount())
        return;
    choose({form::MonthChoice::OpenDay, view_.rows[std::size_t(row)].serial, column});
}

// The choice is stored before end() so that it is complete when the dialog counts as ended.
void MonthDialog::choose(form::MonthChoice choice) {
    choice_ = std::move(choice);
    end(true);
}

// IDOK is reported as handled even when the grid lacks the focus or no day fits. Otherwise the
// base would end the dialog as accepted with no choice made. Other ids go on to the base.
bool MonthDialog::command(int id) {
    if (id != IDOK)
        return false;
    // Enter: the day the keyboard is on, in the selected row.
    if (::GetFocus() == control("tblMes"))
        chooseCell(selectedRow(), currentColumn_);
    return true;
}

bool MonthDialog::notify(NMHDR& header, LRESULT& result) {
    if (header.hwndFrom != control("tblMes"))
        return false;
    switch (header.code) {
        case NM_CLICK:
            openClickedDay(reinterpret_cast<NMITEMACTIVATE&>(header));
            result = 0;
            return true;
        case LVN_KEYDOWN:
            // Reported as not handled on purpose: the list view still has to move the row on Up
            // and Down, and the base still looks for Ctrl+C.
            moveAlongTheRow(reinterpret_cast<NMLVKEYDOWN&>(header).wVKey);
            return false;
        case LVN_GETINFOTIPW:
            // Taken here before the base sees it, so the month's own texts are shown and not the
            // cell hints of the grid's record.
            giveTip(reinterpret_cast<NMLVGETINFOTIPW&>(header));
            result = 0;
            return true;
        case NM_CUSTOMDRAW:
            return drawCell(reinterpret_cast<NMLVCUSTOMDRAW&>(header), result);
        default:
            return false;
    }
}

// A click on a day opens it, and makes it the day Enter opens.
void MonthDialog::openClickedDay(const NMITEMACTIVATE& click) {
    // The cell is looked up again from the click's position. A click below the rows gives a
    // negative item, one on the serial number or the counts a column outside the days; neither
    // does anything.
    LVHITTESTINFO hit{};
    hit.pt = click.ptAction;
    ::SendMessageW(control("tblMes"), LVM_SUBITEMHITTEST, 0, LPARAM(&hit));
    if (hit.iItem >= 0 && hit.iSubItem >= 1 && hit.iSubItem <= view_.dayCount()) {
        currentColumn_ = hit.iSubItem;
        chooseCell(hit.iItem, hit.iSubItem);
    }
}

// Left and Right move the day Enter opens along the selected row; the list view moves the row.
void MonthDialog::moveAlongTheRow(WORD key) {
    if (key != VK_LEFT && key != VK_RIGHT)
        return;
    // Stops at both ends: Left on day 1 stays on 1, and Right on day 31 of a long month stays on
    // 31. The list view knows nothing of this column, so the grid is redrawn to show the move.
    currentColumn_ = std::clamp(currentColumn_ + (key == VK_LEFT ? -1 : 1), 1, view_.dayCount());
    ::InvalidateRect(control("tblMes"), nullptr, FALSE);
}

// The hint of the cell under the pointer: a day's, or its row's IAT mode.
void MonthDialog::giveTip(NMLVGETINFOTIPW& tip) {
    HWND grid = control("tblMes");
    LVHITTESTINFO hit{};
    ::GetCursorPos(&hit.pt);
    ::ScreenToClient(grid, &hit.pt);
    ::SendMessageW(grid, LVM_SUBITEMHITTEST, 0, LPARAM(&hit));
    if (hit.iItem < 0 || hit.iItem >= int(view_.rows.size()) || tip.cchTextMax <= 0)
        return;
    const form::MonthRow& row = view_.rows[std::size_t(hit.iItem)];
    // The text is held in a member, so it remains after this call. The serial number and the
    // counts share the row's own hint.
    tip_ = hit.iSubItem >= 1 && hit.iSubItem <= view_.dayCount()
               ? wide(form::dayHint(view_, row, hit.iSubItem))
               : wide(form::printerHint(row));
    // Cut to the buffer with one place left for the terminator; the check above ensures there is
    // at least that one.
    const std::size_t n = std::min(tip_.size(), std::size_t(tip.cchTextMax - 1));
    std::wmemcpy(tip.pszText, tip_.c_str(), n);
    tip.pszText[n] = L'\0';
}

// Each day in its status's colour, the day Enter opens in the selection's; the serial number
// shows the selection, the counts as the system draws them.
bool MonthDialog::drawCell(NMLVCUSTOMDRAW& draw, LRESULT& result) {
    // The list view goes into detail step by step: this answer asks for a notification per row,
    // the next for one per cell. Without either, the day cells would not get their colours.
    if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) {
        result = CDRF_NOTIFYITEMDRAW;
        return true;
    }
    if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        result = CDRF_NOTIFYSUBITEMDRAW;
        return true;
    }
    // Other stages are left to the base, whose customDraw answers them with the default.
    if (draw.nmcd.dwDrawStage != (CDDS_SUBITEM | CDDS_ITEMPREPAINT))
        return false;
    const auto row = std::size_t(draw.nmcd.dwItemSpec);
    const int day = draw.iSubItem;
    result = CDRF_NEWFONT;
    if (row >= view_.rows.size() || day < 1 || day > view_.dayCount()) {
        // Reported as not handled, so the serial number is drawn by the default and keeps the
        // selection's colours; the result set above is then not used.
        if (day == 0)
            return false;
        // While these bits are set the system paints a selected cell in its own colours, over
        // those given here.
        draw.nmcd.uItemState &= ~UINT(CDIS_SELECTED | CDIS_FOCUS);
        // Set explicitly, as the list view uses one structure for a row's cells and the last day's
        // colours would otherwise run on into the counts.
        draw.clrText = ::GetSysColor(COLOR_WINDOWTEXT);
        draw.clrTextBk = ::GetSysColor(COLOR_WINDOW);
        return true;
    }
    draw.nmcd.uItemState &= ~UINT(CDIS_SELECTED | CDIS_FOCUS);
    // The marked day needs its row selected and the focus in the grid, the same conditions under
    // which Enter opens it.
    const bool current =
        int(row) == selectedRow() && day == currentColumn_ && ::GetFocus() == control("tblMes");
    if (current) {
        draw.clrText = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
        draw.clrTextBk = ::GetSysColor(COLOR_HIGHLIGHT);
    } else {
        draw.clrText = RGB(0, 0, 0);
        // Days count from 1 and the vector from 0: day 1 reads days[0]. The row must hold an entry
        // for each day of the month.
        draw.clrTextBk = colourOf(
            reports::dayStatusLook(view_.rows[row].days[std::size_t(day - 1)].status).background);
    }
    return true;
}

// Confirming ends the dialog as accepted through the base's handling of IDOK. Cancel is the
// default, so Enter right after opening corrects nothing.
MonthCorrectionDialog::MonthCorrectionDialog(const Frame& frame, const std::string& question,
                                             const std::vector<form::MonthCorrectionRow>& rows)
    : Dialog(frame, "dlgCorrigirMes", "Corrigir o mês", 900, 420) {
    addLabel(question);
    addGrid(form::monthCorrectionGrid(rows));
    addButton("btnConfirmar", "Corrigir", IDOK);
    addButton("btnCancelar", "Cancelar", IDCANCEL);
    setDefaultButton(IDCANCEL);
}

// There is nothing to decide here: the one button, Enter and the close box all end the dialog as
// not accepted, so that answer says nothing about the correction.
MonthResultDialog::MonthResultDialog(const Frame& frame, const std::string& summary,
                                     const MonthCorrectionResult& result)
    : Dialog(frame, "dlgResultadoMes", "Corrigir o mês", 900, 420) {
    addLabel(summary, "lblResumo");
    addGrid(form::monthResultGrid(result));
    addButton("btnFechar", "Fechar", IDCANCEL);
    setDefaultButton(IDCANCEL);
}

}  // namespace conferez::winapi
