#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>

#include "Snapshot.h"
#include "form/Grids.h"
#include "form/Progress.h"
#include "journal/Journal.h"
#include "passes/CorrectionPass.h"
#include "passes/Explain.h"
#include "platform/System.h"
#include "reports/MonthPage.h"
#include "support/DemoDetails.h"
#include "support/LargeMonth.h"
#include "support/TestServer.h"
#include "winapi/Dialogs.h"
#include "winapi/NativeWindow.h"
#include "winapi/PageOpener.h"
#include "winapi/Text.h"

using conferez::Currency;
using conferez::Figure;
using conferez::IatMode;
using conferez::test::textColour;
using conferez::test::textOf;
using conferez::winapi::Dialog;
using conferez::winapi::NativeWindow;
namespace form = conferez::form;

namespace {

// Answers every box at once and remembers it, with whether the wait cursor showed while it was
// open: no test ever waits on a modal loop.
class RecordingBoxes : public conferez::winapi::MessageBoxes {
  public:
    struct Box {
        std::string kind, title, text;
        bool waitCursor;
    };
    std::vector<Box> boxes;
    // Called while an information box is "open" (tests: something happens meanwhile).
    std::function<void(const std::string&)> onInformation;
    void information(HWND, const std::string& title, const std::string& text) override {
        boxes.push_back({"information", title, text, waitCursorShows()});
        if (onInformation)
            onInformation(text);
    }
    void error(HWND, const std::string& title, const std::string& text) override {
        boxes.push_back({"error", title, text, waitCursorShows()});
    }
    // A dialog is answered by the test's own function while it is "open": it reads the dialog's
    // lists as the operator would, and accepts or declines it. Without one, declined.
    std::function<bool(Dialog&)> onDialog;
    bool showDialog(HWND, Dialog& dialog) override {
        boxes.push_back({"dialog", dialog.title(), dialog.name(), waitCursorShows()});
        return onDialog ? onDialog(dialog) : false;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> t;
        for (const Box& b : boxes) t.push_back(b.text);
        return t;
    }

  private:
    static bool waitCursorShows() { return ::GetCursor() == ::LoadCursorW(nullptr, IDC_WAIT); }
};

// Delivers what is queued for the window (painting, the focus), as a message loop would.
void pumpMessages() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

void setText(HWND control, const std::string& text) {
    const std::wstring wide = conferez::winapi::wide(text);
    ::SendMessageW(control, WM_SETTEXT, 0, LPARAM(wide.c_str()));
}

void click(HWND button) {
    ::SendMessageW(button, BM_CLICK, 0, 0);
}

void setDate(HWND picker, int year, int month, int day) {
    SYSTEMTIME t{};
    t.wYear = WORD(year);
    t.wMonth = WORD(month);
    t.wDay = WORD(day);
    ::SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, LPARAM(&t));
}

