#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "form/FormWindow.h"

namespace conferez {
namespace {

using form::indexOf;
using form::Role;

// A window of no toolkit: each control of the table is what it was last given.
class TableOfValues : public form::FormWindow {
  public:
    TableOfValues() : form::FormWindow(nullptr) {}

    std::array<std::string, form::kControls.size()> texts, hints;
    std::array<std::optional<CalendarDate>, form::kControls.size()> dates{};
    std::array<bool, form::kControls.size()> checked{}, shown{};
    std::vector<std::string> errors;  // every error box, in order
    // What the operator does while a long step lets the window handle its events.
    std::function<void(TableOfValues&)> meanwhile;

    using form::FormWindow::askToStop;
    using form::FormWindow::clicked;
    using form::FormWindow::showInitialInputs;

    void showMessage(const std::string&) override {}
    void showDetails(const reports::DetailsTable&) override {}
    form::UndoAnswer confirmUndo(const form::UndoQuestion&) override {
        return form::UndoAnswer::Cancel;
    }
    void showError(const std::string& text) override { errors.push_back(text); }

  private:
    std::string controlText(std::size_t row) const override { return texts[row]; }
    std::optional<CalendarDate> controlDate(std::size_t row) const override { return dates[row]; }
    bool isControlChecked(std::size_t row) const override { return checked[row]; }
    void setControlText(std::size_t row, const std::string& text) override { texts[row] = text; }
    void setControlDate(std::size_t row, const CalendarDate& date) override { dates[row] = date; }
    void checkControl(std::size_t row, bool on) override { checked[row] = on; }
    void setControlColour(std::size_t, Rgb) override {}
    void setControlHint(std::size_t row, const std::string& hint) override { hints[row] = hint; }
    void enableControl(std::size_t, bool) override {}
    void showControl(std::size_t row, bool on) override { shown[row] = on; }
    void focusControl(std::size_t) override {}
    void handlePendingEvents() override {
        if (meanwhile)
            meanwhile(*this);
    }
    void waitForWindowEvents(int) override { handlePendingEvents(); }
    void setWaitCursor(bool) override {}
};

// The window's initial inputs go to the controls their roles name, and are read back from them.
TEST(FormWindow, showsTheInitialInputsInTheirControlsAndReadsThemBack) {
    TableOfValues window;
    window.showInitialInputs("pw");
    EXPECT_EQ(window.texts[indexOf(Role::Password)], "pw");
    EXPECT_TRUE(window.checked[indexOf(Role::Rounding)]);
    EXPECT_FALSE(window.checked[indexOf(Role::Truncation)]);
    window.texts[indexOf(Role::Serial)] = "BE0123";
    window.dates[indexOf(Role::Date)] = {2016, 12, 31};
    window.setIatMode(IatMode::Truncation);
    window.checked[indexOf(Role::MissingCoupons)] = true;
    const FormInputs in = window.inputs();
    EXPECT_EQ(in.connection.password, "pw");
    EXPECT_EQ(in.connection.hostName, window.texts[indexOf(Role::HostName)]);
    EXPECT_EQ(in.serial, "BE0123");
    EXPECT_EQ(in.date, (CalendarDate{2016, 12, 31}));
    EXPECT_EQ(in.iatMode, IatMode::Truncation);
    EXPECT_FALSE(window.checked[indexOf(Role::Rounding)]);
    EXPECT_TRUE(in.missingCoupons);
}

// A date picker that holds no day gives none: "Filtrar" verifies nothing and says why, instead of
// taking a day of its own.
TEST(FormWindow, aDatePickerWithoutADayVerifiesNothing) {
    TableOfValues window;
    window.showInitialInputs("pw");
    EXPECT_EQ(window.dates[indexOf(Role::Date)], form::kFirstDate);
    window.dates[indexOf(Role::Date)].reset();
    EXPECT_EQ(window.inputs().date, std::nullopt);
    window.clicked(Role::Filtrar);
    EXPECT_EQ(window.errors,
              (std::vector<std::string>{"Falta a data do movimento: nada foi verificado."}));
    EXPECT_FALSE(window.state().verification.complete);
}

// The progress line and "Parar" show with a line and go with the empty one, which clears it.
TEST(FormWindow, showsTheProgressLineAndPararOnlyWhileALongStepRuns) {
    TableOfValues window;
    const std::size_t line = indexOf(Role::Progress), stop = indexOf(Role::Parar);
    EXPECT_TRUE(window.showProgress("Conferindo o mês: dia 1 de 2…"));
    EXPECT_EQ(window.texts[line], "Conferindo o mês: dia 1 de 2…");
    EXPECT_TRUE(window.shown[line] && window.shown[stop]);
    EXPECT_TRUE(window.showProgress({}));
    EXPECT_EQ(window.texts[line], "");
    EXPECT_FALSE(window.shown[line] || window.shown[stop]);
}

struct StopCase {
    const char* name;
    // What the operator does before the step and while its first line shows.
    std::function<void(TableOfValues&)> before, meanwhile;
    bool goesOn;  // the step's answer at its first line
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.name;
}

class AStopRequest : public ::testing::TestWithParam<StopCase> {};

// "Parar", Esc or closing the window stops a long step at its next line, only while one runs:
// one asked before is not kept for the next step, and one asked during a step goes with it.
TEST_P(AStopRequest, stopsOnlyTheStepThatRuns) {
    TableOfValues window;
    if (GetParam().before)
        GetParam().before(window);
    window.meanwhile = GetParam().meanwhile;
    EXPECT_EQ(window.showProgress("Corrigindo o mês: dia 1 de 2…"), GetParam().goesOn);
    window.showProgress({});
    window.meanwhile = nullptr;
    EXPECT_TRUE(window.showProgress("Corrigindo o mês: dia 1 de 2…"));  // the next step
}

INSTANTIATE_TEST_SUITE_P(
    Requests, AStopRequest,
    ::testing::Values(
        StopCase{"Nothing", {}, {}, true},
        StopCase{"PararDuringTheStep", {}, [](TableOfValues& w) { w.clicked(Role::Parar); }, false},
        StopCase{"EscOrCloseDuringTheStep",
                 {},
                 [](TableOfValues& w) { EXPECT_TRUE(w.askToStop()); },
                 false},
        StopCase{"EscOrCloseBeforeTheStep",
                 [](TableOfValues& w) { EXPECT_FALSE(w.askToStop()); },
                 {},
                 true},
        StopCase{"PararBeforeTheStep", [](TableOfValues& w) { w.clicked(Role::Parar); }, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace conferez
