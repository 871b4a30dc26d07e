#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string_view>

#include "passes/CalendarDate.h"
#include "passes/Pairs.h"
#include "platform/Version.h"

// The window as data: every control with its role, the object name it has always had, its
// caption, its place and its place in the keyboard order. Each toolkit builds the same window
// from this table (the Qt window here, the native window of the Windows build), so both show the
// same texts at the same places. Nothing in it belongs to a toolkit.
namespace conferez::form {

enum class Kind {
    Panel,       // a raised frame holding other controls
    Edit,        // a one-line edit with its caption above it
    DatePicker,  // a day, shown DD/MM/AAAA
    RadioGroup,  // a titled group of radio items
    RadioItem,   // one choice of the group named as its parent
    CheckBox,
    Button,
    DifferenceLabel,  // an amount that keeps its right edge, however long
    Label,            // a line of text, greyed: it takes no input
    ProgressLine,     // a line of text cut to its width, shown only while a long step runs
};

// What the control is for.
enum class Role {
    ConnectionSettings,  // the panel of the four connection edits
    HostName,
    User,
    Password,  // shows '*' for every character
    Database,
    Date,
    Serial,
    IatGroup,
    Rounding,    // IAT mode 0
    Truncation,  // IAT mode 1
    MissingCoupons,
    Filtrar,
    PrinterTotal,  // of the pair in `pair`
    SalesTotal,    // of the pair in `pair`, coloured
    Difference,    // of the pair in `pair`, the other IAT mode's as its hint
    Corrigir,
    About,     // the program and its version
    Detalhes,  // the breakdown of the verified day; enabled once a verification found its reduction
    Desfazer,  // takes the day's latest correction back; enabled while the journal holds one
    Mes,       // the date's month: the month view, or its page in the default browser
    Progress,  // how far a long step (a month read or corrected) has come
    Parar,     // asks a long step to stop before its next day, as Esc does; shown with Progress
};

struct Geometry {
    int x, y, width, height;  // in the parent's client area, in pixels at 96 dpi
};

enum class Align { Left, Right };

struct Control {
    Kind kind;
    Role role;
    int pair;                // a PairIndex for the three controls of a pair, else -1
    const char* objectName;  // as programs and tests find it
    const char* parent;      // the object name of the control that holds it; null for the form
    const char* caption;     // an edit's caption above it, a button's or group's text; or null
    Geometry geometry;
    Align align;                 // of an edit's text and its caption
    int tabOrder;                // the place in the keyboard order, from 1; 0 when Tab skips it
    const char* hint = nullptr;  // shown when the pointer rests on it
};

inline constexpr const char* kObjectName = "Form1";
inline constexpr const char* kTitle = "Verificação de Movimentação ECF";
// The day the date picker shows when the window opens.
inline constexpr CalendarDate kFirstDate{2017, 1, 13};
inline constexpr int kClientWidth = 644;
inline constexpr int kClientHeight = 305;
// The face the layout was drawn for, and its height in pixels at 96 dpi.
inline constexpr const char* kFontFamily = "Tahoma";
inline constexpr int kFontPixelSize = 13;
// An edit's caption stands right above it, as wide as the edit, named after it
// ("<edit's name>Label").
inline constexpr int kCaptionHeight = 16;
inline constexpr const char* kCaptionSuffix = "Label";
constexpr Geometry captionGeometry(const Geometry& edit) {
    return {edit.x, edit.y - kCaptionHeight, edit.width, kCaptionHeight};
}
// What the password edit shows for each character.
inline constexpr char kPasswordCharacter = '*';
// What a difference shows before the first pass.
inline constexpr const char* kInitialDifference = "0,00";
// A difference label is never narrower than designed; a longer text grows it to the left.
inline constexpr int kDifferenceMinimumWidth = 25;
// A serial number as long and as wide as printers have them (20 characters, letters among the
// digits): the serial number edit shows one whole, and its list every one whole.
inline constexpr const char* kWideSerial = "DR0512BR000000054321";
// The serial number's list of the printers the database knows (FrontEnd::showPrinters): how many
// it shows before it scrolls, and the hint over what opens it whole.
inline constexpr int kPrinterListRows = 12;
inline constexpr const char* kPrinterListHint =
    "Impressoras do banco, a reduzida mais recentemente primeiro";

using enum Kind;
using enum Role;
using enum Align;

// In the order the controls are made. The keyboard order starts on Filtrar, then the question
// (date, serial number), the answers, the connection, the rarely changed switches, and the row of
// buttons at the foot (Detalhes, Desfazer, Mês, and Parar while a long step runs) last.
// clang-format off
inline constexpr std::array<Control, 34> kControls{{
//   kind             role                pair            object name           parent    caption              geometry             align  tab
    {Panel,           ConnectionSettings, -1,             "Panel2",             nullptr,  nullptr,             {0, 0, 644, 51},     Left,  0},
    {Edit,            HostName,           -1,             "edtHostNameDestino", "Panel2", "Host Name",         {3, 21, 156, 24},    Left,  14},
    {Edit,            User,               -1,             "edtUsuarioDestino",  "Panel2", "Usuário",           {163, 21, 106, 24},  Left,  15},
    {Edit,            Password,           -1,             "edtSenhaDestino",    "Panel2", "Senha",             {275, 21, 159, 24},  Left,  16},
    {Edit,            Database,           -1,             "edtDBDestino",       "Panel2", "Data Base",         {437, 21, 196, 24},  Left,  17},
    {DatePicker,      Date,               -1,             "DateTimePicker1",    nullptr,  nullptr,             {5, 73, 86, 24},     Left,  2},
    {Edit,            Serial,             -1,             "edtNumero",          nullptr,  nullptr,             {97, 72, 156, 24},   Left,  3},
    {RadioGroup,      IatGroup,           -1,             "rgIAT",              nullptr,  "IAT",               {259, 57, 248, 40},  Left,  0,
     "Daruma: Arredondamento; Bematech: Truncamento"},
    {RadioItem,       Rounding,           -1,             "rgIAT_0",            "rgIAT",  "Arredondamento",    {6, 17, 124, 19},    Left,  18},
    {RadioItem,       Truncation,         -1,             "rgIAT_1",            "rgIAT",  "Truncamento",       {130, 17, 114, 19},  Left,  19},
    {CheckBox,        MissingCoupons,     -1,             "CheckBox1",          nullptr,  "Cupons Faltando",   {513, 54, 121, 17},  Left,  21},
    {Button,          Filtrar,            -1,             "Button1",            nullptr,  "Filtrar",           {513, 72, 121, 25},  Left,  1},
    {Edit,            PrinterTotal,       kGrossSale,     "edtVBECF",           nullptr,  "VB ECF",            {5, 122, 121, 24},   Right, 9},
    {Edit,            PrinterTotal,       kCancellations, "edtCanECF",          nullptr,  "Cancelamentos ECF", {132, 122, 121, 24}, Right, 10},
    {Edit,            PrinterTotal,       kDiscounts,     "edtDescECF",         nullptr,  "Descontos ECF",     {259, 122, 121, 24}, Right, 11},
    {Edit,            PrinterTotal,       kIncreases,     "edtAcresECF",        nullptr,  "Acréscimos ECF",    {386, 122, 121, 24}, Right, 12},
    {Edit,            PrinterTotal,       kNetSale,       "edtLiquidoECF",      nullptr,  "Líquido ECF",       {513, 122, 121, 24}, Right, 13},
    {Edit,            SalesTotal,         kGrossSale,     "edtVB",              nullptr,  "VB",                {5, 177, 121, 24},   Right, 4},
    {Edit,            SalesTotal,         kCancellations, "edtCan",             nullptr,  "Cancelamentos",     {132, 177, 121, 24}, Right, 5},
    {Edit,            SalesTotal,         kDiscounts,     "edtDesc",            nullptr,  "Descontos",         {259, 177, 121, 24}, Right, 6},
    {Edit,            SalesTotal,         kIncreases,     "edtAcres",           nullptr,  "Acréscimos",        {386, 177, 121, 24}, Right, 7},
    {Edit,            SalesTotal,         kNetSale,       "edtLiquido",         nullptr,  "Líquido",           {513, 177, 121, 24}, Right, 8},
    {DifferenceLabel, Difference,         kGrossSale,     "lVB",                nullptr,  nullptr,             {101, 201, 25, 16},  Right, 0},
    {DifferenceLabel, Difference,         kCancellations, "lCanc",              nullptr,  nullptr,             {228, 201, 25, 16},  Right, 0},
    {DifferenceLabel, Difference,         kDiscounts,     "lDesc",              nullptr,  nullptr,             {355, 201, 25, 16},  Right, 0},
    {DifferenceLabel, Difference,         kIncreases,     "lAcres",             nullptr,  nullptr,             {482, 201, 25, 16},  Right, 0},
    {DifferenceLabel, Difference,         kNetSale,       "lLiquido",           nullptr,  nullptr,             {611, 201, 25, 16},  Right, 0},
    {Button,          Corrigir,           -1,             "Button2",            nullptr,  "Corrigir",          {513, 239, 120, 25}, Left,  20},
    {Label,           About,              -1,             "lVersao",            nullptr,  kAboutLine,          {5, 248, 200, 16},   Left,  0},
    {Button,          Detalhes,           -1,             "btnDetalhes",        nullptr,  "Detalhes",          {5, 272, 121, 25},   Left,  22},
    {Button,          Desfazer,           -1,             "btnDesfazer",        nullptr,  "Desfazer",          {132, 272, 121, 25}, Left,  23},
    {Button,          Mes,                -1,             "btnMes",             nullptr,  "Mês",               {259, 272, 121, 25}, Left,  24},
    {ProgressLine,    Progress,           -1,             "lblProgresso",       nullptr,  nullptr,             {386, 276, 186, 17}, Left,  0},
    {Button,          Parar,              -1,             "btnParar",           nullptr,  "Parar",             {578, 272, 56, 25},  Left,  25,
     "Para antes do próximo dia (Esc); os dias já feitos ficam"},
}};
// clang-format on

// Whether a control takes input when the window opens: "Detalhes" waits for a verification that
// found its reduction, "Desfazer" for a correction of the day that the journal holds.
constexpr bool enabledAtStart(Role role) {
    return role != Role::Detalhes && role != Role::Desfazer;
}
// A label is greyed from the start: it takes no input.
constexpr bool enabledAtStart(const Control& control) {
    return control.kind != Kind::Label && enabledAtStart(control.role);
}

// Whether a control shows when the window opens: the progress line and "Parar" wait for a long
// step.
constexpr bool shownAtStart(Role role) {
    return role != Role::Progress && role != Role::Parar;
}

// The row of the control with this role (and pair): a toolkit keeps its controls in the
// table's order and finds the one a role names here.
constexpr std::size_t indexOf(Role role, int pair = -1) {
    for (std::size_t i = 0; i < kControls.size(); ++i) {
        if (kControls[i].role == role && kControls[i].pair == pair)
            return i;
    }
    throw std::out_of_range("no control has this role");
}

// The row of the control with this object name; the table's size when there is none.
constexpr std::size_t indexOf(std::string_view objectName) {
    for (std::size_t i = 0; i < kControls.size(); ++i) {
        if (objectName == kControls[i].objectName)
            return i;
    }
    return kControls.size();
}

inline constexpr std::size_t kTabStops = 25;

// The controls in the keyboard order.
constexpr std::array<const Control*, kTabStops> tabOrder() {
    std::array<const Control*, kTabStops> order{};
    for (const Control& c : kControls) {
        if (c.tabOrder > 0)
            order[c.tabOrder - 1] = &c;
    }
    return order;
}
static_assert(
    [] {
        std::array<int, kTabStops + 1> taken{};
        for (const Control& c : kControls) {
            if (c.tabOrder < 0 || c.tabOrder > int(kTabStops))
                return false;
            ++taken[c.tabOrder];
        }
        for (std::size_t place = 1; place <= kTabStops; ++place) {
            if (taken[place] != 1)
                return false;
        }
        return true;
    }(),
    "every place in the keyboard order is taken by exactly one control");

}  // namespace conferez::form