// Where a control is in the form's client area.
RECT placeOf(NativeWindow& window, HWND control) {
    RECT r;
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(nullptr, window.handle(), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

std::string objectNameOf(NativeWindow& window, HWND control) {
    for (const form::Control& c : form::kControls) {
        if (window.control(c.objectName) == control)
            return c.objectName;
    }
    return "?";
}

const std::vector<const char*> kEcf = {"edtVBECF", "edtCanECF", "edtDescECF", "edtAcresECF",
                                       "edtLiquidoECF"};
const std::vector<const char*> kSales = {"edtVB", "edtCan", "edtDesc", "edtAcres", "edtLiquido"};
const std::vector<const char*> kDifferences = {"lVB", "lCanc", "lDesc", "lAcres", "lLiquido"};

std::vector<std::string> texts(NativeWindow& window, const std::vector<const char*>& names) {
    std::vector<std::string> t;
    for (const char* name : names) t.push_back(textOf(window.control(name)));
    return t;
}

std::vector<std::string> salesColours(NativeWindow& window) {
    std::vector<std::string> c;
    for (const char* name : kSales) c.push_back(textColour(window, window.control(name)));
    return c;
}

// The texts of a list view in report view, row by row, as shown.
std::vector<std::vector<std::string>> gridTexts(HWND grid) {
    HWND header = reinterpret_cast<HWND>(::SendMessageW(grid, LVM_GETHEADER, 0, 0));
    const int columns = int(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
    const int rows = int(::SendMessageW(grid, LVM_GETITEMCOUNT, 0, 0));
    std::vector<std::vector<std::string>> texts;
    for (int r = 0; r < rows; ++r) {
        std::vector<std::string> cells;
        for (int k = 0; k < columns; ++k) {
            std::wstring text(512, L'\0');
            LVITEMW item{};
            item.iSubItem = k;
            item.pszText = text.data();
            item.cchTextMax = int(text.size());
            text.resize(std::size_t(::SendMessageW(grid, LVM_GETITEMTEXTW, r, LPARAM(&item))));
            cells.push_back(conferez::winapi::narrow(text));
        }
        texts.push_back(std::move(cells));
    }
    return texts;
}

// A click on a column's title, as the list view tells its dialog.
void clickColumnTitle(Dialog& dialog, HWND grid, int column) {
    NMLISTVIEW click{};
    click.hdr.hwndFrom = grid;
    click.hdr.idFrom = UINT_PTR(::GetDlgCtrlID(grid));
    click.hdr.code = LVN_COLUMNCLICK;
    click.iItem = -1;
    click.iSubItem = column;
    ::SendMessageW(dialog.handle(), WM_NOTIFY, click.hdr.idFrom, LPARAM(&click));
}

std::string clipboardText() {
    std::string text;
    if (!::OpenClipboard(nullptr))
        return text;
    if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* p = static_cast<const wchar_t*>(::GlobalLock(data))) {
            text = conferez::winapi::narrow(p);
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return text;
}

std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos;
         start = at + separator.size())
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

// An amount as the grid shows it, without the figure spaces (U+2007) that line it up.
std::string withoutPadding(std::string text) {
    for (std::size_t at; (at = text.find("\xE2\x80\x87")) != std::string::npos;) text.erase(at, 3);
    return text;
}

// A control of the window by its role in the form table.
HWND controlOf(NativeWindow& window, form::Role role) {
    return window.control(form::kControls[form::indexOf(role)].objectName);
}

bool isEnabled(HWND control) {
    return ::IsWindowEnabled(control) != FALSE;
}

const std::string green = "#008000", yellow = "#ffff00", red = "#ff0000";
const std::string kDemoSerial = "BE091210100011223344";

// A journal file of the test's own, removed when it goes.
struct TemporaryJournal {
    std::filesystem::path file = std::filesystem::temp_directory_path() /
                                 ("conferez-winapi-" + std::to_string(::GetCurrentProcessId()) +
                                  "-" + std::to_string(::GetTickCount64()) + ".sqlite3");
    ~TemporaryJournal() {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
};

// The shipped demo in a database of the test's own, and a window on it over TCP with the demo's
// first printer typed in; the boxes answer its messages.
struct DemoWindow {
    explicit DemoWindow(RecordingBoxes& boxes) : window({}, &boxes) {
        database.runFile(conferez::test::windowsPath(CONFEREZ_SOURCE_DIR "/demo/demo.sql"));
        const auto& server = conferez::test::serverAddress();
        setText(window.control("edtHostNameDestino"), server.host);
        setText(window.control("edtUsuarioDestino"), server.user);
        setText(window.control("edtSenhaDestino"), server.password);
        setText(window.control("edtDBDestino"), database.name());
        setText(window.control("edtNumero"), kDemoSerial);
        window.database().connection.setPort(server.port);
        window.setJournalFile(journal.file);
        window.show(SW_SHOWNOACTIVATE);
        pumpMessages();
    }
    conferez::test::TestDatabase database;
    TemporaryJournal journal;
    NativeWindow window;
};

class NativeWindowTest : public ::testing::Test {
  protected:
    RecordingBoxes boxes;
};

// ---------------------------------------------------------------------------------------------
// The form as the table gives it, at 100 % and at 150 %.

class FormAtDpi : public NativeWindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(FormAtDpi, everyControlOfTheTableIsWhereTheTablePutsIt) {
    NativeWindow window("pw", &boxes, GetParam());
    auto s = [&](int v) { return window.scaled(v); };
    EXPECT_EQ(s(96), GetParam());
    RECT client;
    ::GetClientRect(window.handle(), &client);
    EXPECT_EQ(client.right, s(form::kClientWidth));
    EXPECT_EQ(client.bottom, s(form::kClientHeight));

    for (const form::Control& c : form::kControls) {
        SCOPED_TRACE(c.objectName);
        HWND control = window.control(c.objectName);
        ASSERT_NE(control, nullptr);
        int x = c.geometry.x, y = c.geometry.y;
        if (c.parent) {
            for (const form::Control& p : form::kControls) {
                if (std::string_view(p.objectName) == c.parent) {
                    x += p.geometry.x;
                    y += p.geometry.y;
                }
            }
        }
        const RECT r = placeOf(window, control);
        EXPECT_EQ(r.left, s(x));
        EXPECT_EQ(r.top, s(y));
        EXPECT_EQ(r.right, s(x + c.geometry.width));
        if (c.role == form::Role::Serial) {
            // The serial number's combo box: its selection field takes whole pixels of its font,
            // so at some scales it ends up to 2 pixels taller than the edit of the table.
            EXPECT_NEAR(r.bottom, s(y + c.geometry.height), 2);
        } else {
            EXPECT_EQ(r.bottom, s(y + c.geometry.height));
        }
        const bool hasOwnText = c.kind == form::Kind::Button || c.kind == form::Kind::CheckBox ||
                                c.kind == form::Kind::RadioGroup ||
                                c.kind == form::Kind::RadioItem || c.kind == form::Kind::Label;
        if (hasOwnText) {
            EXPECT_EQ(textOf(control), c.caption);
        }
        if (c.kind == form::Kind::Edit && c.caption) {
            // The caption right above the edit, as wide as it, on the same edge.
            HWND caption = window.control(std::string(c.objectName) + "Label");
            ASSERT_NE(caption, nullptr);
            EXPECT_EQ(textOf(caption), c.caption);
            const RECT above = placeOf(window, caption);
            EXPECT_EQ(above.left, r.left);
            EXPECT_EQ(above.right, r.right);
            EXPECT_EQ(above.bottom, s(y));
            EXPECT_EQ(above.top, s(y - form::kCaptionHeight));
            const LONG_PTR style = ::GetWindowLongPtrW(control, GWL_STYLE);
            const LONG_PTR captionStyle = ::GetWindowLongPtrW(caption, GWL_STYLE);
            const bool right = c.align == form::Align::Right;
            EXPECT_EQ((style & ES_RIGHT) != 0, right);
            EXPECT_EQ((captionStyle & SS_TYPEMASK) == SS_RIGHT, right);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Dpi, FormAtDpi, ::testing::Values(96, 144));

TEST_F(NativeWindowTest, theWindowStartsAsTheFormSays) {
    NativeWindow window("pw", &boxes, 96);
    EXPECT_EQ(textOf(window.handle()), form::kTitle);
    const LONG_PTR style = ::GetWindowLongPtrW(window.handle(), GWL_STYLE);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);  // the size is fixed
    RECT frame;
    ::GetWindowRect(window.handle(), &frame);
    EXPECT_EQ(frame.left, 0);
    EXPECT_EQ(frame.top, 0);

    const std::pair<const char*, const char*> initial[] = {{"edtHostNameDestino", "localhost"},
                                                           {"edtUsuarioDestino", "root"},
                                                           {"edtSenhaDestino", "pw"},
                                                           {"edtDBDestino", "quorel_s"},
                                                           {"edtNumero", ""},
                                                           {"edtVB", ""},
                                                           {"edtLiquidoECF", ""},
                                                           {"lVB", "0,00"},
                                                           {"lLiquido", "0,00"}};
    for (const auto& [name, text] : initial) EXPECT_EQ(textOf(window.control(name)), text) << name;
    EXPECT_EQ(::SendMessageW(window.control("edtSenhaDestino"), EM_GETPASSWORDCHAR, 0, 0), L'*');
    EXPECT_EQ(window.inputs().date, (conferez::CalendarDate{2017, 1, 13}));
    EXPECT_EQ(window.inputs().iatMode, IatMode::Rounding);
    EXPECT_FALSE(window.inputs().missingCoupons);
    // The group's hint shows over its items too.
    for (const char* name : {"rgIAT", "rgIAT_0", "rgIAT_1"})
        EXPECT_EQ(window.hint(name), "Daruma: Arredondamento; Bematech: Truncamento") << name;
    // "Parar" waits, hidden, for a long step, and says what it stops.
    EXPECT_FALSE(::IsWindowVisible(controlOf(window, form::Role::Parar)));
    EXPECT_EQ(window.hint("btnParar"), "Para antes do próximo dia (Esc); os dias já feitos ficam");
    EXPECT_FALSE(::IsWindowEnabled(window.control("lVersao")));  // greyed, takes no input
    EXPECT_TRUE(::IsWindowEnabled(controlOf(window, form::Role::Corrigir)));

    // Without a configured default password the password starts empty.
    NativeWindow withoutDefault({}, &boxes, 96);
    EXPECT_EQ(textOf(withoutDefault.control("edtSenhaDestino")), "");

    // Closing it destroys it (and, in the program, ends the message loop).
    HWND form = window.handle();
    ::SendMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindow(form));
    EXPECT_EQ(window.handle(), nullptr);
}

// Tab walks the table's keyboard order, from "Filtrar" round to it again; the two IAT items are
// one stop, as a group of radio items is (the arrow keys move between them).
TEST_F(NativeWindowTest, tabWalksTheKeyboardOrderOfTheTable) {
    NativeWindow window({}, &boxes, 96);
    std::vector<std::string> expected, visited;
    for (const form::Control* c : form::tabOrder()) {
        // A greyed button takes no focus: Detalhes and Desfazer wait for a verification; nor does
        // a hidden one: Parar waits for a long step.
        if (c->role != form::Role::Truncation && form::enabledAtStart(c->role) &&
            form::shownAtStart(c->role))
            expected.push_back(c->objectName);
    }
    HWND at = controlOf(window, form::Role::Filtrar);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        visited.push_back(objectNameOf(window, at));
        at = ::GetNextDlgTabItem(window.handle(), at, FALSE);
    }
    EXPECT_EQ(visited, expected);
    EXPECT_EQ(at, controlOf(window, form::Role::Filtrar));
    // With "Truncamento" checked, Tab enters the group on it.
    click(window.control("rgIAT_1"));
    EXPECT_EQ(objectNameOf(window, ::GetNextDlgTabItem(window.handle(),
                                                       window.control("edtDBDestino"), FALSE)),
              "rgIAT_1");
}

TEST_F(NativeWindowTest, thePortReadsAndWritesTheControls) {
    NativeWindow window("pw", &boxes, 96);
    setText(window.control("edtNumero"), "BE0123 'x'");
    setText(window.control("edtDBDestino"), "movimento_ção");
    setDate(controlOf(window, form::Role::Date), 2016, 12, 31);
    click(window.control("rgIAT_1"));
    click(controlOf(window, form::Role::MissingCoupons));
    const conferez::FormInputs in = window.inputs();
    EXPECT_EQ(in.serial, "BE0123 'x'");
    EXPECT_EQ(in.connection.database, "movimento_ção");
    EXPECT_EQ(in.connection.hostName, "localhost");
    EXPECT_EQ(in.connection.password, "pw");
    EXPECT_EQ(in.date, (conferez::CalendarDate{2016, 12, 31}));
    EXPECT_EQ(in.iatMode, IatMode::Truncation);
    EXPECT_EQ(::SendMessageW(window.control("rgIAT_0"), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_TRUE(in.missingCoupons);
    window.setIatMode(IatMode::Rounding);
    EXPECT_EQ(window.inputs().iatMode, IatMode::Rounding);
    window.enableButtons(true, false);
    EXPECT_TRUE(isEnabled(controlOf(window, form::Role::Detalhes)));
    EXPECT_FALSE(isEnabled(controlOf(window, form::Role::Desfazer)));
    window.enableButtons(false, true);
    EXPECT_FALSE(isEnabled(controlOf(window, form::Role::Detalhes)));
    EXPECT_TRUE(isEnabled(controlOf(window, form::Role::Desfazer)));

    window.showFigure(conferez::kGrossSale, Figure::SalesTotal, Currency::fromCount(12345000));
    EXPECT_EQ(textOf(window.control("edtVB")), "1234,5");
    window.showFigure(conferez::kNetSale, Figure::PrinterTotal, Currency::fromCount(-100));
    EXPECT_EQ(textOf(window.control("edtLiquidoECF")), "-0,01");
    window.showOtherMode(conferez::kDiscounts, "Truncamento: 0,01");
    EXPECT_EQ(window.hint("lDesc"), "Truncamento: 0,01");
    // Why the IAT option shows its mode, in its caption and its hint.
    window.showIatChoice({IatMode::Truncation, conferez::IatSource::Kept});
    EXPECT_EQ(textOf(window.control("rgIAT")), "IAT: guardado para esta impressora");
    EXPECT_EQ(window.hint("rgIAT"),
              "Truncamento: modo guardado para esta impressora. Daruma: Arredondamento; Bematech: "
              "Truncamento");

    const std::pair<conferez::Colour, std::string> colours[] = {{conferez::Colour::Yellow, yellow},
                                                                {conferez::Colour::Green, green},
                                                                {conferez::Colour::Red, red}};
    for (const auto& [colour, shown] : colours) {
        window.showColour(conferez::kCancellations, colour);
        EXPECT_EQ(textColour(window, window.control("edtCan")), shown);
    }
    EXPECT_EQ(textColour(window, window.control("edtVBECF")), "#000000");  // never coloured
}

// A difference is as wide as its text, never narrower than designed, and keeps its right edge.
TEST_F(NativeWindowTest, differencesKeepTheirRightEdge) {
    NativeWindow window({}, &boxes, 144);
    for (int pair = 0; pair < conferez::kPairCount; ++pair) {
        const form::Control& c = form::kControls[form::indexOf(form::Role::Difference, pair)];
        SCOPED_TRACE(c.objectName);
        HWND label = window.control(c.objectName);
        for (std::int64_t count : {0LL, -12345678901LL, 100LL}) {
            window.showFigure(conferez::PairIndex(pair), Figure::Difference,
                              Currency::fromCount(count));
            EXPECT_EQ(textOf(label), Currency::fromCount(count).text());
            const RECT r = placeOf(window, label);
            EXPECT_EQ(r.right, window.scaled(c.geometry.x + c.geometry.width));
            EXPECT_EQ(r.top, window.scaled(c.geometry.y));
            EXPECT_GE(r.right - r.left, window.scaled(c.geometry.width));
            if (count == -12345678901LL) {
                EXPECT_GT(r.right - r.left, window.scaled(c.geometry.width));
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The buttons, on a server that does not answer and on the demo day.

struct ErrorCase {
    const char* name;
    form::Role button;
};

void PrintTo(const ErrorCase& c, std::ostream* out) {
    *out << c.name;
}

class AnError : public NativeWindowTest, public ::testing::WithParamInterface<ErrorCase> {};

// The handler ends, the error box shows the message with its full stop, the wait cursor is gone
// by then, and the window stays usable: the next click runs again.
TEST_P(AnError, isShownInTheErrorBoxAndTheWindowStaysUsable) {
    NativeWindow window({}, &boxes, 96);
    TemporaryJournal journal;
    window.setJournalFile(journal.file);
    window.database().connection.setPort(conferez::test::closedLoopbackPort());
    setText(window.control("edtHostNameDestino"), "127.0.0.1");
    window.show(SW_SHOWNOACTIVATE);
    pumpMessages();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        click(controlOf(window, GetParam().button));
        ASSERT_EQ(boxes.boxes.size(), std::size_t(attempt));
        const auto& box = boxes.boxes.back();
        EXPECT_EQ(box.kind, "error");
        EXPECT_EQ(box.title, "conferez");
        EXPECT_EQ(box.text.rfind("SQL Error: ", 0), 0u) << box.text;
        EXPECT_EQ(box.text.back(), '.') << box.text;
        EXPECT_FALSE(box.waitCursor);
    }
    EXPECT_TRUE(::IsWindow(window.handle()));
    EXPECT_EQ(::GetCursor() == ::LoadCursorW(nullptr, IDC_WAIT), false);
}

INSTANTIATE_TEST_SUITE_P(Buttons, AnError,
                         ::testing::Values(ErrorCase{"Filtrar", form::Role::Filtrar},
                                           ErrorCase{"Corrigir", form::Role::Corrigir}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the Qt window's test compares with its own (CONFEREZ_WINDOW_SNAPSHOT names the file), and
// the screenshot of the demo day in the build folder.
TEST_F(NativeWindowTest, demoDaySnapshotAndScreenshot) {
    DemoWindow demo(boxes);
    NativeWindow& window = demo.window;
    click(controlOf(window, form::Role::MissingCoupons));
    std::vector<std::string> lines{"after Filtrar"};
    click(controlOf(window, form::Role::Filtrar));
    for (const auto& line : conferez::test::snapshot(window)) lines.push_back(line);
    pumpMessages();
    conferez::test::saveScreenshot(
        window, conferez::test::windowsPath(CONFEREZ_BUILD_DIR "/conferez-window-windows.png"));
    lines.push_back("after Corrigir");
    click(controlOf(window, form::Role::Corrigir));
    for (const auto& line : conferez::test::snapshot(window)) lines.push_back(line);
    lines.push_back("boxes");
    for (const auto& box : boxes.boxes) lines.push_back(box.kind + "\t" + box.text);
    EXPECT_EQ(textOf(window.control("lVB")), "0");  // corrected

    if (const char* file = std::getenv("CONFEREZ_WINDOW_SNAPSHOT")) {
        std::ofstream out(conferez::test::windowsPath(file), std::ios::binary);
        for (const auto& line : lines) out << line << '\n';
        ASSERT_TRUE(out.good());
    }
}

// ---------------------------------------------------------------------------------------------
// Detalhes, Desfazer and Mês.

// What the Detalhes dialog shows as the operator reads it: the list view's cells and whether each
// row is highlighted, each title's hint as "<column>=<hint>", the CCF column once sorted by it, and
// the lines "Copiar" puts on the clipboard. The dialog's screenshot goes to `screenshot`.
struct DetailsShown {
    std::vector<std::vector<std::string>> rows;
    std::vector<bool> highlighted;
    std::vector<std::string> hints, ccfAscending, clipboardLines;
};

void readDetails(Dialog& dialog, const std::string& screenshot, DetailsShown& shown) {
    HWND grid = dialog.control("tblDetalhes");
    if (!grid)
        return;
    shown.rows = gridTexts(grid);
    for (std::size_t r = 0; r < shown.rows.size(); ++r)
        shown.highlighted.push_back(dialog.highlighted(grid, int(r)));
    ::ShowWindow(dialog.handle(), SW_SHOWNOACTIVATE);
    ::UpdateWindow(dialog.handle());
    pumpMessages();
    conferez::test::saveScreenshot(dialog.handle(), screenshot);
    // Each title's hint, from the tooltip over the header.
    HWND tips = dialog.headerTips(grid);
    const int tools = tips ? int(::SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0)) : 0;
    for (int n = 0; n < tools; ++n) {
        wchar_t text[256] = {};
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.lpszText = text;
        if (::SendMessageW(tips, TTM_ENUMTOOLSW, WPARAM(n), LPARAM(&tool)))
            shown.hints.push_back(std::to_string(tool.uId) + "=" + conferez::winapi::narrow(text));
    }
    clickColumnTitle(dialog, grid, 2);  // CCF
    for (const auto& row : gridTexts(grid)) shown.ccfAscending.push_back(row[2]);
    click(dialog.control("btnCopiar"));
    shown.clipboardLines = split(clipboardText(), "\r\n");
}

// The demo's day: the coupons in CCF order, the items that can explain its differences, the
// document no total counts; the grid sorts numbers by value and copies for a spreadsheet.
TEST_F(NativeWindowTest, detalhesShowsTheBreakdownOfTheVerifiedDay) {
    DemoWindow demo(boxes);
    NativeWindow& window = demo.window;
    HWND detalhes = controlOf(window, form::Role::Detalhes);
    EXPECT_FALSE(isEnabled(detalhes));
    click(controlOf(window, form::Role::Filtrar));
    EXPECT_TRUE(isEnabled(detalhes));

    const std::string screenshot =
        conferez::test::windowsPath(CONFEREZ_BUILD_DIR "/conferez-detalhes-windows.png");
    std::filesystem::remove(screenshot);
    DetailsShown shown;
    boxes.onDialog = [&](Dialog& dialog) {
        readDetails(dialog, screenshot, shown);
        return false;
    };
    click(detalhes);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, "dialog");
    EXPECT_EQ(boxes.boxes[0].title,
              "Detalhes: impressora BE091210100011223344, 13/01/2017, IAT arredondamento");
    EXPECT_FALSE(boxes.boxes[0].waitCursor);

    ASSERT_EQ(shown.rows.size(), std::size(conferez::test::kDemoDayDetails));
    ASSERT_FALSE(shown.clipboardLines.empty());
    const std::vector<std::string> titles = split(shown.clipboardLines[0], ";");
    auto columnOf = [&](const std::string& title) {
        return std::size_t(std::find(titles.begin(), titles.end(), title) - titles.begin());
    };
    const std::size_t reason = columnOf("Motivo"), gross = columnOf("VB arr."),
                      grossTruncated = columnOf("VB trunc.");
    ASSERT_LT(grossTruncated, titles.size());
    ASSERT_LT(reason, titles.size());
    for (std::size_t r = 0; r < shown.rows.size(); ++r) {
        const conferez::test::DemoDetailsRow& e = conferez::test::kDemoDayDetails[r];
        const std::vector<std::string>& cells = shown.rows[r];
        SCOPED_TRACE("row " + std::to_string(r));
        EXPECT_EQ(cells[0], e.kind);
        EXPECT_EQ(cells[2], e.ccf);
        EXPECT_EQ(cells[3], e.coo);
        EXPECT_EQ(cells[reason], e.reason);
        EXPECT_EQ(withoutPadding(cells[gross]), e.grossRounded);
        EXPECT_EQ(withoutPadding(cells[grossTruncated]), e.grossTruncated);
        EXPECT_EQ(shown.highlighted[r], e.highlight);
    }
    // By value, not as text: the document's null CCF (an empty cell) first, then 800 ... 809.
    ASSERT_FALSE(shown.ccfAscending.empty());
    EXPECT_EQ(shown.ccfAscending.front(), "");
    EXPECT_TRUE(std::is_sorted(
        shown.ccfAscending.begin() + 1, shown.ccfAscending.end(),
        [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); }));
    // The clipboard: the titles and one line per row, in the table's order.
    EXPECT_EQ(shown.clipboardLines.size(), shown.rows.size() + 2);  // the last line ends too
    const std::vector<std::string> first = split(shown.clipboardLines[1], ";");
    EXPECT_EQ((std::vector<std::string>{first[0], first[2], first[3], first[gross]}),
              (std::vector<std::string>{"Cupom", "800", "1501", "19,00"}));
    // The reason next to the kind; the titles' hints keep the database's columns.
    EXPECT_EQ(reason, 1u);
    EXPECT_EQ(titles[2], "CCF");
    for (const char* hint : {"2=movimentacao.CCF", "3=movimentacao.numNF", "10=itens.qtde",
                             "11=itens.valUn", "13=itens.valDesconto"})
        EXPECT_NE(std::find(shown.hints.begin(), shown.hints.end(), hint), shown.hints.end())
            << hint;
    EXPECT_TRUE(std::filesystem::exists(screenshot));
}

// A Portuguese amount as a number.
double amountOf(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '.'), text.end());
    std::replace(text.begin(), text.end(), ',', '.');
    return std::stod(text);
}

TEST_F(NativeWindowTest, desfazerPutsTheRowsBackAfterCorrigir) {
    DemoWindow demo(boxes);
    NativeWindow& window = demo.window;
    HWND desfazer = controlOf(window, form::Role::Desfazer);
    const std::string items = "SELECT * FROM itens ORDER BY idItem";
    const auto before = demo.database.queryRows(items);
    ASSERT_FALSE(before.empty());
    click(controlOf(window, form::Role::Filtrar));
    EXPECT_FALSE(isEnabled(desfazer));  // nothing journaled yet
    click(controlOf(window, form::Role::Corrigir));
    ASSERT_EQ(boxes.texts(), std::vector<std::string>{});
    const auto corrected = demo.database.queryRows(items);
    ASSERT_NE(corrected, before);
    EXPECT_TRUE(isEnabled(desfazer));

    // Declined: nothing is written.
    std::vector<std::vector<std::vector<std::string>>> runs, previews;
    std::vector<std::string> storeHints;
    bool dayButton = false;  // a run of no batch has no day to choose
    bool answer = false;
    boxes.onDialog = [&](Dialog& dialog) {
        runs.push_back(gridTexts(dialog.control("tblExecucoes")));
        previews.push_back(gridTexts(dialog.control("tblDesfazer")));
        storeHints = {dialog.cellHint(dialog.control("tblDesfazer"), 0, 2),
                      dialog.cellHint(dialog.control("tblDesfazer"), 0, 3)};
        dayButton = dayButton || dialog.control("btnDesfazerDia");
        return answer;
    };
    click(desfazer);
    EXPECT_EQ(demo.database.queryRows(items), corrected);
    EXPECT_TRUE(isEnabled(desfazer));

    answer = true;
    click(desfazer);
    EXPECT_EQ(demo.database.queryRows(items), before);
    EXPECT_FALSE(isEnabled(desfazer));
    std::vector<std::string> kinds;
    for (const auto& box : boxes.boxes) kinds.push_back(box.kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{"dialog", "dialog"}));
    // The one correction run, marked as the one to undo; one store put back: the unit price the
    // correction raised by 0,03.
    EXPECT_FALSE(dayButton);
    ASSERT_EQ(runs.size(), 2u);
    ASSERT_EQ(runs[1].size(), 1u);
    EXPECT_EQ((std::vector<std::string>{runs[1][0][0], runs[1][0][1], runs[1][0][2], runs[1][0][4],
                                        runs[1][0][7]}),
              (std::vector<std::string>{"1", kDemoSerial, "13/01/2017", "correção", "a desfazer"}));
    ASSERT_EQ(previews[1].size(), 1u);
    // The row as the operator finds it on the coupon and the column in the operator's words, the
    // database's names in their hints.
    const std::vector<std::string>& store = previews[1][0];
    EXPECT_EQ((std::vector<std::string>(store.begin(), store.begin() + 4)),
              (std::vector<std::string>{kDemoSerial, "13/01/2017", "Item 13 (COO 1502)",
                                        "Valor unitário"}));
    EXPECT_EQ(storeHints, (std::vector<std::string>{"idItem=13", "itens.valUn"}));
    EXPECT_NEAR(amountOf(store[4]) - amountOf(store[5]), 0.03, 1e-9);
    EXPECT_EQ(store[6], "será restaurado");
    // The closing verification's figures are the day's as before the correction.
    EXPECT_EQ(texts(window, kDifferences),
              (std::vector<std::string>{"0,03", "0,03", "0", "0", "0"}));
}

// ---------------------------------------------------------------------------------------------
// The printer list and the month.

const std::string kSecondSerial = "DR0512BR000000054321";

std::vector<std::string> listedPrinters(HWND combo) {
    std::vector<std::string> listed;
    const int count = int(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int k = 0; k < count; ++k) {
        std::wstring item(std::size_t(::SendMessageW(combo, CB_GETLBTEXTLEN, k, 0)) + 1, L'\0');
        item.resize(std::size_t(::SendMessageW(combo, CB_GETLBTEXT, k, LPARAM(item.data()))));
        listed.push_back(conferez::winapi::narrow(item));
    }
    return listed;
}

// Once Filtrar has connected, the serial number offers the demo's printers, the most recently
// reduced first; typing completes with the first that begins with what was typed, deleting does
// not, and picking one selects its kept IAT mode.
TEST_F(NativeWindowTest, theSerialNumberOffersThePrintersOfTheDatabase) {
    DemoWindow demo(boxes);
    NativeWindow& window = demo.window;
    HWND serial = window.control("edtNumero");
    EXPECT_EQ(listedPrinters(serial), std::vector<std::string>{});
    click(controlOf(window, form::Role::Filtrar));
    EXPECT_EQ(listedPrinters(serial), (std::vector<std::string>{kDemoSerial, kSecondSerial}));
    EXPECT_EQ(textOf(serial), kDemoSerial);  // what was typed stays

    COMBOBOXINFO parts{};
    parts.cbSize = sizeof parts;
    ASSERT_TRUE(::GetComboBoxInfo(serial, &parts));
    setText(serial, "");
    for (wchar_t key : {L'd', L'R'}) ::SendMessageW(parts.hwndItem, WM_CHAR, key, 0);
    EXPECT_EQ(textOf(serial), kSecondSerial);
    DWORD from = 0, to = 0;
    ::SendMessageW(parts.hwndItem, EM_GETSEL, WPARAM(&from), LPARAM(&to));
    EXPECT_EQ(from, 2u);
    EXPECT_EQ(to, kSecondSerial.size());
    ::SendMessageW(parts.hwndItem, WM_CHAR, VK_BACK, 0);
    EXPECT_EQ(window.inputs().serial, "DR");  // as the completion wrote it

    window.controller().setKeptModes([] { return std::map<std::string, int>{{kSecondSerial, 1}}; });
    ::SendMessageW(serial, CB_SETCURSEL, 1, 0);
    ::SendMessageW(window.handle(), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(serial), CBN_SELENDOK),
                   LPARAM(serial));
    EXPECT_EQ(window.inputs().serial, kSecondSerial);
    EXPECT_EQ(window.inputs().iatMode, IatMode::Truncation);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
}

// The background the month grid gives a cell, as its custom draw answers.
COLORREF cellBackground(Dialog& dialog, HWND grid, int row, int column) {
    NMLVCUSTOMDRAW draw{};
    draw.nmcd.hdr.hwndFrom = grid;
    draw.nmcd.hdr.idFrom = UINT_PTR(::GetDlgCtrlID(grid));
    draw.nmcd.hdr.code = NM_CUSTOMDRAW;
    draw.nmcd.dwDrawStage = CDDS_SUBITEM | CDDS_ITEMPREPAINT;
    draw.nmcd.dwItemSpec = DWORD_PTR(row);
    draw.iSubItem = column;
    draw.clrTextBk = CLR_DEFAULT;
    ::SendMessageW(dialog.handle(), WM_NOTIFY, draw.nmcd.hdr.idFrom, LPARAM(&draw));
    return draw.clrTextBk;
}

COLORREF lookOf(conferez::reports::DayStatus status) {
    const unsigned int c = conferez::reports::dayStatusLook(status).background;
    return RGB((c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff);
}

// A click on a cell, as the list view tells its dialog.
void clickCell(Dialog& dialog, HWND grid, int row, int column) {
    RECT cell{};
    cell.top = column;
    cell.left = LVIR_BOUNDS;
    ::SendMessageW(grid, LVM_GETSUBITEMRECT, row, LPARAM(&cell));
    NMITEMACTIVATE activate{};
    activate.hdr.hwndFrom = grid;
    activate.hdr.idFrom = UINT_PTR(::GetDlgCtrlID(grid));
    activate.hdr.code = NM_CLICK;
    activate.iItem = row;
    activate.ptAction = {(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
    ::SendMessageW(dialog.handle(), WM_NOTIFY, activate.hdr.idFrom, LPARAM(&activate));
}

// "Mês" on the demo: the month's grid, a row per printer, each day in its state's colour and each
// row's counts; a click on the second printer's 12th closes it, puts that printer and day into
// the form and runs Filtrar. The screenshot of the view is left in the build folder.
TEST_F(NativeWindowTest, theMonthViewOpensADayIntoTheForm) {
    DemoWindow demo(boxes);
    NativeWindow& window = demo.window;
    std::vector<std::vector<std::string>> shown;
    std::vector<std::pair<std::string, COLORREF>> colours;
    std::string month;
    const std::string screenshot =
        conferez::test::windowsPath(CONFEREZ_BUILD_DIR "/conferez-mes-windows.png");
    std::filesystem::remove(screenshot);
    boxes.onDialog = [&](Dialog& dialog) {
        HWND grid = dialog.control("tblMes");
        if (!grid)
            return false;
        month = textOf(dialog.control("lblMes"));
        shown = gridTexts(grid);
        for (int row : {0, 1}) {
            for (int day : {1, 11, 13, 14})
                colours.push_back({std::to_string(row) + "/" + std::to_string(day),
                                   cellBackground(dialog, grid, row, day)});
        }
        ::ShowWindow(dialog.handle(), SW_SHOWNOACTIVATE);
        ::UpdateWindow(dialog.handle());
        pumpMessages();
        conferez::test::saveScreenshot(dialog.handle(), screenshot);
        clickCell(dialog, grid, 1, 12);
        return dialog.ended() && dialog.accepted();
    };
    setText(window.control("edtNumero"), "ANOTHER");
    setDate(controlOf(window, form::Role::Date), 2017, 1, 2);
    click(controlOf(window, form::Role::Mes));

    ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.boxes.back().text;
    EXPECT_EQ(boxes.boxes[0].title, "Mês: Janeiro de 2017");
    EXPECT_FALSE(boxes.boxes[0].waitCursor);
    EXPECT_EQ(month, "Janeiro de 2017");
    ASSERT_EQ(shown.size(), 2u);
    ASSERT_EQ(shown[0].size(), 1u + 31u + 3u);
    EXPECT_EQ(shown[0][0], kDemoSerial);
    EXPECT_EQ(shown[1][0], kSecondSerial);
    // Agreeing, differing, reductions missing.
    EXPECT_EQ((std::vector<std::string>(shown[0].end() - 3, shown[0].end())),
              (std::vector<std::string>{"3", "1", "0"}));
    EXPECT_EQ((std::vector<std::string>(shown[1].end() - 3, shown[1].end())),
              (std::vector<std::string>{"2", "0", "0"}));
    using enum conferez::reports::DayStatus;
    const std::vector<std::pair<std::string, COLORREF>> expected{
        {"0/1", lookOf(NoReduction)}, {"0/11", lookOf(Agrees)},     {"0/13", lookOf(Differs)},
        {"0/14", lookOf(Agrees)},     {"1/1", lookOf(NoReduction)}, {"1/11", lookOf(NoReduction)},
        {"1/13", lookOf(Agrees)},     {"1/14", lookOf(NoReduction)}};
    EXPECT_EQ(colours, expected);
    EXPECT_TRUE(std::filesystem::exists(screenshot));

    // The day opened: its printer and date in the form, verified.
    EXPECT_EQ(window.inputs().serial, kSecondSerial);
    EXPECT_EQ(window.inputs().date, (conferez::CalendarDate{2017, 1, 12}));
    EXPECT_EQ(window.state().verification.serial, kSecondSerial);
    EXPECT_TRUE(window.state().verification.reductionFound);
    EXPECT_EQ(salesColours(window), std::vector<std::string>(kSales.size(), green));
    EXPECT_TRUE(isEnabled(controlOf(window, form::Role::Detalhes)));
}

// The demo's 13th with no item keeping its increase: after "Corrigir" the one message says which
// total stays different and why.
TEST_F(NativeWindowTest, corrigirSaysWhatNoRowCouldTake) {
    DemoWindow demo(boxes);
    demo.database.exec("UPDATE itens SET valAcrecimo = 0");
    click(controlOf(demo.window, form::Role::Filtrar));
    click(controlOf(demo.window, form::Role::Corrigir));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, "information");
    EXPECT_NE(boxes.boxes[0].text.find(
                  "Acréscimos: 1,20 (nenhum item vendido com acréscimo maior que zero"),
              std::string::npos)
        << boxes.boxes[0].text;
}

// "Corrigir o mês" in the month view: the preview of every value the demo's 13th would write and
// the question; declined, nothing is written and the month shows again.
TEST_F(NativeWindowTest, corrigirOMesPreviewsTheMonthAndDecliningWritesNothing) {
    DemoWindow demo(boxes);
    NativeWindow& window = demo.window;
    const auto before = demo.database.queryRows("SELECT * FROM itens ORDER BY idItem");
    std::vector<std::vector<std::string>> preview;
    std::string question;
    int months = 0;
    boxes.onDialog = [&](Dialog& dialog) {
        if (dialog.name() == "dlgMes" && ++months == 1) {
            click(dialog.control("btnCorrigirMes"));
            return dialog.ended() && dialog.accepted();
        }
        if (dialog.name() == "dlgCorrigirMes") {
            preview = gridTexts(dialog.control("tblCorrecoes"));
            question = textOf(dialog.control("label0"));
        }
        return false;
    };
    click(controlOf(window, form::Role::Mes));
    std::vector<std::string> names;
    for (const auto& box : boxes.boxes) names.push_back(box.text);
    EXPECT_EQ(names, (std::vector<std::string>{"dlgMes", "dlgCorrigirMes", "dlgMes"}));
    EXPECT_EQ(question.rfind("Corrigir 1 dia de 01/2017?", 0), 0u) << question;
    ASSERT_EQ(preview.size(), 1u);
    EXPECT_EQ(preview[0], (std::vector<std::string>{kDemoSerial, "13/01/2017", "arredondamento",
                                                    "Item 13 (COO 1502)", "Valor unitário", "7,90",
                                                    "7,93", ""}));
    EXPECT_EQ(demo.database.queryRows("SELECT * FROM itens ORDER BY idItem"), before);
}

// What the window's message loop runs on each tick of a thread timer, while a test waits.
std::function<void()> onTick;

void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
    if (onTick)
        onTick();
}

class CutTheWait : public NativeWindowTest, public ::testing::WithParamInterface<bool> {};

// Another program (the test's own client) holds the demo day's item 13 locked while the month is
// corrected, and the lock wait is an hour: the progress line and "Parar" stay in sight while the
// day waits, and "Parar" (or closing the window) cuts the wait off at once. The day says so,
// nothing is written, the window stays, and the month shows again.
TEST_P(CutTheWait, forAnotherProgramsLockByPararOrClosing) {
    const bool byClosing = GetParam();
    DemoWindow demo(boxes);
    NativeWindow& window = demo.window;
    HWND stop = window.control("btnParar");
    HWND line = window.control("lblProgresso");
    window.database().connection.setLockWaitTimeout(3600);
    const auto before = demo.database.queryRows("SELECT * FROM itens ORDER BY idItem");
    demo.database.run("START TRANSACTION");
    (void)demo.database.queryRows("SELECT idItem FROM itens WHERE idItem = 13 FOR UPDATE");
    int months = 0;
    std::vector<std::string> seen;
    std::vector<std::vector<std::string>> result;
    UINT_PTR timer = 0;
    bool stopped = false;
    onTick = [&] {
        // The day's locking read has reached the server: it cannot end while the item is held.
        if (stopped || demo.database.queryScalar(
                           "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = '" +
                           demo.database.name() +
                           "' AND ID <> CONNECTION_ID() AND INFO LIKE '%FOR UPDATE%'") != "1")
            return;
        ::KillTimer(nullptr, timer);
        stopped = true;
        seen.push_back(textOf(line) + (::IsWindowVisible(stop) ? " +Parar" : ""));
        if (byClosing)
            ::SendMessageW(window.handle(), WM_CLOSE, 0, 0);
        else
            click(stop);
    };
    boxes.onDialog = [&](Dialog& dialog) {
        if (dialog.name() == "dlgMes") {
            if (++months > 1)
                return false;
            click(dialog.control("btnCorrigirMes"));
            return dialog.ended() && dialog.accepted();
        }
        if (dialog.name() == "dlgResultadoMes") {
            result = gridTexts(dialog.control("tblResultado"));
            return false;
        }
        timer = ::SetTimer(nullptr, 0, 10, &tick);
        return true;
    };
    click(controlOf(window, form::Role::Mes));
    onTick = nullptr;
    std::vector<std::string> shown;
    for (const auto& box : boxes.boxes) shown.push_back(box.kind + " " + box.text);
    EXPECT_EQ(shown, (std::vector<std::string>{"dialog dlgMes", "dialog dlgCorrigirMes",
                                               "dialog dlgResultadoMes", "dialog dlgMes"}));
    EXPECT_EQ(seen, std::vector<std::string>{"Corrigindo: dia 1 de 1… +Parar"});
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ((std::vector<std::string>(result[0].begin(), result[0].begin() + 4)),
              (std::vector<std::string>{kDemoSerial, "13/01/2017", "arredondamento", "erro"}));
    EXPECT_EQ(result[0].back().rfind("Interrompido a pedido", 0), 0u) << result[0].back();
    EXPECT_EQ(demo.database.queryRows("SELECT * FROM itens ORDER BY idItem"), before);
    demo.database.run("ROLLBACK");
    EXPECT_NE(window.handle(), nullptr) << "the window stays";
    EXPECT_FALSE(::IsWindowVisible(stop));
    EXPECT_FALSE(::IsWindowVisible(line));
}

INSTANTIATE_TEST_SUITE_P(Stops, CutTheWait, ::testing::Values(false, true), [](const auto& info) {
    return std::string(info.param ? "ClosingTheWindow" : "Parar");
});

// ---------------------------------------------------------------------------------------------
// What an operator types and reads.

struct TypedDate {
    const char* name;
    std::wstring keys;
    bool pasted;
    conferez::CalendarDate date;
};

void PrintTo(const TypedDate& c, std::ostream* out) {
    *out << c.name;
}

class ADateTyped : public NativeWindowTest, public ::testing::WithParamInterface<TypedDate> {};

// The keys of a date reach the picker as typed, with whatever separator or none, or pasted whole
// (Ctrl+V): the date is the one typed, not every digit in the day, and the serial number keeps
// what was typed there.
TEST_P(ADateTyped, landsInTheDate) {
    const TypedDate& c = GetParam();
    NativeWindow window({}, &boxes, 96);
    window.show(SW_SHOWNOACTIVATE);
    pumpMessages();
    HWND picker = controlOf(window, form::Role::Date);
    setText(window.control("edtNumero"), "BE0001");
    ::SendMessageW(picker, WM_SETFOCUS, 0, 0);
    if (c.pasted) {
        conferez::winapi::putOnClipboard(window.handle(), conferez::winapi::narrow(c.keys));
        ::SendMessageW(picker, WM_CHAR, 0x16, 0);  // Ctrl+V
    } else {
        for (wchar_t key : c.keys) ::SendMessageW(picker, WM_CHAR, key, 0);
    }
    EXPECT_EQ(window.inputs().date, c.date);
    EXPECT_EQ(window.inputs().serial, "BE0001");
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ADateTyped,
    ::testing::Values(TypedDate{"Slashes", L"14/02/2016", false, {2016, 2, 14}},
                      TypedDate{"Hyphens", L"14-02-2016", false, {2016, 2, 14}},
                      TypedDate{"NoSeparators", L"14022016", false, {2016, 2, 14}},
                      TypedDate{"OneDigitFields", L"1/2/2016", false, {2016, 2, 1}},
                      TypedDate{"Pasted", L"14/02/2016", true, {2016, 2, 14}}),
    [](const auto& info) { return std::string(info.param.name); });

// The serial number's edit shows a whole serial (with the cursor at its end, its first character
// is still in sight) and its list is as wide as the widest serial it holds.
TEST_F(NativeWindowTest, serialNumbersShowWhole) {
    NativeWindow window({}, &boxes, 96);
    window.show(SW_SHOWNOACTIVATE);
    pumpMessages();
    HWND serial = window.control("edtNumero");
    COMBOBOXINFO parts{};
    parts.cbSize = sizeof parts;
    ASSERT_TRUE(::GetComboBoxInfo(serial, &parts));
    for (const std::string& number : {std::string(form::kWideSerial), kDemoSerial}) {
        setText(serial, number);
        const int end = int(number.size());
        ::SendMessageW(parts.hwndItem, EM_SETSEL, end, end);
        ::SendMessageW(parts.hwndItem, EM_SCROLLCARET, 0, 0);
        const auto first = short(LOWORD(::SendMessageW(parts.hwndItem, EM_POSFROMCHAR, 0, 0)));
        EXPECT_GE(first, 0) << number << " scrolls in its edit";
    }
    window.showPrinters({kDemoSerial, "DR0512BR000000054321", form::kWideSerial});
    HDC dc = ::GetDC(serial);
    HGDIOBJ old =
        ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(serial, WM_GETFONT, 0, 0)));
    const int dropped = int(::SendMessageW(serial, CB_GETDROPPEDWIDTH, 0, 0));
    for (const std::string& listed : listedPrinters(serial)) {
        const std::wstring text = conferez::winapi::wide(listed);
        SIZE extent{};
        ::GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &extent);
        EXPECT_GE(dropped, extent.cx + ::GetSystemMetrics(SM_CXVSCROLL)) << listed;
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(serial, dc);
}

// Every progress line a step shows, at its widest, fits the line: its count and total in sight.
TEST_F(NativeWindowTest, progressLinesFitTheirLine) {
    NativeWindow window({}, &boxes, 96);
    HWND line = window.control("lblProgresso");
    RECT client{};
    ::GetClientRect(line, &client);
    HDC dc = ::GetDC(line);
    HGDIOBJ old =
        ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(line, WM_GETFONT, 0, 0)));
    for (const std::string& text : form::widestProgressLines()) {
        const std::wstring shown = conferez::winapi::wide(text);
        SIZE extent{};
        ::GetTextExtentPoint32W(dc, shown.c_str(), int(shown.size()), &extent);
        EXPECT_LE(extent.cx, client.right) << text;
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(line, dc);
}

