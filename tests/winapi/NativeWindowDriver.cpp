/*
 * Drives the Windows form and its dialogs inside the test's own process by sending their controls
 * window messages, and reads back what they show. The driver hands the window a message box object
 * that records each box and, for a dialog, wraps it in a reader that the test's callback can click
 * through. Because messages are sent rather than posted, an action has been handled by the time
 * the call returns; queued work such as painting needs pumpMessages(). One file-level pointer
 * names the driver whose thread timer is live, so one driver at a time can run a tick during a
 * long step.
 */
#include "NativeWindowDriver.h"

#include <commctrl.h>

#include <filesystem>
#include <stdexcept>

#include "Snapshot.h"
#include "winapi/Text.h"

namespace conferez::test {
namespace {

std::string pictureFile(const std::string& name) {
    return windowsPath(CONFEREZ_BUILD_DIR "/" + name + "-windows.png");
}

bool savedPicture(HWND window, const std::string& name) {
    // An earlier picture is removed first, so that finding the file afterwards tells that this
    // call wrote it. The error code overload keeps a file that is not there from raising.
    const std::string file = pictureFile(name);
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    saveScreenshot(window, file);
    return std::filesystem::exists(file);
}

std::string classOf(HWND control) {
    wchar_t name[64] = {};
    ::GetClassNameW(control, name, 64);
    return winapi::narrow(name);
}

// The direct children of a window of a class, in the order they were made.
std::vector<HWND> childrenOf(HWND parent, const wchar_t* className) {
    // The callback captures nothing, as a plain function pointer must, so what it compares and
    // collects travels through the LPARAM.
    struct Search {
        HWND parent;
        std::wstring className;
        std::vector<HWND> found;
    } search{parent, className, {}};
    ::EnumChildWindows(
        parent,
        [](HWND child, LPARAM data) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(data);
            wchar_t name[64] = {};
            ::GetClassNameW(child, name, 64);
            // EnumChildWindows also visits children of children, such as the header inside a list
            // view; the parent check leaves those out.
            if (::GetParent(child) == s.parent && s.className == name)
                s.found.push_back(child);
            return TRUE;
        },
        LPARAM(&search));
    return search.found;
}

// A notification of a grid, as the list view tells its dialog.
template <class Notification>
void notify(winapi::Dialog& dialog, HWND grid, Notification& n, NMHDR& header, UINT code) {
    // The header is passed apart from the notification because its member has another path in each
    // structure (hdr, or nmcd.hdr). It lies at the start of all of them, so the address of n
    // serves as the NMHDR the dialog expects. The message is sent, so what the dialog writes into
    // n can be read on return.
    header.hwndFrom = grid;
    header.idFrom = UINT_PTR(::GetDlgCtrlID(grid));
    header.code = code;
    ::SendMessageW(dialog.handle(), WM_NOTIFY, header.idFrom, LPARAM(&n));
}

// A dialog of the window as the operator reads it: its controls found by the names they were
// added with, its lists read with the list view's messages.
class NativeOpenDialog : public scenarios::OpenDialog {
  public:
    explicit NativeOpenDialog(winapi::Dialog& dialog) : dialog_(dialog) {}

