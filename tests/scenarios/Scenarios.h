#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "passes/IatMode.h"
#include "support/TestServer.h"

#include "scenarios/Checks.h"
#include "scenarios/WindowDriver.h"

// The scenarios both windows share, written once: each toolkit's test runs every row of the table
// on its own window (the Qt window's as rows of a Qt Test table, the Windows window's as
// GoogleTest cases under Wine) and reports what the row found wrong.
namespace conferez::scenarios {

// Where a scenario starts.
enum class Setting {
    NewWindow,  // a window just made, "pw" its default password, not shown
    DemoDay,    // the shipped demo in a database of the scenario's own, the window on it, shown,
                // with the demo's first printer typed in
    NoServer,   // a window whose connection reaches a loopback port where nothing answers, shown
};

// What a scenario has at hand.
struct Stage {
    WindowDriver& window;
    Checks& check;
    test::TestDatabase* database;  // the demo's, for Setting::DemoDay
    const OpenWindow& open;        // another window of the same toolkit
};

struct Scenario {
    std::string name;
    Setting setting;
    std::function<void(Stage&)> run;
};

// Every row of the table.
const std::vector<Scenario>& windowScenarios();

// One row on a window of the toolkit, with a journal of its own: what it found wrong, nothing
// when all went as it should.
std::vector<Failure> run(const Scenario& scenario, const OpenWindow& open);

// A journal of a test's own, in a folder named after the process and the journal's place among
// those it made (the journal makes the folder, private, as it does its own); the folder goes with
// the journal's side files.
class TemporaryJournal {
  public:
    TemporaryJournal();
    ~TemporaryJournal();
    TemporaryJournal(const TemporaryJournal&) = delete;
    TemporaryJournal& operator=(const TemporaryJournal&) = delete;
    std::filesystem::path file() const { return folder_ / "journal.sqlite3"; }

  private:
    std::filesystem::path folder_;
};

// The shipped demo loaded into `database`, and the window's connection and connection edits on
// it, its first printer typed in, as Setting::DemoDay has them.
void openTheDemo(WindowDriver& window, test::TestDatabase& database);

// The demo day in a window, as the Qt window's test compares both windows: "Cupons Faltando"
// ticked, Filtrar, then Corrigir; after each the texts, colours and hints of the fifteen amounts,
// then the boxes. The row that runs it writes them, a line each, to the file that
// CONFEREZ_WINDOW_SNAPSHOT names, when it is set.
inline constexpr const char* kDemoDayRow = "TheDemoDayAsBothWindowsShowIt";

// The IAT option's caption and hint for each reason it shows its mode.
struct IatChoiceShown {
    const char* name;
    IatMode mode;
    IatSource source;
    const char* caption;
    const char* hint;  // before the makers' modes
};
inline constexpr IatChoiceShown kIatChoicesShown[] = {
    {"Kept", IatMode::Truncation, IatSource::Kept, "IAT: guardado para esta impressora",
     "Truncamento: modo guardado para esta impressora."},
    {"Chosen", IatMode::Rounding, IatSource::Given, "IAT: escolhido na tela",
     "Arredondamento: escolhido na tela."},
    {"Default", IatMode::Rounding, IatSource::Default, "IAT: padrão (nenhum guardado)",
     "Arredondamento: padrão, sem modo guardado para esta impressora."},
    {"Journal", IatMode::Truncation, IatSource::Journal, "IAT: o da execução do diário",
     "Truncamento: o da execução do diário."},
};

// A date typed into the picker key by key, with whatever separator or none, or pasted whole.
struct TypedDate {
    const char* name;
    const char* keys;
    bool pasted;
    CalendarDate date;
};
inline constexpr TypedDate kTypedDates[] = {
    {"Slashes", "14/02/2016", false, {2016, 2, 14}},
    {"Hyphens", "14-02-2016", false, {2016, 2, 14}},
    {"NoSeparators", "14022016", false, {2016, 2, 14}},
    {"OneDigitFields", "1/2/2016", false, {2016, 2, 1}},
    {"Pasted", "14/02/2016", true, {2016, 2, 14}},
};

}  // namespace conferez::scenarios