// The month view's marks are glyphs of the window's face itself (Tahoma under Wine has no check
// mark, which showed as an empty box).
TEST_F(NativeWindowTest, theMonthsMarksAreInTheWindowsFace) {
    NativeWindow window({}, &boxes, 96);
    HWND form = window.handle();
    HDC dc = ::GetDC(form);
    HGDIOBJ old = ::SelectObject(
        dc, reinterpret_cast<HFONT>(::SendMessageW(window.control("Button1"), WM_GETFONT, 0, 0)));
    using conferez::reports::DayStatus;
    for (DayStatus status : {DayStatus::Agrees, DayStatus::Differs, DayStatus::MissingReduction}) {
        const std::wstring mark =
            conferez::winapi::wide(conferez::reports::dayStatusLook(status).symbol);
        std::vector<WORD> glyphs(mark.size());
        ASSERT_NE(::GetGlyphIndicesW(dc, mark.c_str(), int(mark.size()), glyphs.data(),
                                     GGI_MARK_NONEXISTING_GLYPHS),
                  GDI_ERROR);
        for (WORD glyph : glyphs)
            EXPECT_NE(glyph, 0xffff) << conferez::reports::dayStatusLook(status).name;
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(form, dc);
}

struct DayOrBatch {
    const char* name;
    const char* button;  // none: declined
    form::UndoAnswer answer;
};

void PrintTo(const DayOrBatch& c, std::ostream* out) {
    *out << c.name;
}

class DesfazerOfADayOfABatch : public NativeWindowTest,
                               public ::testing::WithParamInterface<DayOrBatch> {};

// A day of a batch: the heading says whose runs are listed, and the operator chooses the day
// shown alone, the whole batch, or nothing.
TEST_P(DesfazerOfADayOfABatch, offersTheDayOrTheBatch) {
    NativeWindow window({}, &boxes, 96);
    form::UndoQuestion question;
    question.heading = form::batchRunsHeading(3);
    question.question = "Desfazer o lote 3?";
    question.offersTheDay = true;
    std::string heading;
    std::vector<std::string> captions;
    boxes.onDialog = [&](Dialog& dialog) {
        heading = textOf(dialog.control("label0"));
        for (const char* name : {"btnDesfazerDia", "btnConfirmar", "btnCancelar"})
            captions.push_back(textOf(dialog.control(name)));
        if (!GetParam().button)
            return false;
        click(dialog.control(GetParam().button));
        return dialog.ended() && dialog.accepted();
    };
    EXPECT_EQ(window.confirmUndo(question), GetParam().answer);
    EXPECT_EQ(heading, question.heading);
    EXPECT_EQ(captions,
              (std::vector<std::string>{"Desfazer só este dia", "Desfazer o lote", "Cancelar"}));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DesfazerOfADayOfABatch,
    ::testing::Values(DayOrBatch{"TheDay", "btnDesfazerDia", form::UndoAnswer::TheDayOnly},
                      DayOrBatch{"TheBatch", "btnConfirmar", form::UndoAnswer::Undo},
                      DayOrBatch{"Neither", nullptr, form::UndoAnswer::Cancel}),
    [](const auto& info) { return std::string(info.param.name); });

// The dialogs, filled as a month of eleven printers fills them, in a screen's work area.
using DialogMaker = std::function<std::unique_ptr<Dialog>(const Dialog::Frame& frame)>;

struct DialogOnAScreen {
    std::string name;
    RECT area;
    DialogMaker make;
};

void PrintTo(const DialogOnAScreen& c, std::ostream* out) {
    *out << c.name;
}

class ADialog : public NativeWindowTest, public ::testing::WithParamInterface<DialogOnAScreen> {};

// On a 1024x600 and a 1366x768 screen, every dialog lies within the work area, and every control
// of it within its client area: what does not fit scrolls in the lists.
TEST_P(ADialog, fitsTheScreensWorkArea) {
    NativeWindow window({}, &boxes, 96);
    const RECT area = GetParam().area;
    window.setDialogArea(area);
    const std::unique_ptr<Dialog> dialog =
        GetParam().make({window.handle(), nullptr, 96, &boxes, area});
    RECT outer{};
    ::GetWindowRect(dialog->handle(), &outer);
    EXPECT_GE(outer.left, area.left);
    EXPECT_GE(outer.top, area.top);
    EXPECT_LE(outer.right, area.right);
    EXPECT_LE(outer.bottom, area.bottom);
    std::vector<std::string> cut;
    std::pair<HWND, std::vector<std::string>*> context{dialog->handle(), &cut};
    ::EnumChildWindows(
        dialog->handle(),
        [](HWND child, LPARAM data) -> BOOL {
            auto& outside = *reinterpret_cast<std::pair<HWND, std::vector<std::string>*>*>(data);
            if (::GetParent(child) != outside.first)
                return TRUE;  // a list's own header
            RECT place{}, inner{};
            ::GetWindowRect(child, &place);
            ::MapWindowPoints(nullptr, outside.first, reinterpret_cast<POINT*>(&place), 2);
            ::GetClientRect(outside.first, &inner);
            if (place.left < 0 || place.top < 0 || place.right > inner.right ||
                place.bottom > inner.bottom)
                outside.second->push_back(textOf(child));
            return TRUE;
        },
        LPARAM(&context));
    EXPECT_EQ(cut, std::vector<std::string>{});
}

std::vector<DialogOnAScreen> dialogsOnScreens() {
    const std::vector<std::pair<std::string, DialogMaker>> dialogs{
        {"Detalhes",
         [](const Dialog::Frame& f) {
             conferez::Explanation e;
             e.verification.reductionFound = e.verification.complete = true;
             e.coupons.resize(300);
             return std::make_unique<conferez::winapi::DetailsDialog>(
                 f, conferez::reports::detailsTable(e));
         }},
        {"Desfazer",
         [](const Dialog::Frame& f) {
             form::UndoQuestion q;
             q.heading = form::batchRunsHeading(1);
             for (int n = 0; n < 20; ++n) q.question += "Desfazer o lote 1 ou só este dia? ";
             q.runs.resize(90);
             q.preview.resize(180);
             q.offersTheDay = true;
             return std::make_unique<conferez::winapi::UndoDialog>(f, q);
         }},
        {"Mes",
         [](const Dialog::Frame& f) {
             return std::make_unique<conferez::winapi::MonthDialog>(
                 f, conferez::test::elevenPrinters());
         }},
        {"CorrigirOMes",
         [](const Dialog::Frame& f) {
             std::string question;
             for (int n = 0; n < 10; ++n) question += "Corrigir 200 dias de 01/2017? ";
             return std::make_unique<conferez::winapi::MonthCorrectionDialog>(
                 f, question, std::vector<form::MonthCorrectionRow>(200));
         }},
        {"ResultadoDoMes",
         [](const Dialog::Frame& f) {
             conferez::MonthCorrectionResult result;
             result.days.assign(81, conferez::MonthDayResult{.day = {"BE0001", {2017, 1, 13}}});
             return std::make_unique<conferez::winapi::MonthResultDialog>(
                 f, "81 dias corrigidos, 0 pulados, 0 com erro.", result);
         }},
    };
    std::vector<DialogOnAScreen> cases;
    for (const RECT area : {RECT{0, 0, 1024, 600}, RECT{0, 0, 1366, 768}}) {
        for (const auto& [name, make] : dialogs)
            cases.push_back(
                {name + "On" + std::to_string(area.right) + "x" + std::to_string(area.bottom), area,
                 make});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Screens, ADialog, ::testing::ValuesIn(dialogsOnScreens()),
                         [](const auto& info) { return info.param.name; });

struct ModalCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    bool accepted;
};

void PrintTo(const ModalCase& c, std::ostream* out) {
    *out << c.name;
}

class ADialogsLoop : public NativeWindowTest, public ::testing::WithParamInterface<ModalCase> {};

// The running program's modal loop: the answer already waiting in the queue ends it with that
// answer; the owner is usable again and the dialog hidden.
TEST_P(ADialogsLoop, endsWithTheOperatorsAnswer) {
    NativeWindow window({}, &boxes, 96);
    window.show(SW_SHOWNOACTIVATE);
    pumpMessages();
    conferez::form::UndoQuestion question;
    question.question = "Desfazer?";
    conferez::winapi::UndoDialog dialog({window.handle(), nullptr, 96, &boxes}, question);
    ::PostMessageW(dialog.handle(), GetParam().message, GetParam().wParam, 0);
    conferez::winapi::SystemMessageBoxes system;
    EXPECT_EQ(system.showDialog(window.handle(), dialog), GetParam().accepted);
    EXPECT_TRUE(::IsWindowEnabled(window.handle()));
    EXPECT_FALSE(::IsWindowVisible(dialog.handle()));
}

INSTANTIATE_TEST_SUITE_P(Answers, ADialogsLoop,
                         ::testing::Values(ModalCase{"Confirmed", WM_COMMAND, IDOK, true},
                                           ModalCase{"Cancelled", WM_COMMAND, IDCANCEL, false},
                                           ModalCase{"Closed", WM_CLOSE, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The test command's option file, as a Windows path: never the machine's own.
    if (const char* file = std::getenv("CONFEREZ_OPTION_FILE"); file && *file == '/')
        ::_putenv_s("CONFEREZ_OPTION_FILE", conferez::test::windowsPath(file).c_str());
    return RUN_ALL_TESTS();
}
