#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>

#include "NativeWindowDriver.h"
#include "Snapshot.h"
#include "form/Progress.h"
#include "reports/MonthPage.h"
#include "scenarios/Scenarios.h"
#include "support/LargeMonth.h"
#include "support/TestServer.h"
#include "winapi/Dialogs.h"
#include "winapi/NativeWindow.h"
#include "winapi/Text.h"

using conferez::Currency;
using conferez::Figure;
using conferez::IatMode;
using conferez::test::click;
using conferez::test::listedPrinters;
using conferez::test::NativeWindowDriver;
using conferez::test::pumpMessages;
using conferez::test::setText;
using conferez::test::textOf;
using conferez::winapi::Dialog;
using conferez::winapi::NativeWindow;
namespace form = conferez::form;
namespace scenarios = conferez::scenarios;

namespace conferez::scenarios {

void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

}  // namespace conferez::scenarios

namespace {

// Every scenario both windows share, on this window (tests/scenarios).
class WindowScenarios : public ::testing::TestWithParam<scenarios::Scenario> {};

TEST_P(WindowScenarios, run) {
    const auto open = [](const std::string& defaultPassword) {
        return std::unique_ptr<scenarios::WindowDriver>(
            std::make_unique<NativeWindowDriver>(defaultPassword));
    };
    for (const scenarios::Failure& f : scenarios::run(GetParam(), open))
        ADD_FAILURE_AT(f.file.c_str(), f.line) << f.message;
}

INSTANTIATE_TEST_SUITE_P(Shared, WindowScenarios, ::testing::ValuesIn(scenarios::windowScenarios()),
                         [](const auto& info) { return info.param.name; });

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

// A control of the window by its role in the form table.
HWND controlOf(NativeWindow& window, form::Role role) {
    return window.control(form::kControls[form::indexOf(role)].objectName);
}

const std::string kDemoSerial = "BE091210100011223344";
const std::string kSecondSerial = "DR0512BR000000054321";

// ---------------------------------------------------------------------------------------------
// The form as the table gives it, at 100 % and at 150 %.

class FormAtDpi : public ::testing::TestWithParam<int> {};

TEST_P(FormAtDpi, everyControlOfTheTableIsWhereTheTablePutsIt) {
    NativeWindowDriver driver("pw", GetParam());
    NativeWindow& window = driver.window();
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

// What the window starts with beyond the scenario both windows share: its title, a frame of a
// fixed size at the top left corner, the password's character; closing it destroys it.
TEST(NativeWindowTest, theWindowStartsAsTheFormSays) {
    NativeWindowDriver driver("pw");
    NativeWindow& window = driver.window();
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
    EXPECT_EQ(::SendMessageW(window.control("edtSenhaDestino"), EM_GETPASSWORDCHAR, 0, 0), L'*');

    // Closing it destroys it (and, in the program, ends the message loop).
    HWND form = window.handle();
    ::SendMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindow(form));
    EXPECT_EQ(window.handle(), nullptr);
}

// Tab walks the table's keyboard order, from "Filtrar" round to it again; the two IAT items are
// one stop, as a group of radio items is (the arrow keys move between them).
TEST(NativeWindowTest, tabWalksTheKeyboardOrderOfTheTable) {
    NativeWindowDriver driver({});
    NativeWindow& window = driver.window();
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

// ---------------------------------------------------------------------------------------------
// What an operator reads of the form.

// A difference is as wide as its text, never narrower than designed, and keeps its right edge.
TEST(NativeWindowTest, differencesKeepTheirRightEdge) {
    NativeWindowDriver driver({}, 144);
    NativeWindow& window = driver.window();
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
// The printer list, typed dates, and the widest texts.

// Once Filtrar has connected, the serial number offers the demo's printers, the most recently
// reduced first; typing completes with the first that begins with what was typed, deleting does
// not, and picking one selects its kept IAT mode.
TEST(NativeWindowTest, theSerialNumberOffersThePrintersOfTheDatabase) {
    conferez::test::TestDatabase database;
    const scenarios::TemporaryJournal journal;
    NativeWindowDriver driver({});
    driver.form().setJournalFile(journal.file());
    scenarios::openTheDemo(driver, database);
    driver.show();
    NativeWindow& window = driver.window();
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
    EXPECT_TRUE(driver.boxes.empty());
}

class ADateTyped : public ::testing::TestWithParam<scenarios::TypedDate> {};

// The keys of a date reach the picker as typed, with whatever separator or none, or pasted whole
// (Ctrl+V): the date is the one typed, not every digit in the day, and the serial number keeps
// what was typed there.
TEST_P(ADateTyped, landsInTheDate) {
    const scenarios::TypedDate& c = GetParam();
    NativeWindowDriver driver({});
    NativeWindow& window = driver.window();
    driver.show();
    HWND picker = controlOf(window, form::Role::Date);
    setText(window.control("edtNumero"), "BE0001");
    ::SendMessageW(picker, WM_SETFOCUS, 0, 0);
    if (c.pasted) {
        conferez::winapi::putOnClipboard(window.handle(), c.keys);
        ::SendMessageW(picker, WM_CHAR, 0x16, 0);  // Ctrl+V
    } else {
        for (wchar_t key : conferez::winapi::wide(c.keys)) ::SendMessageW(picker, WM_CHAR, key, 0);
    }
    EXPECT_EQ(window.inputs().date, c.date);
    EXPECT_EQ(window.inputs().serial, "BE0001");
}

INSTANTIATE_TEST_SUITE_P(Keys, ADateTyped, ::testing::ValuesIn(scenarios::kTypedDates),
                         [](const auto& info) { return std::string(info.param.name); });

// The serial number's edit shows a whole serial (with the cursor at its end, its first character
// is still in sight) and its list is as wide as the widest serial it holds.
TEST(NativeWindowTest, serialNumbersShowWhole) {
    NativeWindowDriver driver({});
    NativeWindow& window = driver.window();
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
TEST(NativeWindowTest, progressLinesFitTheirLine) {
    NativeWindowDriver driver({});
    NativeWindow& window = driver.window();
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
TEST(NativeWindowTest, theMonthsMarksAreInTheWindowsFace) {
    NativeWindowDriver driver({});
    NativeWindow& window = driver.window();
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

class ADialog : public ::testing::TestWithParam<DialogOnAScreen> {};

// On a 1024x600 and a 1366x768 screen, every dialog lies within the work area, and every control
// of it within its client area: what does not fit scrolls in the lists.
TEST_P(ADialog, fitsTheScreensWorkArea) {
    NativeWindowDriver driver({});
    NativeWindow& window = driver.window();
    const RECT area = GetParam().area;
    window.setDialogArea(area);
    const std::unique_ptr<Dialog> dialog =
        GetParam().make({window.handle(), nullptr, 96, &driver.boxSeam(), area});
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
             return std::make_unique<conferez::winapi::DetailsDialog>(
                 f, conferez::test::manyCoupons());
         }},
        {"Desfazer",
         [](const Dialog::Frame& f) {
             return std::make_unique<conferez::winapi::UndoDialog>(f,
                                                                   conferez::test::aLargeBatch());
         }},
        {"Mes",
         [](const Dialog::Frame& f) {
             return std::make_unique<conferez::winapi::MonthDialog>(
                 f, conferez::test::elevenPrinters());
         }},
        {"CorrigirOMes",
         [](const Dialog::Frame& f) {
             return std::make_unique<conferez::winapi::MonthCorrectionDialog>(
                 f, conferez::test::aLongMonthQuestion(), conferez::test::manyMonthCorrections());
         }},
        {"ResultadoDoMes",
         [](const Dialog::Frame& f) {
             return std::make_unique<conferez::winapi::MonthResultDialog>(
                 f, conferez::test::kManyDaysSummary, conferez::test::manyDaysCorrected());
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

class ADialogsLoop : public ::testing::TestWithParam<ModalCase> {};

// The running program's modal loop: the answer already waiting in the queue ends it with that
// answer; the owner is usable again and the dialog hidden.
TEST_P(ADialogsLoop, endsWithTheOperatorsAnswer) {
    NativeWindowDriver driver({});
    NativeWindow& window = driver.window();
    window.show(SW_SHOWNOACTIVATE);
    pumpMessages();
    conferez::form::UndoQuestion question;
    question.question = "Desfazer?";
    conferez::winapi::UndoDialog dialog({window.handle(), nullptr, 96, &driver.boxSeam()},
                                        question);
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