    std::string name() const override { return dialog_.name(); }
    std::string title() const override { return dialog_.title(); }
    std::vector<std::string> labels() const override {
        std::vector<std::string> texts;
        // Labels are numbered from 0 without gaps: the first number not found ends the list, so
        // with label0, label1 and label3 the last would not be read.
        for (int n = 0; HWND label = dialog_.control("label" + std::to_string(n)); ++n)
            texts.push_back(textOf(label));
        return texts;
    }
    bool has(std::string_view control) const override { return dialog_.control(control); }
    std::string text(std::string_view control) const override {
        HWND handle = dialog_.control(control);
        return handle ? textOf(handle) : std::string();
    }
    std::vector<std::string> buttons() const override {
        std::vector<std::string> captions;
        // Goes by window class, so check boxes, radio items and group boxes of the dialog would be
        // listed too.
        for (HWND button : childrenOf(dialog_.handle(), L"Button"))
            captions.push_back(textOf(button));
        return captions;
    }
    // Column titles come from the list view's header control, cells from the list view itself. One
    // entry is added to highlighted for each row, so both lists share their index.
    scenarios::GridShown grid(std::string_view name) const override {
        HWND grid = gridNamed(name);
        scenarios::GridShown shown;
        HWND header = reinterpret_cast<HWND>(::SendMessageW(grid, LVM_GETHEADER, 0, 0));
        const int columns = int(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
        for (int k = 0; k < columns; ++k) {
            wchar_t title[256] = {};
            HDITEMW item{};
            item.mask = HDI_TEXT;
            item.pszText = title;
            // The size counts the terminating null, so a title of more than 255 characters would
            // be cut.
            item.cchTextMax = 256;
            ::SendMessageW(header, HDM_GETITEMW, WPARAM(k), LPARAM(&item));
            shown.titles.push_back(winapi::narrow(title));
        }
        shown.titleHints = titleHints(grid, columns);
        const int rows = int(::SendMessageW(grid, LVM_GETITEMCOUNT, 0, 0));
        for (int r = 0; r < rows; ++r) {
            std::vector<std::string> cells;
            for (int k = 0; k < columns; ++k) cells.push_back(cellText(grid, r, k));
            shown.rows.push_back(std::move(cells));
            shown.highlighted.push_back(dialog_.highlighted(grid, r));
        }
        return shown;
    }
    std::string cellHint(std::string_view grid, int row, int column) const override {
        return dialog_.cellHint(gridNamed(grid), row, column);
    }
    // The background the grid's custom draw gives the cell.
    std::string cellColour(std::string_view grid, int row, int column) const override {
        HWND handle = gridNamed(grid);
        NMLVCUSTOMDRAW draw{};
        draw.nmcd.dwDrawStage = CDDS_SUBITEM | CDDS_ITEMPREPAINT;
        draw.nmcd.dwItemSpec = DWORD_PTR(row);
        draw.iSubItem = column;
        // The starting value stays when the dialog sets no background, so an uncoloured cell reads
        // as the text of CLR_DEFAULT.
        draw.clrTextBk = CLR_DEFAULT;
        notify(dialog_, handle, draw, draw.nmcd.hdr, NM_CUSTOMDRAW);
        return colourText(draw.clrTextBk);
    }
    bool columnInSight(std::string_view grid, int column) override {
        // The dialog has to be laid out before its columns are measured.
        showIt();
        HWND handle = gridNamed(grid);
        HWND header = reinterpret_cast<HWND>(::SendMessageW(handle, LVM_GETHEADER, 0, 0));
        RECT title{}, client{};
        ::SendMessageW(header, HDM_GETITEMRECT, WPARAM(column), LPARAM(&title));
        ::MapWindowPoints(header, handle, reinterpret_cast<POINT*>(&title), 2);
        ::GetClientRect(handle, &client);
        // The title's place is now in the grid's coordinates, and a horizontal scroll moves it.
        // With a client width of 300, a title from 220 to 300 is in sight; one from 220 to 301, or
        // one starting at -1, is not.
        return title.left >= 0 && title.right <= client.right;
    }
    void clickColumnTitle(std::string_view grid, int column) override {
        NMLISTVIEW click{};
        // A click on a title belongs to no row, which the list view tells with -1.
        click.iItem = -1;
        click.iSubItem = column;
        notify(dialog_, gridNamed(grid), click, click.hdr, LVN_COLUMNCLICK);
    }
    void clickCell(std::string_view grid, int row, int column) override {
        HWND handle = gridNamed(grid);
        RECT cell{};
        // The message reads its question from the rectangle it fills: top holds the column and
        // left the part wanted. Both must be set before sending, and both are overwritten by the
        // answer.
        cell.top = column;
        cell.left = LVIR_BOUNDS;
        ::SendMessageW(handle, LVM_GETSUBITEMRECT, row, LPARAM(&cell));
        NMITEMACTIVATE activate{};
        activate.iItem = row;
        // The middle of the cell: from 100 to 180 across gives 140. The column reaches the dialog
        // through this point alone, as iSubItem stays 0.
        activate.ptAction = {(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
        notify(dialog_, handle, activate, activate.hdr, NM_CLICK);
    }
    void click(std::string_view button) override {
        HWND handle = dialog_.control(button);
        // A control of another class under that name raises instead of being clicked without
        // effect.
        if (!handle || classOf(handle) != "Button")
            throw std::runtime_error("no button " + std::string(button));
        // Qualified because the member of the same name hides the free function.
        test::click(handle);
    }
    bool screenshot(const std::string& name) override {
        showIt();
        return savedPicture(dialog_.handle(), name);
    }

  private:
    HWND gridNamed(std::string_view name) const {
        HWND grid = dialog_.control(name);
        if (!grid)
            throw std::runtime_error("no grid " + std::string(name));
        return grid;
    }
    static std::string cellText(HWND grid, int row, int column) {
        std::wstring text(512, L'\0');
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = text.data();
        item.cchTextMax = int(text.size());
        // The message returns the length it copied, which trims the buffer to the text; at most
        // 511 characters fit beside the null.
        text.resize(std::size_t(::SendMessageW(grid, LVM_GETITEMTEXTW, row, LPARAM(&item))));
        return winapi::narrow(text);
    }
    // Each title's hint, from the tooltip over the header: its tool of column k has the id k.
    std::vector<std::string> titleHints(HWND grid, int columns) const {
        // Starts with an empty hint for each column, which stays where there is no tooltip or no
        // tool for it. A tool whose id is beyond the columns is skipped below.
        std::vector<std::string> hints(static_cast<std::size_t>(columns));
        HWND tips = dialog_.headerTips(grid);
        const int tools = tips ? int(::SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0)) : 0;
        for (int n = 0; n < tools; ++n) {
            wchar_t text[256] = {};
            TTTOOLINFOW tool{};
            tool.cbSize = sizeof tool;
            tool.lpszText = text;
            if (::SendMessageW(tips, TTM_ENUMTOOLSW, WPARAM(n), LPARAM(&tool)) &&
                tool.uId < hints.size())
                hints[tool.uId] = winapi::narrow(text);
        }
        return hints;
    }
    // Laid out and drawn as the operator sees it.
    void showIt() {
        if (::IsWindowVisible(dialog_.handle()))
            return;
        ::ShowWindow(dialog_.handle(), SW_SHOWNOACTIVATE);
        ::UpdateWindow(dialog_.handle());
        pumpMessages();
    }

    winapi::Dialog& dialog_;
};

// The driver whose window's thread timer runs: a thread timer has no window to say whose it is.
NativeWindowDriver* ticking = nullptr;

}  // namespace

void pumpMessages() {
    MSG message;
    // Runs until the queue is empty and never waits for a message. Timer messages are dispatched
    // here too, so a tick may run inside this call.
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

void setText(HWND control, const std::string& text) {
    const std::wstring wide = winapi::wide(text);
    ::SendMessageW(control, WM_SETTEXT, 0, LPARAM(wide.c_str()));
}

void click(HWND button) {
    ::SendMessageW(button, BM_CLICK, 0, 0);
}

std::vector<std::string> listedPrinters(HWND combo) {
    std::vector<std::string> listed;
    const int count = int(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int k = 0; k < count; ++k) {
        // The reported length leaves out the terminating null that the next message writes: a
        // serial of 20 characters needs 21, and the resize then drops the null again.
        std::wstring item(std::size_t(::SendMessageW(combo, CB_GETLBTEXTLEN, k, 0)) + 1, L'\0');
        item.resize(std::size_t(::SendMessageW(combo, CB_GETLBTEXT, k, LPARAM(item.data()))));
        listed.push_back(winapi::narrow(item));
    }
    return listed;
}

bool waitCursorShows() {
    // The system's cursors are shared, so loading one again gives the same handle and comparing
    // handles is enough.
    return ::GetCursor() == ::LoadCursorW(nullptr, IDC_WAIT);
}

// Answers every box at once and records it; a dialog is answered by the driver's onDialog while
// it is "open", accepted when its clicks ended it so.
class NativeWindowDriver::Boxes : public winapi::MessageBoxes {
  public:
    explicit Boxes(NativeWindowDriver& driver) : driver_(driver) {}
    void information(HWND, const std::string& title, const std::string& text) override {
        driver_.boxes.push_back({"information", title, text, waitCursorShows()});
    }
    void error(HWND, const std::string& title, const std::string& text) override {
        driver_.boxes.push_back({"error", title, text, waitCursorShows()});
    }
    bool showDialog(HWND, winapi::Dialog& dialog) override {
        // Recorded before the callback runs, so the cursor noted is the one at opening, and boxes
        // raised by the callback's clicks come after this entry.
        driver_.boxes.push_back({"dialog", dialog.title(), dialog.name(), waitCursorShows()});
        if (driver_.onDialog) {
            NativeOpenDialog open(dialog);
            driver_.onDialog(open);
        }
        // A dialog that nothing has ended counts as not accepted, as when the test sets no
        // callback.
        return dialog.ended() && dialog.accepted();
    }

  private:
    NativeWindowDriver& driver_;
};

// The window keeps a plain pointer to boxes_, so boxes_ must be declared before window_: it is
// then built first and destroyed last.
NativeWindowDriver::NativeWindowDriver(const std::string& defaultPassword, int dpi)
    : boxes_(std::make_unique<Boxes>(*this)),
      window_(std::make_unique<winapi::NativeWindow>(defaultPassword, boxes_.get(), dpi)) {
    window_->setPageOpener(&pages);
}

NativeWindowDriver::~NativeWindowDriver() {
    // The timer belongs to the thread and not to the window, so it would go on firing after the
    // window is gone unless stopped here.
    if (timer_)
        ::KillTimer(nullptr, timer_);
    if (ticking == this)
        ticking = nullptr;
}

winapi::MessageBoxes& NativeWindowDriver::boxSeam() {
    return *boxes_;
}

void NativeWindowDriver::show() {
    window_->show(SW_SHOWNOACTIVATE);
    pumpMessages();
}

HWND NativeWindowDriver::control(form::Role role, int pair) const {
    const char* name = form::kControls[form::indexOf(role, pair)].objectName;
    HWND handle = window_->control(name);
    // Raises because a message sent to a null handle would just fail, and a test could take its 0
    // for an answer.
    if (!handle)
        throw std::runtime_error(std::string("no control ") + name);
    return handle;
}

void NativeWindowDriver::pickDate(const CalendarDate& date) {
    SYSTEMTIME t{};
    t.wYear = WORD(date.year);
    t.wMonth = WORD(date.month);
    t.wDay = WORD(date.day);
    ::SendMessageW(control(form::Role::Date), DTM_SETSYSTEMTIME, GDT_VALID, LPARAM(&t));
}

void NativeWindowDriver::close() {
    ::SendMessageW(window_->handle(), WM_CLOSE, 0, 0);
}

std::string NativeWindowDriver::textColour(form::Role role, int pair) const {
    return test::textColour(*window_, control(role, pair));
}

std::string NativeWindowDriver::hint(form::Role role, int pair) const {
    return window_->hint(form::kControls[form::indexOf(role, pair)].objectName);
}

bool NativeWindowDriver::enabled(form::Role role) const {
    return ::IsWindowEnabled(control(role)) != FALSE;
}

bool NativeWindowDriver::shown(form::Role role) const {
    // Reads the control's own style bit. IsWindowVisible would also ask for visible parents, and
    // so say no for every control before show().
    return (::GetWindowLongPtrW(control(role), GWL_STYLE) & WS_VISIBLE) != 0;
}

bool NativeWindowDriver::checked(form::Role role) const {
    return ::SendMessageW(control(role), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool NativeWindowDriver::isOpen() const {
    // The handle is null once the window has been closed and destroyed.
    return window_->handle() && ::IsWindowVisible(window_->handle());
}

std::vector<std::string> NativeWindowDriver::printers() const {
    return listedPrinters(control(form::Role::Serial));
}

std::string NativeWindowDriver::clipboard() const {
    std::string text;
    if (!::OpenClipboard(nullptr))
        return text;
    if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* p = static_cast<const wchar_t*>(::GlobalLock(data))) {
            // Copied while locked: the memory stays the clipboard's, and the pointer holds only
            // until the unlock.
            text = winapi::narrow(p);
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return text;
}

bool NativeWindowDriver::screenshot(const std::string& name) {
    pumpMessages();
    return savedPicture(window_->handle(), name);
}

void NativeWindowDriver::whileTheStepRuns(std::function<bool()> tick) {
    tick_ = std::move(tick);
    ticking = this;
    // A timer already running is kept and just gets the new tick. Its messages go to the thread's
    // queue, so whichever loop dispatches there, even one inside a long step, calls tickNow about
    // every 10 ms.
    if (!timer_)
        timer_ = ::SetTimer(nullptr, 0, 10, &tickNow);
}

// The tick is taken while it runs: what it does may handle the window's messages, this timer's
// among them.
void CALLBACK NativeWindowDriver::tickNow(HWND, UINT, UINT_PTR, DWORD) {
    NativeWindowDriver* driver = ticking;
    if (!driver || !driver->tick_)
        return;
    std::function<bool()> tick = std::move(driver->tick_);
    // A moved-from std::function may still hold something, so it is emptied explicitly; a nested
    // call then finds no tick and returns.
    driver->tick_ = nullptr;
    // False asks to be called again, so the tick is put back for the next timer message; true ends
    // the timer.
    if (!tick()) {
        driver->tick_ = std::move(tick);
        return;
    }
    ::KillTimer(nullptr, driver->timer_);
    driver->timer_ = 0;
}

}  // namespace conferez::test
