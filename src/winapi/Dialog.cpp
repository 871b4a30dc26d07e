/*
 * Builds a window from native labels, list views and push buttons and answers the messages those
 * controls send back. A derived constructor adds the controls one by one; controls_ keeps them in
 * that order, and both the lookup by name and the layout walk it. A grid has a second record in
 * grids_, whose highlights, sort keys and cell hints are indexed by the row's place in the source
 * table, so they stay right after sorting. Messages enter through handleMessage, which offers
 * commands and notifications to the virtual hooks before acting itself. end() records the answer
 * in two flags and leaves the window in place until the destructor.
 */
#include "winapi/Dialog.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "passes/ErrorText.h"
#include "winapi/Text.h"

namespace conferez::winapi {
namespace {

constexpr const wchar_t* kDialogClass = L"conferez.Dialog";
// A grid's id is this plus the number of controls already added: a grid that follows one label
// gets 1001. Button ids come from the caller and must not collide with these.
constexpr int kFirstControlId = 1000;
// Pixels at 96 dpi, to be passed through scaled() before use. At 144 dpi the margin of 9 becomes
// 14, as 13.5 is rounded up.
constexpr int kMargin = 9, kGap = 6, kButtonWidth = 88, kButtonHeight = 25;

}  // namespace

// Painting in customDraw and the check in highlighted() both take the colour from here, so the two
// compare equal exactly.
COLORREF highlightColour() {
    const Rgb c = form::kHighlightColour;
    return RGB(c.red, c.green, c.blue);
}

// Makes the empty frame; the derived constructor adds the controls afterwards. The font and the
// boxes pointer are kept as given, so both must outlive the dialog.
Dialog::Dialog(const Frame& frame, std::string name, const std::string& title, int width,
               int height)
    : font_(frame.font), dpi_(frame.dpi), boxes_(frame.boxes), name_(std::move(name)) {
    HWND owner = frame.owner;
    registerClass(kDialogClass, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES);
    constexpr DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;
    // The requested size is that of the client area. Adding the caption and borders moves left and
    // top below zero, so the outer size is taken further down as differences, not as right and
    // bottom.
    RECT outer{0, 0, scaled(width), scaled(height)};
    ::AdjustWindowRectEx(&outer, style, FALSE, WS_EX_DLGMODALFRAME);
    // Over the owner, moved and cut to the work area of the owner's screen.
    RECT ownerRect{0, 0, 0, 0};
    // Without an owner the rectangle stays at the origin and the primary screen is chosen.
    if (owner)
        ::GetWindowRect(owner, &ownerRect);
    MONITORINFO monitor{};
    // GetMonitorInfoW fails unless the size is filled in first.
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromRect(&ownerRect, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& area = frame.area ? *frame.area : monitor.rcWork;
    // The size is cut before the position is worked out: std::clamp needs its lower bound not
    // above its upper one, and area.right - w would fall below area.left for a dialog wider than
    // the area.
    const int w = std::min(int(outer.right - outer.left), int(area.right - area.left));
    const int h = std::min(int(outer.bottom - outer.top), int(area.bottom - area.top));
    // Shifted by 24 from the owner's corner, then pushed back inside. With an area from 0 to 1920,
    // a width of 1100 and an owner at 900, the wanted 924 becomes 820.
    const int x = std::clamp(int(ownerRect.left) + scaled(24), int(area.left), int(area.right) - w);
    const int y = std::clamp(int(ownerRect.top) + scaled(24), int(area.top), int(area.bottom) - h);
    create(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kDialogClass, wide(title), style,
           {x, y, x + w, y + h}, owner, "the dialog");
}

// The derived part is already gone here, so a message arriving during the release would reach
// Dialog's own command() and notify(), not an override.
Dialog::~Dialog() {
    release(handle_);
}

// MulDiv rounds to the nearest pixel and does not overflow in the multiplication. 24 at 120 dpi
// gives 30.
int Dialog::scaled(int pixelsAt96) const {
    return ::MulDiv(pixelsAt96, dpi_, 96);
}

std::string Dialog::title() const {
    return narrow(windowText(handle_));
}

// The search takes the first match, so a second control added under the same name cannot be found
// by it.
HWND Dialog::control(std::string_view name) const {
    for (const Named& c : controls_) {
        if (c.name == name)
            return c.handle;
    }
    return nullptr;
}

// A later call overwrites an earlier answer. Nothing is destroyed here, so an action may call this
// and still use the dialog's controls.
void Dialog::end(bool accepted) {
    ended_ = true;
    accepted_ = accepted;
}

// The control is created with no size; layOut() places it. SS_NOPREFIX shows an ampersand as it
// is, in step with DT_NOPREFIX in measure().
HWND Dialog::addLabel(const std::string& text, const std::string& name) {
    HWND label = ::CreateWindowExW(0, L"STATIC", wide(text).c_str(),
                                   WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0,
                                   handle_, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(label, WM_SETFONT, WPARAM(font_), FALSE);
    // The automatic number counts controls of all kinds: an unnamed label added after a label and
    // a grid is "label2".
    controls_.push_back({name.empty() ? "label" + std::to_string(controls_.size()) : name,
                         label,
                         Named::Label,
                         {}});
    layOut();
    return label;
}

namespace {

// A list view's columns and rows; each column as wide as its widest cell or its title and
// `titlePadding`, whichever is wider.
void fillGrid(HWND grid, const std::vector<Dialog::Column>& columns,
              const std::vector<std::vector<std::string>>& cells, int titlePadding) {
    // The text buffers in these loops are local; the list view copies the text during each call.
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
    // Rows go in from first to last, so while filling, item r is table row r, which the calls for
    // the other columns rely on. Each row needs at least one cell, because the cell of column 0
    // creates the item.
    for (std::size_t r = 0; r < cells.size(); ++r) {
        // Cells beyond the last column are ignored; a row with fewer cells leaves the rest blank.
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
        // The automatic width covers the cells; it is read back to be compared with the title's.
        const LRESULT cells = ::SendMessageW(grid, LVM_GETCOLUMNWIDTH, k, 0);
        std::wstring title = wide(columns[k].title);
        // The string width is that of the bare text, hence the padding. At 96 dpi a title 60 wide
        // needs 76, so it wins over cells 70 wide.
        const LRESULT header =
            ::SendMessageW(grid, LVM_GETSTRINGWIDTHW, 0, LPARAM(title.c_str())) + titlePadding;
        ::SendMessageW(grid, LVM_SETCOLUMNWIDTH, k, std::max(cells, header));
    }
}

}  // namespace

// Creates the list, fills it, records it in both vectors and lays the dialog out again. Keys, when
// given, must hold an entry for every cell, since the comparison in sortGrid indexes them by row
// and column without checking. The highlights may be shorter than the table; missing ones count as
// not highlighted.
HWND Dialog::addGrid(const std::string& name, const std::vector<Column>& columns,
                     const std::vector<std::vector<std::string>>& cells,
                     const std::vector<bool>& highlight,
                     std::vector<std::vector<reports::SortKey>> keys) {
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS;
    // Without keys a click on a title could do nothing, so the titles are made unclickable.
    if (keys.empty())
        style |= LVS_NOSORTHEADER;
    const int id = kFirstControlId + int(controls_.size());
    HWND grid = ::CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"", style, 0, 0, 0, 0, handle_,
                                  reinterpret_cast<HMENU>(INT_PTR(id)), ::GetModuleHandleW(nullptr),
                                  nullptr);
    // Thrown before anything is recorded, so controls_ and grids_ hold no entry for a grid that
    // does not exist.
    if (!grid)
        throw std::runtime_error("the list " + name + " cannot be created");
    ::SendMessageW(grid, WM_SETFONT, WPARAM(font_), FALSE);
    ::SendMessageW(grid, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                   LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
    // The grid is not in grids_ yet, so notifications it sends while being filled find no record
    // in gridOf().
    fillGrid(grid, columns, cells, scaled(16));
    controls_.push_back({name, grid, Named::Grid, {}});
    // Growing the vector can move the earlier records: no pointer or reference to a Grid may be
    // kept across an addition.
    Grid& added = grids_.emplace_back();
    added.handle = grid;
    added.highlight = highlight;
    added.keys = std::move(keys);
    // The titles' hints: a tooltip over the header, one tool per column that has a hint.
    if (std::any_of(columns.begin(), columns.end(),
                    [](const Column& c) { return !c.hint.empty(); })) {
        HWND header = reinterpret_cast<HWND>(::SendMessageW(grid, LVM_GETHEADER, 0, 0));
        // The dialog's window owns the tooltip, so the system destroys it together with the
        // dialog.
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
                // With TTF_SUBCLASS the tooltip watches the header's mouse messages itself, and
                // nothing has to be relayed to it.
                tool.uFlags = TTF_SUBCLASS;
                tool.hwnd = header;
                // The id is the column's index, by which placeHeaderTips() finds the title. The
                // tool's rectangle stays empty until then.
                tool.uId = k;
                tool.lpszText = hint.data();  // the tooltip keeps its own copy
                ::SendMessageW(tips, TTM_ADDTOOLW, 0, LPARAM(&tool));
            }
            // Stored before the call below, which returns at once for a grid without a tooltip.
            grids_.back().tips = tips;
            placeHeaderTips(grids_.back());
        }
    }
    layOut();
    return grid;
}

// Converts the form's column alignments and passes no sort keys, so such a grid keeps the order of
// its rows.
HWND Dialog::addGrid(const form::Grid& grid) {
    std::vector<Column> columns;
    for (const form::GridColumn& c : grid.columns)
        columns.push_back(
            {c.title, c.align == form::GridAlign::Right, {}, c.align == form::GridAlign::Centre});
    HWND made = addGrid(grid.name, columns, grid.rows, grid.highlighted);
    // The record just added is the last one. The extended style is changed under a mask of the
    // same bit, which leaves the styles set by the other addGrid in place.
    if (!grid.hints.empty()) {
        grids_.back().cellHints = grid.hints;
        ::SendMessageW(made, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_INFOTIP, LVS_EX_INFOTIP);
    }
    return made;
}

// An action given with IDOK or IDCANCEL is not reached, because handleMessage ends the dialog on
// those ids first.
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

// Call this after the buttons are added, as the loop sees just those present, and before
// setInitialFocus(), whose choice it would replace. An id that no button has leaves the focus
// unchanged and draws the buttons as plain ones.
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

// Each label as tall as its text wrapped at `width`, each button as wide as the row's buttons
// are, or wider where its caption needs it.
Dialog::Extents Dialog::measure(int width) const {
    const int gap = scaled(kGap), buttonWidth = scaled(kButtonWidth);
    Extents e;
    // The dialog's font must be selected for measuring; a fresh device context has the system's
    // font, and texts would be cut or leave holes.
    HDC dc = ::GetDC(handle_);
    HGDIOBJ old = ::SelectObject(dc, font_);
    for (const Named& c : controls_) {
        if (c.kind == Named::Label) {
            const std::wstring text = windowText(c.handle);
            // DT_CALCRECT draws nothing: it wraps the text at the given width and moves the bottom
            // down to the height needed.
            RECT r{0, 0, width, 0};
            ::DrawTextW(dc, text.c_str(), int(text.size()), &r,
                        DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
            e.labelHeights.push_back(int(r.bottom));
            e.labels += int(r.bottom) + gap;
        } else if (c.kind == Named::Grid) {
            ++e.grids;
        } else {
            const std::wstring text = windowText(c.handle);
            SIZE extent{};
            ::GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &extent);
            // The gap goes before each button but the first: three buttons of 88 need 276 at 96
            // dpi.
            e.buttons += (e.buttonWidths.empty() ? 0 : gap);
            // A caption 120 wide gives a button of 136 at 96 dpi; a short one keeps the standard
            // 88.
            e.buttonWidths.push_back(std::max(buttonWidth, int(extent.cx) + scaled(16)));
            e.buttons += e.buttonWidths.back();
        }
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(handle_, dc);
    return e;
}

// Top to bottom: each label as tall as its wrapped text, the grids sharing what is left, the
// buttons in one row at the bottom right, in the order they were added.
void Dialog::layOut() {
    RECT client;
    ::GetClientRect(handle_, &client);
    const int margin = scaled(kMargin), gap = scaled(kGap);
    const int width = std::max(0, int(client.right) - 2 * margin);
    const int buttonHeight = scaled(kButtonHeight);

    const Extents e = measure(width);
    const int fixed = e.labels + (e.buttonWidths.empty() ? 0 : buttonHeight + gap);
    // For a client height of 460 at 96 dpi, a label 16 high, one grid and a button row, fixed is
    // 22 + 31 = 53 and the grid gets 460 - 18 - 53 = 389. In a window too low for its fixed parts
    // the grids shrink to nothing instead of going negative.
    const int spare = std::max(0, int(client.bottom) - 2 * margin - fixed - (e.grids - 1) * gap);
    const int gridHeight = e.grids > 0 ? spare / e.grids : 0;

    // These counters index the lists from measure(), so both loops must walk controls_ in the same
    // order and sort its kinds alike.
    int y = margin, label = 0, button = 0;
    const int buttonTop = int(client.bottom) - margin - buttonHeight;
    // The row starts where it will end exactly at the right margin: two buttons of 88 in a client
    // width of 1100 start at 909.
    int buttonLeft = int(client.right) - margin - e.buttons;
    for (const Named& c : controls_) {
        switch (c.kind) {
            case Named::Label:
                ::MoveWindow(c.handle, margin, y, width, e.labelHeights[std::size_t(label)], TRUE);
                y += e.labelHeights[std::size_t(label++)] + gap;
                break;
            case Named::Grid:
                ::MoveWindow(c.handle, margin, y, width, gridHeight, TRUE);
                y += gridHeight + gap;
                break;
            case Named::Button: {
                const int w = e.buttonWidths[std::size_t(button++)];
                ::MoveWindow(c.handle, buttonLeft, buttonTop, w, buttonHeight, TRUE);
                buttonLeft += w + gap;
                break;
            }
        }
    }
}

// An error of a button's action goes to the error box; it never crosses the window procedure.
void Dialog::runAction(const std::function<void()>& action) {
    std::string message;
    try {
        action();
        return;
    } catch (...) {
        // The text must be taken inside the handler, while the exception is still current. The box
        // is shown after the handler has been left.
        message = currentErrorMessage();
    }
    // Without boxes the error is dropped.
    if (boxes_)
        boxes_->error(handle_, kProgramName, message);
}

// The pointer leads into grids_ and holds until the next grid is added. Null for a header, a
// button or a label.
Dialog::Grid* Dialog::gridOf(HWND handle) {
    for (Grid& g : grids_) {
        if (g.handle == handle)
            return &g;
    }
    return nullptr;
}

// Goes from the row on screen to its place in the table through the item's lParam. If table row 5
// is sorted to the top, row 0 reads cellHints[5]. A row or column out of range gives an empty
// hint.
std::string Dialog::cellHint(HWND grid, int row, int column) {
    const Grid* g = gridOf(grid);
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!g || column < 0 || !::SendMessageW(grid, LVM_GETITEMW, 0, LPARAM(&item)))
        return {};
    const auto place = std::size_t(item.lParam);
    if (place >= g->cellHints.size() || std::size_t(column) >= g->cellHints[place].size())
        return {};
    return g->cellHints[place][std::size_t(column)];
}

// Takes the pointer's position at the moment of the call, in the grid's client coordinates as the
// hit test expects.
LVHITTESTINFO Dialog::cellUnderPointer(HWND grid) {
    LVHITTESTINFO hit{};
    ::GetCursorPos(&hit.pt);
    ::ScreenToClient(grid, &hit.pt);
    ::SendMessageW(grid, LVM_SUBITEMHITTEST, 0, LPARAM(&hit));
    return hit;
}

void Dialog::giveTipText(NMLVGETINFOTIPW& tip, std::wstring& shown, std::wstring text) {
    shown = std::move(text);
    // One place is kept for the terminator, so a buffer of 80 takes 79 characters. The buffer must
    // hold at least one, or the subtraction would wrap to a huge size; giveCellTip checks this
    // first.
    const std::size_t n = std::min(shown.size(), std::size_t(tip.cchTextMax - 1));
    std::wmemcpy(tip.pszText, shown.c_str(), n);
    tip.pszText[n] = L'\0';
}

void Dialog::giveCellTip(Grid& grid, NMLVGETINFOTIPW& tip) {
    const LVHITTESTINFO hit = cellUnderPointer(grid.handle);
    if (hit.iItem < 0 || tip.cchTextMax <= 0)
        return;
    giveTipText(tip, grid.tip, wide(cellHint(grid.handle, hit.iItem, hit.iSubItem)));
}

HWND Dialog::headerTips(HWND grid) {
    const Grid* g = gridOf(grid);
    return g ? g->tips : nullptr;
}

// Asks the tooltip for its tools one by one; each tool's id tells which title's rectangle it gets.
// Both rectangles are in the header's coordinates, so no conversion is needed.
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

// Sends the dialog the same notification the list view sends when painting, so the answer passes
// through notify() and customDraw() as it does on screen.
bool Dialog::highlighted(HWND grid, int row) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!::SendMessageW(grid, LVM_GETITEMW, 0, LPARAM(&item)))
        return false;
    // What the list view asks before it draws the row.
    NMLVCUSTOMDRAW draw{};
    draw.nmcd.hdr.hwndFrom = grid;
    draw.nmcd.hdr.idFrom = UINT_PTR(::GetDlgCtrlID(grid));
    draw.nmcd.hdr.code = NM_CUSTOMDRAW;
    draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    draw.nmcd.dwItemSpec = DWORD_PTR(row);
    draw.nmcd.lItemlParam = item.lParam;
    // The colour starts at the default, so it equals the highlight afterwards just when the
    // handling has set it.
    draw.clrTextBk = CLR_DEFAULT;
    ::SendMessageW(handle_, WM_NOTIFY, draw.nmcd.hdr.idFrom, LPARAM(&draw));
    return draw.clrTextBk == highlightColour();
}

