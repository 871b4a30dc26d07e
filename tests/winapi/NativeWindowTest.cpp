#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>

#include "Snapshot.h"
#include "journal/Journal.h"
#include "passes/CorrectionPass.h"
#include "support/TestServer.h"
#include "winapi/NativeWindow.h"
#include "winapi/Text.h"

using conferez::Currency;
using conferez::Figure;
using conferez::test::textColour;
using conferez::test::textOf;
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
    void information(HWND, const std::string& title, const std::string& text) override {
        boxes.push_back({"information", title, text, waitCursorShows()});
    }
    void error(HWND, const std::string& title, const std::string& text) override {
        boxes.push_back({"error", title, text, waitCursorShows()});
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
        EXPECT_EQ(r.bottom, s(y + c.geometry.height));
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
    EXPECT_EQ(window.inputs().iatIndex, 0);
    EXPECT_FALSE(window.inputs().missingCoupons);
    // The group's hint shows over its items too.
    for (const char* name : {"rgIAT", "rgIAT_0", "rgIAT_1"})
        EXPECT_EQ(window.hint(name), "Daruma: Arredondamento; Bematech: Truncamento") << name;
    EXPECT_FALSE(::IsWindowEnabled(window.control("lVersao")));  // greyed, takes no input
    EXPECT_TRUE(::IsWindowEnabled(window.control("Button2")));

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
        if (c->role != form::Role::Truncation)
            expected.push_back(c->objectName);
    }
    HWND at = window.control("Button1");
    for (std::size_t i = 0; i < expected.size(); ++i) {
        visited.push_back(objectNameOf(window, at));
        at = ::GetNextDlgTabItem(window.handle(), at, FALSE);
    }
    EXPECT_EQ(visited, expected);
    EXPECT_EQ(at, window.control("Button1"));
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
    setDate(window.control("DateTimePicker1"), 2016, 12, 31);
    click(window.control("rgIAT_1"));
    click(window.control("CheckBox1"));
    const conferez::FormInputs in = window.inputs();
    EXPECT_EQ(in.serial, "BE0123 'x'");
    EXPECT_EQ(in.connection.database, "movimento_ção");
    EXPECT_EQ(in.connection.hostName, "localhost");
    EXPECT_EQ(in.connection.password, "pw");
    EXPECT_EQ(in.date, (conferez::CalendarDate{2016, 12, 31}));
    EXPECT_EQ(in.iatIndex, 1);
    EXPECT_EQ(::SendMessageW(window.control("rgIAT_0"), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_TRUE(in.missingCoupons);

    window.showFigure(conferez::kGrossSale, Figure::SalesTotal, Currency::fromCount(12345000));
    EXPECT_EQ(textOf(window.control("edtVB")), "1234,5");
    window.showFigure(conferez::kNetSale, Figure::PrinterTotal, Currency::fromCount(-100));
    EXPECT_EQ(textOf(window.control("edtLiquidoECF")), "-0,01");
    window.showOtherMode(conferez::kDiscounts, "Truncamento: 0,01");
    EXPECT_EQ(window.hint("lDesc"), "Truncamento: 0,01");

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
    const char* button;
};

void PrintTo(const ErrorCase& c, std::ostream* out) {
    *out << c.button;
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
        click(window.control(GetParam().button));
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
                         ::testing::Values(ErrorCase{"Button1"}, ErrorCase{"Button2"}),
                         [](const auto& info) { return std::string(info.param.button); });

struct DemoCase {
    const char* name;
    int iat;
    std::vector<std::string> sales, colours, differences;
    std::string grossHint, netHint;
};

void PrintTo(const DemoCase& c, std::ostream* out) {
    *out << c.name;
}

class DemoDay : public NativeWindowTest, public ::testing::WithParamInterface<DemoCase> {};

// The figures that the comment at the top of demo/demo.sql promises for 13/01/2017, and the
// missing coupon's two messages.
TEST_P(DemoDay, filtrarShowsItsDocumentedFigures) {
    const DemoCase& c = GetParam();
    DemoWindow demo(boxes);
    NativeWindow& window = demo.window;
    click(window.control(c.iat == 0 ? "rgIAT_0" : "rgIAT_1"));
    click(window.control("CheckBox1"));
    click(window.control("Button1"));

    EXPECT_EQ(boxes.texts(),
              (std::vector<std::string>{"Os itens ou o Cupom CCF :804 Está faltando.",
                                        "CCF :804 Está faltando."}));
    for (const auto& box : boxes.boxes) {
        EXPECT_EQ(box.kind, "information");
        EXPECT_FALSE(box.waitCursor);
    }
    EXPECT_EQ(texts(window, kEcf),
              (std::vector<std::string>{"123,49", "25,43", "2,5", "1,2", "95,56"}));
    EXPECT_EQ(texts(window, kSales), c.sales);
    EXPECT_EQ(salesColours(window), c.colours);
    EXPECT_EQ(texts(window, kDifferences), c.differences);
    EXPECT_EQ(window.hint("lVB"), c.grossHint);
    EXPECT_EQ(window.hint("lLiquido"), c.netHint);
    EXPECT_EQ(window.state().cooInicial, 1501);
    EXPECT_EQ(window.state().cooFinal, 1511);
}

INSTANTIATE_TEST_SUITE_P(Iat, DemoDay,
                         ::testing::Values(DemoCase{"Arredondamento",
                                                    0,
                                                    {"123,46", "25,4", "2,5", "1,2", "95,56"},
                                                    {red, red, green, green, green},
                                                    {"0,03", "0,03", "0", "0", "0"},
                                                    "Truncamento: 0,04",
                                                    "Truncamento: 0,01"},
                                           DemoCase{"Truncamento",
                                                    1,
                                                    {"123,45", "25,4", "2,5", "1,2", "95,55"},
                                                    {red, red, green, green, red},
                                                    {"0,04", "0,03", "0", "0", "0,01"},
                                                    "Arredondamento: 0,03",
                                                    "Arredondamento: 0"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NativeWindowTest, corrigirFixesTheDemoDayAndJournalsEveryStore) {
    DemoWindow demo(boxes);
    NativeWindow& window = demo.window;
    click(window.control("Button1"));
    click(window.control("Button2"));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{});
    EXPECT_EQ(texts(window, kSales),
              (std::vector<std::string>{"123,49", "25,43", "2,5", "1,2", "95,56"}));
    EXPECT_EQ(salesColours(window), (std::vector<std::string>(5, green)));
    EXPECT_EQ(texts(window, kDifferences), (std::vector<std::string>(5, "0")));
    {
        conferez::journal::Journal journal(demo.journal.file);
        const auto runs = journal.runs();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].header.serial, kDemoSerial);
        EXPECT_EQ(runs[0].header.date, "2017-01-13");
        EXPECT_EQ(runs[0].header.database, demo.database.name());
        const auto stores = journal.stores(runs[0].id);
        EXPECT_FALSE(stores.empty());
        for (const auto& store : stores)
            EXPECT_EQ(store.state, conferez::journal::StoreState::Written);
    }
    click(window.control("Button2"));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Dados Ok"});
}

// Another session changes the printer's discounts while the operator reads the screen: nothing
// is written, and the error box says why.
TEST_F(NativeWindowTest, corrigirAfterTheDataChangedSinceFiltrarWritesNothing) {
    DemoWindow demo(boxes);
    NativeWindow& window = demo.window;
    click(window.control("Button1"));
    const auto sales = texts(window, kSales);
    demo.database.exec("UPDATE totalizadores SET valor = valor + 1 WHERE codTotalizador LIKE 'D%'");
    click(window.control("Button2"));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, "error");
    EXPECT_EQ(boxes.boxes[0].text, conferez::kDataChanged);
    EXPECT_EQ(texts(window, kSales), sales);
}

// What the Qt window's test compares with its own (CONFEREZ_WINDOW_SNAPSHOT names the file), and
// the screenshot of the demo day in the build folder.
TEST_F(NativeWindowTest, demoDaySnapshotAndScreenshot) {
    DemoWindow demo(boxes);
    NativeWindow& window = demo.window;
    click(window.control("CheckBox1"));
    std::vector<std::string> lines{"after Filtrar"};
    click(window.control("Button1"));
    for (const auto& line : conferez::test::snapshot(window)) lines.push_back(line);
    pumpMessages();
    conferez::test::saveScreenshot(
        window, conferez::test::windowsPath(CONFEREZ_BUILD_DIR "/conferez-window-windows.png"));
    lines.push_back("after Corrigir");
    click(window.control("Button2"));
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

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The test command's option file, as a Windows path: never the machine's own.
    if (const char* file = std::getenv("CONFEREZ_OPTION_FILE"); file && *file == '/')
        ::_putenv_s("CONFEREZ_OPTION_FILE", conferez::test::windowsPath(file).c_str());
    return RUN_ALL_TESTS();
}