LRESULT Dialog::customDraw(Grid& grid, NMLVCUSTOMDRAW& draw) {
    // Without this answer the list view sends no notification per row, and the stage below would
    // not be reached.
    if (draw.nmcd.dwDrawStage == CDDS_PREPAINT)
        return CDRF_NOTIFYITEMDRAW;
    if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        // The lParam is the row's place in the table, not its position on screen, so the highlight
        // moves with the row.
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
    // The first click on a column gives ascending, the second descending, the third ascending
    // again. Another column starts at ascending. This must be worked out before sortColumn is
    // overwritten.
    grid.descending = grid.sortColumn == column && !grid.descending;
    grid.sortColumn = column;
    // The comparison is a plain function that can capture nothing, so it gets its data through
    // this local. That holds because the message returns after the sort is done.
    struct Context {
        Grid* grid;
        int column;
    } context{&grid, column};
    ::SendMessageW(grid.handle, LVM_SORTITEMS, WPARAM(&context),
                   LPARAM(+[](LPARAM a, LPARAM b, LPARAM data) -> int {
                       const auto& c = *reinterpret_cast<Context*>(data);
                       const auto& keys = c.grid->keys;
                       // The list view passes the two items' lParams, that is, their places in the
                       // table, which index the keys directly.
                       const auto ra = std::size_t(a), rb = std::size_t(b),
                                  k = std::size_t(c.column);
                       int order = reports::compareKeys(keys[ra][k], keys[rb][k]);
                       if (c.grid->descending)
                           order = -order;
                       // Equal keys fall back to the place in the table. This part is not negated,
                       // so ties stay in table order when descending too.
                       return order != 0 ? order : (ra < rb ? -1 : ra > rb ? 1 : 0);
                   }));
    // The arrow on the sorted column's title.
    HWND header = reinterpret_cast<HWND>(::SendMessageW(grid.handle, LVM_GETHEADER, 0, 0));
    const int count = int(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
    for (int k = 0; k < count; ++k) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        ::SendMessageW(header, HDM_GETITEMW, k, LPARAM(&item));
        // Both arrows are cleared on each title before one is set, which removes the arrow of the
        // previous column. The format is read first so that the alignment bits survive.
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (k == column)
            item.fmt |= grid.descending ? HDF_SORTDOWN : HDF_SORTUP;
        ::SendMessageW(header, HDM_SETITEMW, k, LPARAM(&item));
    }
}

// A control's notification: the dialog's own handling first, then a grid's; none when the
// default handling is to run.
std::optional<LRESULT> Dialog::notification(NMHDR& header) {
    if (LRESULT result = 0; notify(header, result))
        return result;
    // A column's width changed (the list view passes its header's word on): the hints follow
    // their titles.
    if (header.code == HDN_ENDTRACKW || header.code == HDN_ENDTRACKA ||
        header.code == HDN_ITEMCHANGEDW || header.code == HDN_ITEMCHANGEDA) {
        // The sender may be the header instead of a grid, so the tips of all grids are placed
        // again, before the lookup below gives up on an unknown sender.
        for (const Grid& g : grids_) placeHeaderTips(g);
    }
    Grid* grid = gridOf(header.hwndFrom);
    if (!grid)
        return std::nullopt;
    if (header.code == NM_CUSTOMDRAW)
        return customDraw(*grid, reinterpret_cast<NMLVCUSTOMDRAW&>(header));
    if (header.code == LVN_COLUMNCLICK) {
        sortGrid(*grid, reinterpret_cast<NMLISTVIEW&>(header).iSubItem);
        return 0;
    }
    if (header.code == LVN_GETINFOTIPW && !grid->cellHints.empty()) {
        giveCellTip(*grid, reinterpret_cast<NMLVGETINFOTIPW&>(header));
        return 0;
    }
    if (header.code == LVN_KEYDOWN && copy_ &&
        reinterpret_cast<NMLVKEYDOWN&>(header).wVKey == 'C' &&
        (::GetKeyState(VK_CONTROL) & 0x8000)) {
        runAction(copy_);
        return 0;
    }
    return std::nullopt;
}

LRESULT Dialog::handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            // The derived class comes first, so it can take over IDOK or IDCANCEL before they end
            // the dialog.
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
        // The system's keyboard handling for dialogs asks this to learn which button Enter
        // presses.
        case DM_GETDEFID:
            return MAKELRESULT(defaultId_, DC_HASDEFID);
        case WM_NOTIFY:
            if (const std::optional<LRESULT> result =
                    notification(*reinterpret_cast<NMHDR*>(lParam)))
                return *result;
            break;
        case WM_SIZE:
            layOut();
            return 0;
        case WM_GETMINMAXINFO: {
            auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
            // This limits the whole window, borders included, not the client area.
            limits->ptMinTrackSize = {scaled(360), scaled(240)};
            return 0;
        }
        case WM_CLOSE:
            // Closing counts as a refusal. Returning here keeps the default handling from
            // destroying the window, so the handle stays valid until the destructor.
            end(false);
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace conferez::winapi
