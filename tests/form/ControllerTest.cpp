#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "form/Controller.h"
#include "form/Grids.h"
#include "journal/Journal.h"
#include "passes/CorrectionPass.h"
#include "passes/VerificationResult.h"
#include "support/DemoDetails.h"
#include "support/ScopedEnv.h"
#include "support/TestServer.h"

namespace conferez {
namespace {

using form::Role;
using Texts = std::vector<std::string>;

// A front end without widgets: its inputs are what a test sets in `screen`; it keeps what it is
// asked to show, records every box with the wait cursor's state at that moment, and answers the
// dialogs with the test's own functions (without one, declined).
class RecordingFrontEnd : public form::FrontEnd {
  public:
    struct Box {
        std::string kind, text;
        bool waitCursor;
    };
    FormInputs screen;
    std::array<std::string, kPairCount> printerTotals, salesTotals, differences, hints;
    std::array<std::string, kPairCount> colours;
    std::vector<Box> boxes;
    bool detalhesEnabled = false, desfazerEnabled = false, waitCursor = false;
    std::function<void(const std::string&)> onInformation;
    std::function<void(const reports::DetailsTable&)> onDetails;
    // Answers "Desfazer"; without one, declined.
    std::function<form::UndoAnswer(const form::UndoQuestion&)> onConfirmUndo;
    std::function<void()> onInputs;       // runs before the inputs are read
    std::vector<std::string> printers;    // the serial number edit's list
    std::vector<std::string> progress;    // every progress line, in order
    std::vector<form::MonthView> months;  // every month view shown
    // What the operator does in each month view shown, in turn; closed once they run out.
    std::vector<form::MonthChoice> monthChoices;
    // Answers "Corrigir o mês"; without one, declined.
    std::function<bool(const std::vector<form::MonthCorrectionRow>&)> onConfirmMonth;
    // Whether a long step goes on after this progress line; on when not set.
    std::function<bool(const std::string&)> onProgress;
    // Whether a step goes on, each time the window's thread waits for it; on when not set.
    std::function<bool()> onWait;
    // Called while the month's result is "open".
    std::function<void()> onMonthResult;
    std::vector<form::Grid> monthResults;  // every month's result shown
    bool cleared = false;                  // the figures were cleared

    FormInputs inputs() override {
        if (onInputs)
            onInputs();
        return screen;
    }
    void showFigure(PairIndex pair, Figure figure, const Currency& amount) override {
        (figure == Figure::PrinterTotal ? printerTotals
         : figure == Figure::SalesTotal ? salesTotals
                                        : differences)[pair] = amount.text();
    }
    void showColour(PairIndex pair, Colour colour) override {
        const Rgb c = rgb(colour);
        colours[pair] = c == Rgb{0, 128, 0} ? "green" : c == Rgb{255, 0, 0} ? "red" : "other";
    }
    void showOtherMode(PairIndex pair, const std::string& hint) override { hints[pair] = hint; }
    void showMessage(const std::string& message) override {
        boxes.push_back({"information", message, waitCursor});
        if (onInformation)
            onInformation(message);
    }
    void focusDate() override {}
    void showDetails(const reports::DetailsTable& table) override {
        boxes.push_back({"details", table.title, waitCursor});
        if (onDetails)
            onDetails(table);
    }
    form::UndoAnswer confirmUndo(const form::UndoQuestion& question) override {
        boxes.push_back({"undo", question.question, waitCursor});
        return onConfirmUndo ? onConfirmUndo(question) : form::UndoAnswer::Cancel;
    }
    void clearFigures() override {
        cleared = true;
        for (auto* figures : {&printerTotals, &salesTotals, &differences, &hints, &colours})
            figures->fill({});
    }
    bool waitForEvents() override {
        const bool goOn = !onWait || onWait();
        return form::FrontEnd::waitForEvents() && goOn;
    }
    void showMonthResult(const std::string& summary, const MonthCorrectionResult& result) override {
        boxes.push_back({"month-result", summary, waitCursor});
        monthResults.push_back(form::monthResultGrid(result));
        if (onMonthResult)
            onMonthResult();
    }
    void setIatMode(IatMode iatMode) override { screen.iatMode = iatMode; }
    void showIatChoice(const IatChoice& choice) override { iatChoices.push_back(choice); }
    std::vector<IatChoice> iatChoices;  // every mode the form took, with why
    void enableButtons(bool detalhes, bool desfazer) override {
        detalhesEnabled = detalhes;
        desfazerEnabled = desfazer;
    }
    void showWaitCursor(bool shown) override {
        EXPECT_NE(shown, waitCursor) << "the wait cursor asked for twice";
        waitCursor = shown;
    }
    void showError(const std::string& text) override {
        boxes.push_back({"error", text, waitCursor});
    }
    void showPrinters(const std::vector<std::string>& serials) override { printers = serials; }
    void showDay(const std::string& serial, const CalendarDate& date) override {
        screen.serial = serial;
        screen.date = date;
    }
    bool showProgress(const std::string& line) override {
        progress.push_back(line);
        return !onProgress || onProgress(line);
    }
    bool confirmMonthCorrection(const std::string& question,
                                const std::vector<form::MonthCorrectionRow>& rows) override {
        boxes.push_back({"correct-month", question, waitCursor});
        return onConfirmMonth && onConfirmMonth(rows);
    }
    form::MonthChoice showMonth(const form::MonthView& view, bool) override {
        boxes.push_back({"month", view.title, waitCursor});
        months.push_back(view);
        if (months.size() > monthChoices.size())
            return {};
        return monthChoices[months.size() - 1];
    }

    Texts kinds() const {
        Texts out;
        for (const Box& b : boxes) out.push_back(b.kind);
        return out;
    }
    Texts texts() const {
        Texts out;
        for (const Box& b : boxes) out.push_back(b.text);
        return out;
    }
};

Texts all(const std::array<std::string, kPairCount>& figures) {
    return {figures.begin(), figures.end()};
}

// Remembers the pages handed over instead of starting a browser.
class RecordingOpener : public form::PageOpener {
  public:
    std::vector<std::filesystem::path> opened;
    void open(const std::filesystem::path& file) override { opened.push_back(file); }
};

const std::string kDemoSerial = "BE091210100011223344";
const std::string kSecondSerial = "DR0512BR000000054321";
const std::string kItems = "SELECT * FROM itens ORDER BY idItem";

// The shipped demo in a database of the test's own, a controller on it with the demo's first
// printer and day on the screen, and a journal and cache folder of the test's own.
class ControllerTest : public ::testing::Test {
  protected:
    ControllerTest() {
        database.runFile(CONFEREZ_SOURCE_DIR "/demo/demo.sql");
        const test::ServerAddress& server = test::serverAddress();
        test::configure(controller.database().connection, database);
        front.screen.connection.hostName = controller.database().connection.hostName();
        front.screen.connection.user = server.user;
        front.screen.connection.password = server.password;
        front.screen.connection.database = database.name();
        front.screen.serial = kDemoSerial;
        front.screen.date = {2017, 1, 13};
        std::filesystem::create_directories(folder);
        controller.setJournalFile(journalFile);
    }
    ~ControllerTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    bool journalHasRuns() const {
        return std::filesystem::exists(journalFile) &&
               !journal::Journal(journalFile).runs().empty();
    }

    test::TestDatabase database;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("conferez-form-" + database.name());
    const std::filesystem::path journalFile = folder / "journal.sqlite3";
    test::ScopedEnv cache{"XDG_CACHE_HOME", (folder / "cache").string()};
    RecordingFrontEnd front;
    RecordingOpener opener;
    form::Controller controller{front, &opener};
};

// ---------------------------------------------------------------------------------------------
// Filtrar and Corrigir.

struct DemoCase {
    const char* name;
    IatMode iat;
    Texts sales, colours, differences;
    std::string grossHint, netHint;
};

void PrintTo(const DemoCase& c, std::ostream* out) {
    *out << c.name;
}

class DemoDay : public ControllerTest, public ::testing::WithParamInterface<DemoCase> {};

// The figures that the comment at the top of demo/demo.sql promises for 13/01/2017, and the
// missing coupon's two messages, shown without the wait cursor.
TEST_P(DemoDay, filtrarShowsItsDocumentedFigures) {
    const DemoCase& c = GetParam();
    front.screen.iatMode = c.iat;
    front.screen.missingCoupons = true;
    controller.click(Role::Filtrar);

    EXPECT_EQ(front.texts(),
              (Texts{"Os itens ou o Cupom CCF :804 Está faltando.", "CCF :804 Está faltando."}));
    for (const auto& box : front.boxes) {
        EXPECT_EQ(box.kind, "information");
        EXPECT_FALSE(box.waitCursor);
    }
    EXPECT_FALSE(front.waitCursor);
    EXPECT_EQ(all(front.printerTotals), (Texts{"123,49", "25,43", "2,5", "1,2", "95,56"}));
    EXPECT_EQ(all(front.salesTotals), c.sales);
    EXPECT_EQ(all(front.colours), c.colours);
    EXPECT_EQ(all(front.differences), c.differences);
    EXPECT_EQ(front.hints[kGrossSale], c.grossHint);
    EXPECT_EQ(front.hints[kNetSale], c.netHint);
    EXPECT_EQ(controller.state().cooInicial(), 1501);
    EXPECT_EQ(controller.state().cooFinal(), 1511);
    EXPECT_TRUE(front.detalhesEnabled);
    EXPECT_FALSE(front.desfazerEnabled);  // nothing journaled yet
}

INSTANTIATE_TEST_SUITE_P(Iat, DemoDay,
                         ::testing::Values(DemoCase{"Arredondamento",
                                                    IatMode::Rounding,
                                                    {"123,46", "25,4", "2,5", "1,2", "95,56"},
                                                    {"red", "red", "green", "green", "green"},
                                                    {"0,03", "0,03", "0", "0", "0"},
                                                    "Truncamento: 0,04",
                                                    "Truncamento: 0,01"},
                                           DemoCase{"Truncamento",
                                                    IatMode::Truncation,
                                                    {"123,45", "25,4", "2,5", "1,2", "95,55"},
                                                    {"red", "red", "green", "green", "red"},
                                                    {"0,04", "0,03", "0", "0", "0,01"},
                                                    "Arredondamento: 0,03",
                                                    "Arredondamento: 0"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct AgreeingDay {
    const char* name;
    std::string serial;
    int day;  // of January 2017
    std::string gross;
};

void PrintTo(const AgreeingDay& c, std::ostream* out) {
    *out << c.name;
}

class OtherDemoDays : public ControllerTest, public ::testing::WithParamInterface<AgreeingDay> {};

// Every other day of the demo agrees in both modes, without a message.
TEST_P(OtherDemoDays, agreeInBothModes) {
    front.screen.serial = GetParam().serial;
    front.screen.date = {2017, 1, GetParam().day};
    front.screen.missingCoupons = true;
    for (IatMode iat : kIatModes) {
        front.screen.iatMode = iat;
        controller.click(Role::Filtrar);
        EXPECT_EQ(front.texts(), Texts{});
        EXPECT_EQ(front.salesTotals[kGrossSale], GetParam().gross);
        EXPECT_EQ(all(front.salesTotals), all(front.printerTotals));
        EXPECT_EQ(all(front.colours), Texts(kPairCount, "green"));
        EXPECT_EQ(all(front.differences), Texts(kPairCount, "0"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Days, OtherDemoDays,
    ::testing::Values(AgreeingDay{"FirstReduction", kDemoSerial, 11, "92,18"},
                      AgreeingDay{"DayBefore", kDemoSerial, 12, "39,99"},
                      AgreeingDay{"DayAfter", kDemoSerial, 14, "20"},
                      AgreeingDay{"SecondPrinter12th", "DR0512BR000000054321", 12, "80"},
                      AgreeingDay{"SecondPrinter13th", "DR0512BR000000054321", 13, "62,5"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControllerTest, corrigirFixesTheDemoDayAndJournalsEveryStore) {
    controller.click(Role::Filtrar);
    controller.click(Role::Corrigir);
    EXPECT_EQ(front.texts(), Texts{});
    EXPECT_EQ(all(front.salesTotals), (Texts{"123,49", "25,43", "2,5", "1,2", "95,56"}));
    EXPECT_EQ(all(front.colours), Texts(kPairCount, "green"));
    EXPECT_EQ(all(front.differences), Texts(kPairCount, "0"));
    EXPECT_TRUE(front.desfazerEnabled);
    {
        journal::Journal journal(journalFile);
        const auto runs = journal.runs();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].header.serial, kDemoSerial);
        EXPECT_EQ(runs[0].header.date, "2017-01-13");
        EXPECT_EQ(runs[0].header.database, database.name());
        const auto stores = journal.stores(runs[0].id);
        EXPECT_FALSE(stores.empty());
        for (const auto& store : stores) EXPECT_EQ(store.state, journal::StoreState::Written);
    }
    controller.click(Role::Corrigir);
    EXPECT_EQ(front.texts(), Texts{"Dados Ok"});
}

// The demo's 13th with no item keeping its increase (the till spread it over nothing): the
// printer's increases of 1,20 have no row to go to. One "Corrigir" makes every other total agree
// (the net sale takes the 1,20 the increase left out of the items), and its message says which
// total stays different, by how much and why.
TEST_F(ControllerTest, corrigirSaysWhichTotalNoRowCouldTakeAndWhy) {
    database.run("UPDATE itens SET valAcrecimo = 0");
    controller.click(Role::Filtrar);
    controller.click(Role::Corrigir);
    EXPECT_EQ(front.texts(),
              Texts{"Totais que ficaram diferentes depois da correção:\n"
                    "Acréscimos: 1,20 (nenhum item vendido com acréscimo maior que zero e "
                    "quantidade 1 ou mais entre os cupons do dia)."});
    EXPECT_EQ(all(front.differences), (Texts{"0", "0", "0", "1,2", "0"}));
}

TEST_F(ControllerTest, corrigirWithoutAJournalWritesNothingAndSaysWhy) {
    std::ofstream(folder / "file").put('x');
    controller.setJournalFile(folder / "file" / "journal.sqlite3");
    controller.click(Role::Filtrar);
    const Texts differences = all(front.differences);
    const auto before = database.queryRows(kItems);
    controller.click(Role::Corrigir);
    ASSERT_EQ(front.kinds(), Texts{"error"});
    EXPECT_NE(front.boxes[0].text.find("Não foi possível gravar no diário de correções"),
              std::string::npos)
        << front.boxes[0].text;
    EXPECT_NE(front.boxes[0].text.find("Nenhum valor foi corrigido."), std::string::npos);
    EXPECT_EQ(database.queryRows(kItems), before);
    controller.click(Role::Filtrar);
    EXPECT_EQ(all(front.differences), differences);
    EXPECT_EQ(differences.front(), "0,03");
}

// Another session changes the printer's discounts while the operator reads the screen: nothing
// is written, and the error box says why.
TEST_F(ControllerTest, corrigirAfterTheDataChangedSinceFiltrarWritesNothing) {
    controller.click(Role::Filtrar);
    const Texts sales = all(front.salesTotals);
    database.exec("UPDATE totalizadores SET valor = valor + 1 WHERE codTotalizador LIKE 'D%'");
    controller.click(Role::Corrigir);
    ASSERT_EQ(front.kinds(), Texts{"error"});
    EXPECT_EQ(front.boxes[0].text, kDataChanged);
    EXPECT_EQ(all(front.salesTotals), sales);
}

struct NoReductionCase {
    const char* name;
    std::string serial;
    int day;  // of January 2017
};

void PrintTo(const NoReductionCase& c, std::ostream* out) {
    *out << c.name;
}

class NoReduction : public ControllerTest, public ::testing::WithParamInterface<NoReductionCase> {};

// Zeros that agree are no verification: "Filtrar" says which serial number and date found no Z
// reduction and what to check, and "Corrigir" says it again instead of "Dados Ok".
TEST_P(NoReduction, isSaidAndCorrigirWritesNothing) {
    const NoReductionCase& c = GetParam();
    front.screen.serial = c.serial;
    front.screen.date = {2017, 1, c.day};
    const auto before = database.queryRows(kItems);
    const std::string message = noReductionText(c.serial, {2017, 1, c.day});
    controller.click(Role::Filtrar);
    EXPECT_EQ(all(front.salesTotals), Texts(kPairCount, "0"));
    EXPECT_EQ(all(front.colours), Texts(kPairCount, "green"));
    EXPECT_EQ(front.texts(), Texts{message});
    EXPECT_FALSE(front.detalhesEnabled);
    controller.click(Role::Corrigir);
    EXPECT_EQ(front.texts(), (Texts{message, message}));
    EXPECT_EQ(front.kinds(), (Texts{"information", "information"}));
    EXPECT_EQ(database.queryRows(kItems), before);
    EXPECT_FALSE(journalHasRuns());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoReduction,
    ::testing::Values(NoReductionCase{"BlankBeforeTheSerialNumber", " " + kDemoSerial, 13},
                      NoReductionCase{"DayWithoutAReduction", kDemoSerial, 20}),
    [](const auto& info) { return std::string(info.param.name); });

// XX0003's 20th, whose item gives the printer's 1,00 rounded and 0,99 truncated.
void addRoundingDay(test::TestDatabase& database) {
    database.run(
        "INSERT INTO reducoes (idReducao, idEcf, numFabricacao, dtMovimento, CRZ, COO, gtInicial,"
        " gt) VALUES (900, 900, 'XX0003', '2017-01-20', 1, 10, 0.00, 1.00);"
        "INSERT INTO movimentacao (idMovimentacao, tpNota, numFabricacao, numNF, CCF, stMov,"
        " dtMovimento) VALUES (900, 'CF', 'XX0003', 5, 1, 'E', '2017-01-20');"
        "INSERT INTO itens (idMovimentacao, idProduto, qtde, valUn, subTotal)"
        " VALUES (900, 1, 3, 0.333, 1.00)");
}

// A day whose items agree with the printer when rounded and fall 0,01 short when truncated,
// checked in truncation: "Filtrar" says so in a message, "Corrigir" writes nothing and says it
// again; in rounding nothing is said.
TEST_F(ControllerTest, agreeingOnlyInTheOtherIatModeIsSaidAndCorrigirWritesNothing) {
    addRoundingDay(database);
    front.screen.serial = "XX0003";
    front.screen.date = {2017, 1, 20};
    front.screen.iatMode = IatMode::Truncation;
    const auto before = database.queryRows(kItems);
    const std::string warning =
        "Todos os totais conferem em arredondamento e não em truncamento: confira a "
        "configuração de IAT da impressora.";
    controller.click(Role::Filtrar);
    EXPECT_EQ(all(front.differences), (Texts{"0,01", "0", "0", "0", "0,01"}));
    EXPECT_EQ(front.texts(), Texts{warning});
    controller.click(Role::Corrigir);
    EXPECT_EQ(front.texts(), (Texts{warning, warning}));
    EXPECT_EQ(front.kinds(), (Texts{"information", "information"}));
    EXPECT_EQ(database.queryRows(kItems), before);
    EXPECT_FALSE(journalHasRuns());

    front.screen.iatMode = IatMode::Rounding;
    controller.click(Role::Filtrar);
    EXPECT_EQ(front.boxes.size(), 2u);
    EXPECT_EQ(all(front.differences), Texts(kPairCount, "0"));
}

// A second reduction of the demo's printer on the 13th (another idEcf, a higher idReducao):
// Filtrar shows the day's own, the lowest, and says that there are two.
TEST_F(ControllerTest, filtrarSaysThatADayHasTwoReductions) {
    database.run(
        "INSERT INTO reducoes (idReducao, idEcf, numFabricacao, dtMovimento, CRZ, COO, gtInicial,"
        " gt) VALUES (900, 900, '" +
        kDemoSerial + "', '2017-01-13', 1, 5, 0.00, 9.00)");
    controller.click(Role::Filtrar);
    EXPECT_EQ(front.printerTotals[kGrossSale], "123,49");
    EXPECT_EQ(front.texts(),
              (Texts{"Há 2 reduções Z do número de série \"" + kDemoSerial +
                     "\" em 13/01/2017: foi usada a de menor idReducao (3). Confira as outras no "
                     "banco."}));
}

// Filtrar teaches a printer's IAT mode only from a day that agrees in that mode alone, whichever
// mode the form has; a mode that cannot be kept is said after the figures were shown.
TEST_F(ControllerTest, filtrarKeepsTheModeADayAgreesInAlone) {
    addRoundingDay(database);
    std::vector<std::pair<std::string, IatMode>> kept;
    controller.setModeKeeper(
        [&](const std::string& serial, IatMode iat) { kept.emplace_back(serial, iat); });
    struct Day {
        std::string serial;
        int day;
        IatMode formIat;
    };
    // The demo's 13th differs in both modes, its 12th agrees in both; XX0003's 20th agrees in
    // rounding alone.
    for (const Day& d :
         {Day{kDemoSerial, 13, IatMode::Rounding}, Day{kDemoSerial, 12, IatMode::Truncation},
          Day{"XX0003", 20, IatMode::Truncation}, Day{"XX0003", 20, IatMode::Rounding}}) {
        front.screen.serial = d.serial;
        front.screen.date = {2017, 1, d.day};
        front.screen.iatMode = d.formIat;
        controller.click(Role::Filtrar);
    }
    EXPECT_EQ(kept, (std::vector<std::pair<std::string, IatMode>>{{"XX0003", IatMode::Rounding},
                                                                  {"XX0003", IatMode::Rounding}}));

    controller.setModeKeeper([](const std::string&, IatMode) {
        throw std::runtime_error("Não foi possível gravar o arquivo iat-modes.");
    });
    front.boxes.clear();
    controller.click(Role::Filtrar);
    EXPECT_EQ(all(front.differences), Texts(kPairCount, "0"));
    ASSERT_FALSE(front.boxes.empty());
    EXPECT_EQ(front.boxes.back().kind, "error");
    EXPECT_EQ(front.boxes.back().text, "Não foi possível gravar o arquivo iat-modes.");
}

// A day that agrees in one mode alone teaches it only when no journaled run of this user, a
// correction or an undo, touched that printer's day: a day the tool corrected agrees in the mode
// it was corrected in, whichever was right.
struct LearnCase {
    const char* name;
    std::string serial;  // of the journal's run; none when empty
    std::string date;
    journal::RunKind kind;
    bool learnt;
};

void PrintTo(const LearnCase& c, std::ostream* out) {
    *out << c.name;
}

class LearnedMode : public ControllerTest, public ::testing::WithParamInterface<LearnCase> {};

TEST_P(LearnedMode, isLearntOnlyFromADayNoJournaledRunTouched) {
    const LearnCase& c = GetParam();
    addRoundingDay(database);
    if (!c.serial.empty()) {
        journal::RunHeader run;
        run.kind = c.kind;
        run.server = "outro-servidor:3306";
        run.database = "quorel_s";
        run.serial = c.serial;
        run.date = c.date;
        run.iat = "arredondamento";
        journal::Journal(journalFile).beginRun(run);
    }
    std::vector<std::pair<std::string, IatMode>> kept;
    controller.setModeKeeper(
        [&](const std::string& serial, IatMode iat) { kept.emplace_back(serial, iat); });
    front.screen.serial = "XX0003";
    front.screen.date = {2017, 1, 20};
    front.screen.iatMode = IatMode::Truncation;
    controller.click(Role::Filtrar);
    ASSERT_TRUE(controller.state().verification.complete);
    EXPECT_EQ(controller.state().verification.modeThatAloneAgrees(), IatMode::Rounding);
    using Kept = std::vector<std::pair<std::string, IatMode>>;
    const Kept expected = c.learnt ? Kept{{"XX0003", IatMode::Rounding}} : Kept{};
    EXPECT_EQ(kept, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Journal, LearnedMode,
    ::testing::Values(LearnCase{"NoRun", "", "", journal::RunKind::Correction, true},
                      LearnCase{"ACorrectionOfTheDay", "XX0003", "2017-01-20",
                                journal::RunKind::Correction, false},
                      LearnCase{"AnUndoOfTheDay", "XX0003", "2017-01-20", journal::RunKind::Undo,
                                false},
                      LearnCase{"ACorrectionOfAnotherDay", "XX0003", "2017-01-19",
                                journal::RunKind::Correction, true},
                      LearnCase{"ACorrectionOfAnotherPrinter", kDemoSerial, "2017-01-20",
                                journal::RunKind::Correction, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The IAT mode Filtrar takes, one operator's steps after another: the IAT option the operator
// changed for the printer shown wins; a printer other than the one the form last took a mode for
// gets its kept mode, else the operator's choice, else the default. The month view judges the
// printer's days in that same mode.
struct ModeStep {
    std::string serial;
    std::optional<IatMode> operatorSets;  // the IAT option changed before Filtrar
};

struct ModeRuleCase {
    const char* name;
    std::map<std::string, int> kept;
    std::vector<ModeStep> steps;
    IatChoice taken;  // by the last step
};

void PrintTo(const ModeRuleCase& c, std::ostream* out) {
    *out << c.name;
}

class IatModeRule : public ControllerTest, public ::testing::WithParamInterface<ModeRuleCase> {};

TEST_P(IatModeRule, givesTheModeOfTheDayAndSaysWhy) {
    const ModeRuleCase& c = GetParam();
    controller.setKeptModes([&] { return c.kept; });
    for (const ModeStep& step : c.steps) {
        front.screen.serial = step.serial;
        if (step.operatorSets)
            front.screen.iatMode = *step.operatorSets;
        controller.click(Role::Filtrar);
    }
    EXPECT_EQ(front.kinds(), Texts{}) << "no box, whichever mode it took";
    EXPECT_EQ(front.screen.iatMode, c.taken.mode);
    ASSERT_FALSE(front.iatChoices.empty());
    EXPECT_EQ(front.iatChoices.back(), c.taken);
    EXPECT_EQ(controller.state().verification.iatMode, c.taken.mode);

    const form::MonthView month = controller.readMonth(2017, 1);
    const auto row =
        std::find_if(month.rows.begin(), month.rows.end(),
                     [&](const form::MonthRow& r) { return r.serial == c.steps.back().serial; });
    ASSERT_NE(row, month.rows.end());
    EXPECT_EQ((IatChoice{row->iatMode, row->iatSource}), c.taken);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, IatModeRule,
    ::testing::Values(
        ModeRuleCase{"ThePrintersKeptMode",
                     {{kDemoSerial, 1}},
                     {{kDemoSerial, std::nullopt}},
                     {IatMode::Truncation, IatSource::Kept}},
        ModeRuleCase{"TheDefaultWithoutOne",
                     {},
                     {{kDemoSerial, std::nullopt}},
                     {IatMode::Rounding, IatSource::Default}},
        ModeRuleCase{"TheOperatorsChoiceOverTheKeptMode",
                     {{kDemoSerial, 1}},
                     {{kDemoSerial, std::nullopt}, {kDemoSerial, IatMode::Rounding}},
                     {IatMode::Rounding, IatSource::Given}},
        ModeRuleCase{"TheOperatorsChoiceStaysForThePrinter",
                     {{kDemoSerial, 1}},
                     {{kDemoSerial, std::nullopt},
                      {kDemoSerial, IatMode::Rounding},
                      {kDemoSerial, std::nullopt}},
                     {IatMode::Rounding, IatSource::Given}},
        ModeRuleCase{"AKeptModeOverAChoiceForAnotherPrinter",
                     {{kSecondSerial, 0}},
                     {{kDemoSerial, IatMode::Truncation}, {kSecondSerial, std::nullopt}},
                     {IatMode::Rounding, IatSource::Kept}},
        ModeRuleCase{"TheOperatorsChoiceForAPrinterWithoutOne",
                     {},
                     {{kDemoSerial, IatMode::Truncation}, {kSecondSerial, std::nullopt}},
                     {IatMode::Truncation, IatSource::Given}},
        ModeRuleCase{"NotAnotherPrintersKeptMode",
                     {{kDemoSerial, 1}},
                     {{kDemoSerial, std::nullopt}, {kSecondSerial, std::nullopt}},
                     {IatMode::Rounding, IatSource::Default}}),
    [](const auto& info) { return std::string(info.param.name); });

// The stores are made and the closing verification loses its connection (killed while its
// missing coupon message is open): the error box keeps the list of what was written.
TEST_F(ControllerTest, closingVerificationFailingKeepsTheListOfWhatWasWritten) {
    front.screen.missingCoupons = true;
    controller.click(Role::Filtrar);
    ASSERT_EQ(front.boxes.size(), 2u);  // the missing coupon's two messages
    const auto before = database.queryRows(kItems);
    front.onInformation = [&](const std::string&) {
        front.onInformation = nullptr;
        const std::string ours =
            database.queryScalar("SELECT ID FROM information_schema.PROCESSLIST WHERE DB = '" +
                                 database.name() + "' AND ID <> CONNECTION_ID()");
        database.exec("KILL CONNECTION " + ours);
    };
    controller.click(Role::Corrigir);
    EXPECT_NE(database.queryRows(kItems), before);  // the stores were made
    ASSERT_EQ(front.kinds(), (Texts{"information", "information", "information", "error"}));
    const std::string& error = front.boxes[3].text;
    EXPECT_EQ(error.rfind("SQL Error: ", 0), 0u) << error;
    EXPECT_NE(error.find("\nGravado: valUn do item "), std::string::npos) << error;
    EXPECT_EQ(error.find("Nenhum valor foi gravado"), std::string::npos) << error;
    // The figures shown were read before the stores: they are gone, and the box says why.
    EXPECT_TRUE(front.cleared);
    EXPECT_EQ(all(front.salesTotals), Texts(kPairCount, ""));
    EXPECT_NE(error.find("\nOs totais da tela foram apagados"), std::string::npos) << error;
}

// ---------------------------------------------------------------------------------------------
// Detalhes, Desfazer and Mês.

// The breakdown of the verified day goes to the front end's dialog, without the wait cursor:
// the coupons, then the items that can explain the differences, then what no total counts.
TEST_F(ControllerTest, detalhesShowsTheBreakdownOfTheVerifiedDay) {
    std::optional<reports::DetailsTable> shown;
    front.onDetails = [&](const reports::DetailsTable& table) { shown = table; };
    controller.click(Role::Detalhes);
    ASSERT_EQ(front.kinds(), Texts{"details"});
    EXPECT_EQ(front.boxes[0].text,
              "Detalhes: impressora BE091210100011223344, 13/01/2017, IAT arredondamento");
    EXPECT_FALSE(front.boxes[0].waitCursor);
    EXPECT_TRUE(front.detalhesEnabled);
    ASSERT_TRUE(shown);
    const auto column = [&](const std::string& title) {
        const auto found =
            std::find_if(shown->columns.begin(), shown->columns.end(),
                         [&](const reports::DetailsColumn& c) { return c.title == title; });
        return std::size_t(found - shown->columns.begin());
    };
    const std::size_t kind = column("Tipo"), ccf = column("CCF"), coo = column("COO"),
                      reason = column("Motivo"), gross = column("VB arr."),
                      grossTruncated = column("VB trunc.");
    ASSERT_LT(grossTruncated, shown->columns.size());
    ASSERT_EQ(shown->rows.size(), std::size(test::kDemoDayDetails));
    for (std::size_t r = 0; r < shown->rows.size(); ++r) {
        const test::DemoDetailsRow& e = test::kDemoDayDetails[r];
        const reports::DetailsRow& row = shown->rows[r];
        SCOPED_TRACE("row " + std::to_string(r));
        EXPECT_EQ(row.cells[kind].text, e.kind);
        EXPECT_EQ(row.cells[ccf].text, e.ccf);
        EXPECT_EQ(row.cells[coo].text, e.coo);
        EXPECT_EQ(row.cells[reason].text, e.reason);
        EXPECT_EQ(row.cells[gross].text, e.grossRounded);
        EXPECT_EQ(row.cells[grossTruncated].text, e.grossTruncated);
        EXPECT_EQ(row.highlight, e.highlight);
    }
}

TEST_F(ControllerTest, desfazerPutsTheRowsBackAfterCorrigir) {
    const auto before = database.queryRows(kItems);
    controller.click(Role::Filtrar);
    controller.click(Role::Corrigir);
    ASSERT_EQ(front.texts(), Texts{});
    const auto corrected = database.queryRows(kItems);
    ASSERT_NE(corrected, before);
    ASSERT_TRUE(front.desfazerEnabled);

    // Declined: nothing is written. The screen's IAT mode is taken from the run.
    std::vector<std::vector<reports::RunRow>> runs;
    std::vector<std::vector<reports::UndoRow>> previews;
    bool answer = false;
    front.onConfirmUndo = [&](const form::UndoQuestion& q) {
        EXPECT_EQ(q.heading, form::kDayRunsHeading);
        EXPECT_FALSE(q.offersTheDay);
        runs.push_back(q.runs);
        previews.push_back(q.preview);
        return answer ? form::UndoAnswer::Undo : form::UndoAnswer::Cancel;
    };
    front.screen.iatMode = IatMode::Truncation;
    controller.click(Role::Desfazer);
    EXPECT_EQ(front.screen.iatMode, IatMode::Rounding);
    EXPECT_EQ(database.queryRows(kItems), corrected);
    EXPECT_TRUE(front.desfazerEnabled);

    answer = true;
    controller.click(Role::Desfazer);
    EXPECT_EQ(database.queryRows(kItems), before);
    EXPECT_FALSE(front.desfazerEnabled);
    EXPECT_EQ(front.kinds(), (Texts{"undo", "undo"}));
    for (const auto& box : front.boxes) EXPECT_FALSE(box.waitCursor);
    EXPECT_EQ(front.boxes[0].text,
              "Desfazer a execução 1? Estes valores voltam ao que eram antes dela; uma linha "
              "alterada desde a correção fica como está.");
    // The one correction run, marked as the one to undo; one store put back: the unit price.
    ASSERT_EQ(runs.size(), 2u);
    ASSERT_EQ(runs[1].size(), 1u);
    EXPECT_EQ(runs[1][0].number, "1");
    EXPECT_EQ(runs[1][0].what, "correção");
    EXPECT_EQ(runs[1][0].state, "a desfazer");
    EXPECT_EQ(runs[1][0].serial, kDemoSerial);
    EXPECT_EQ(runs[1][0].date, "13/01/2017");
    ASSERT_EQ(previews[1].size(), 1u);
    // The row as the operator finds it on the coupon, the column in the operator's words; the
    // hints say how the database names them.
    EXPECT_EQ(previews[1][0].row, "Item 13 (COO 1502)");
    EXPECT_EQ(previews[1][0].rowHint, "idItem=13");
    EXPECT_EQ(previews[1][0].column, "Valor unitário");
    EXPECT_EQ(previews[1][0].columnHint, "itens.valUn");
    EXPECT_EQ(previews[1][0].serial, kDemoSerial);
    EXPECT_EQ(previews[1][0].outcome, "será restaurado");
    // The closing verification's figures are the day's as before the correction.
    EXPECT_EQ(all(front.differences), (Texts{"0,03", "0,03", "0", "0", "0"}));
}

TEST_F(ControllerTest, desfazerLeavesAConflictAloneAndListsIt) {
    // Truncation: two stores, the cancellations' and the net sale's.
    front.screen.iatMode = IatMode::Truncation;
    const auto before = database.queryRows(kItems);
    controller.click(Role::Filtrar);
    controller.click(Role::Corrigir);
    ASSERT_EQ(front.texts(), Texts{});
    const auto corrected = database.queryRows(kItems);
    std::vector<std::string> correctedIds;
    for (std::size_t k = 0; k < corrected.size(); ++k) {
        if (corrected[k] != before[k])
            correctedIds.push_back(corrected[k][0]);
    }
    ASSERT_EQ(correctedIds.size(), 2u);
    // Another session changes the first corrected row after the correction.
    const std::string conflicted = correctedIds[0];
    database.exec("UPDATE itens SET valUn = 77.7 WHERE idItem = " + conflicted);

    std::vector<reports::UndoRow> preview;
    front.onConfirmUndo = [&](const form::UndoQuestion& q) {
        preview = q.preview;
        return form::UndoAnswer::Undo;
    };
    controller.click(Role::Desfazer);
    ASSERT_EQ(preview.size(), 2u);
    Texts outcomes;
    for (const auto& row : preview)
        outcomes.push_back((row.conflict ? "conflict: " : "other: ") + row.outcome);
    std::sort(outcomes.begin(), outcomes.end());
    EXPECT_EQ(outcomes,
              (Texts{"conflict: conflito: a linha mudou desde a correção; deixada como está",
                     "other: será restaurado"}));
    // The conflict is listed in a message; the other row is back, the changed one left alone.
    ASSERT_EQ(front.kinds(), (Texts{"undo", "information"}));
    EXPECT_FALSE(front.boxes[1].waitCursor);
    EXPECT_EQ(front.boxes[1].text.rfind("Conflito, deixado como está: valUn de ", 0), 0u)
        << front.boxes[1].text;
    EXPECT_NE(front.boxes[1].text.find("idItem=" + conflicted + " mudou"), std::string::npos)
        << front.boxes[1].text;
    const auto now = database.queryRows(kItems);
    ASSERT_EQ(now.size(), before.size());
    for (std::size_t k = 0; k < now.size(); ++k) {
        if (now[k][0] == conflicted)
            EXPECT_EQ(now[k][4], "77.700");
        else
            EXPECT_EQ(now[k], before[k]);
    }
    // The changed row is still not put back: Desfazer stays for it.
    EXPECT_TRUE(front.desfazerEnabled);
}

TEST_F(ControllerTest, mesOpensTheShownMonthsPageInTheBrowser) {
    front.monthChoices = {form::MonthChoice::OpenInBrowser};
    controller.click(Role::Mes);
    EXPECT_EQ(front.kinds(), (Texts{"month", "month"}));  // the view stays open afterwards
    const std::filesystem::path expected =
        folder / "cache" / "conferez" / "conferez-mes-2017-01.html";
    EXPECT_EQ(opener.opened, std::vector<std::filesystem::path>{expected});
    std::ifstream page(expected, std::ios::binary);
    const std::string html{std::istreambuf_iterator<char>(page), {}};
    // Every printer of the database, the whole month.
    EXPECT_NE(html.find("BE091210100011223344"), std::string::npos);
    EXPECT_NE(html.find("DR0512BR000000054321"), std::string::npos);
    EXPECT_NE(html.find("31/01/2017"), std::string::npos);
    EXPECT_EQ(html.find("01/02/2017"), std::string::npos);
    // Only its owner may read it.
    using std::filesystem::perms;
    EXPECT_EQ(
        std::filesystem::status(expected).permissions() & (perms::group_read | perms::others_read),
        perms::none);
}

// ---------------------------------------------------------------------------------------------
// The printer list and the month view.

// The list is read once a step has connected, the most recently reduced printer first, and is
// kept when the step failed after connecting.
TEST_F(ControllerTest, thePrinterListIsReadWhenAStepConnects) {
    EXPECT_TRUE(front.printers.empty());
    front.screen.serial = "NO_SUCH_PRINTER";
    controller.click(Role::Filtrar);
    EXPECT_EQ(front.printers, (Texts{kDemoSerial, kSecondSerial}));

    // Another database of the same server: its own list.
    test::TestDatabase other;
    other.run(
        "CREATE TABLE reducoes (idReducao INT PRIMARY KEY, numFabricacao VARCHAR(20),"
        " dtMovimento DATE)");
    other.run(
        "INSERT INTO reducoes VALUES (1, 'OLDER', '2016-05-01'), (2, '', '2016-06-01'),"
        " (3, NULL, '2016-07-01'), (4, 'NEWER', '2016-06-02')");
    front.screen.connection.database = other.name();
    controller.click(Role::Filtrar);
    EXPECT_EQ(front.printers, (Texts{"NEWER", "OLDER"}));
}

struct PickCase {
    const char* name;
    std::map<std::string, int> kept;
    IatMode formIat;
    IatMode expectedIat;
};

void PrintTo(const PickCase& c, std::ostream* out) {
    *out << c.name;
}

class PickPrinter : public ControllerTest, public ::testing::WithParamInterface<PickCase> {};

// Picking a printer from the list selects its kept mode; one without a kept mode leaves the
// form's.
TEST_P(PickPrinter, selectsItsKeptMode) {
    const PickCase& c = GetParam();
    controller.setKeptModes([&] { return c.kept; });
    front.screen.iatMode = c.formIat;
    controller.pickPrinter(kDemoSerial);
    EXPECT_EQ(front.screen.iatMode, c.expectedIat);
    EXPECT_EQ(front.texts(), Texts{});
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PickPrinter,
    ::testing::Values(
        PickCase{"KeptTruncation", {{kDemoSerial, 1}}, IatMode::Rounding, IatMode::Truncation},
        PickCase{"KeptRounding", {{kDemoSerial, 0}}, IatMode::Truncation, IatMode::Rounding},
        PickCase{"OnlyAnotherKept", {{kSecondSerial, 1}}, IatMode::Rounding, IatMode::Rounding},
        PickCase{"NoneKept", {}, IatMode::Truncation, IatMode::Truncation}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControllerTest, pickingAPrinterWhoseModesCannotBeReadSaysWhy) {
    controller.setKeptModes([]() -> std::map<std::string, int> {
        throw std::runtime_error("O arquivo iat-modes não pôde ser lido");
    });
    front.screen.iatMode = IatMode::Rounding;
    controller.pickPrinter(kDemoSerial);
    EXPECT_EQ(front.kinds(), Texts{"error"});
    EXPECT_EQ(front.screen.iatMode, IatMode::Rounding);
}

struct CellCase {
    std::string serial;
    int day;
    reports::DayStatus status;
};

// January 2017 of the demo with one more reduction of the first printer on the 20th, whose CRZ
// says that the one before it is missing, the first printer kept in truncation and the form in
// rounding: every state a cell can have, the counts of each row, each row's mode.
TEST_F(ControllerTest, theMonthViewShowsEveryStateOfTheDemo) {
    database.run(
        "INSERT INTO reducoes (idReducao, idEcf, numFabricacao, dtMovimento, CRZ, COO,"
        " gtInicial, gt) VALUES (7, 1, '" +
        kDemoSerial +
        "', '2017-01-20', 106, 1530,"
        " 185575.66, 185575.66)");
    controller.setKeptModes([] { return std::map<std::string, int>{{kDemoSerial, 1}}; });
    front.screen.iatMode = IatMode::Rounding;
    controller.click(Role::Mes);
    ASSERT_EQ(front.kinds(), Texts{"month"});
    EXPECT_FALSE(front.boxes[0].waitCursor);
    const form::MonthView& view = front.months.at(0);
    EXPECT_EQ(view.title, "Janeiro de 2017");
    EXPECT_EQ(view.dayCount(), 31);
    ASSERT_EQ(view.rows.size(), 2u);
    EXPECT_EQ(view.rows[0].serial, kDemoSerial);
    EXPECT_EQ(view.rows[1].serial, kSecondSerial);
    EXPECT_EQ(view.rows[0].iatMode, IatMode::Truncation);
    EXPECT_EQ(view.rows[1].iatMode, IatMode::Rounding);
    using enum reports::DayStatus;
    const CellCase cells[] = {
        {kDemoSerial, 1, NoReduction},       {kDemoSerial, 11, Agrees},
        {kDemoSerial, 12, Agrees},           {kDemoSerial, 13, Differs},
        {kDemoSerial, 14, Agrees},           {kDemoSerial, 15, MissingReduction},
        {kDemoSerial, 19, MissingReduction}, {kDemoSerial, 20, Agrees},
        {kDemoSerial, 31, NoReduction},      {kSecondSerial, 11, NoReduction},
        {kSecondSerial, 12, Agrees},         {kSecondSerial, 13, Agrees},
        {kSecondSerial, 14, NoReduction},
    };
    for (const CellCase& c : cells) {
        const form::MonthRow& row = view.rows[c.serial == kDemoSerial ? 0 : 1];
        ASSERT_EQ(row.days.size(), 31u);
        EXPECT_EQ(row.days[std::size_t(c.day - 1)].status, c.status) << c.serial << " " << c.day;
    }
    // The difference of the 13th in the printer's own mode (truncation: net sale 0,01).
    EXPECT_EQ(view.rows[0].days[12].differences[kNetSale], "0,01");
    EXPECT_EQ(form::dayHint(view, view.rows[0], 13)
                  .rfind(kDemoSerial + ", 13/01/2017: diferença"
                                       " (IAT truncamento)",
                         0),
              0u)
        << form::dayHint(view, view.rows[0], 13);
    EXPECT_EQ(
        (std::array{view.rows[0].agreeing, view.rows[0].differing, view.rows[0].missingReductions}),
        (std::array{4, 1, 1}));
    EXPECT_EQ(
        (std::array{view.rows[1].agreeing, view.rows[1].differing, view.rows[1].missingReductions}),
        (std::array{2, 0, 0}));
    // A progress line while it read, cleared at its end.
    ASSERT_GE(front.progress.size(), 2u);
    EXPECT_EQ(front.progress.back(), "");
    EXPECT_NE(std::find(front.progress.begin(), front.progress.end(), "Lendo: 7 de 7 reduções…"),
              front.progress.end());
}

// The previous and next month are read anew, across the year's edge.
TEST_F(ControllerTest, theMonthViewMovesToThePreviousAndNextMonth) {
    front.screen.date = {2017, 1, 31};
    front.monthChoices = {form::MonthChoice::Previous, form::MonthChoice::Next,
                          form::MonthChoice::Next};
    controller.click(Role::Mes);
    Texts titles;
    std::vector<std::size_t> rows;
    for (const form::MonthView& v : front.months) {
        titles.push_back(v.title);
        rows.push_back(v.rows.size());
    }
    EXPECT_EQ(titles, (Texts{"Janeiro de 2017", "Dezembro de 2016", "Janeiro de 2017",
                             "Fevereiro de 2017"}));
    EXPECT_EQ(rows, (std::vector<std::size_t>{2, 0, 2, 0}));
    EXPECT_EQ(front.months.back().dayCount(), 28);
    EXPECT_EQ(front.kinds(), Texts(4, "month"));
}

struct OpenDayCase {
    const char* name;
    std::string serial;
    int day;
    std::map<std::string, int> kept;
    IatMode expectedIat;
    Texts colours;
};

void PrintTo(const OpenDayCase& c, std::ostream* out) {
    *out << c.name;
}

class OpenDay : public ControllerTest, public ::testing::WithParamInterface<OpenDayCase> {};

// A day opened from the month view comes into the form with its printer, its date and the mode
// its row was judged in, and "Filtrar" runs on it.
TEST_P(OpenDay, putsItsPrinterAndDateIntoTheFormAndFilters) {
    const OpenDayCase& c = GetParam();
    controller.setKeptModes([&] { return c.kept; });
    front.screen.serial = "ANOTHER";
    front.screen.date = {2017, 1, 2};
    front.screen.iatMode = IatMode::Rounding;
    front.monthChoices = {{form::MonthChoice::OpenDay, c.serial, c.day}};
    controller.click(Role::Mes);
    EXPECT_EQ(front.kinds(), Texts{"month"});
    EXPECT_EQ(front.screen.serial, c.serial);
    EXPECT_EQ(front.screen.date, (CalendarDate{2017, 1, c.day}));
    EXPECT_EQ(front.screen.iatMode, c.expectedIat);
    EXPECT_EQ(all(front.colours), c.colours);
    EXPECT_EQ(controller.state().verification.serial, c.serial);
    EXPECT_TRUE(front.detalhesEnabled);
}

INSTANTIATE_TEST_SUITE_P(Days, OpenDay,
                         ::testing::Values(OpenDayCase{"DifferingDayInTheFormsMode",
                                                       kDemoSerial,
                                                       13,
                                                       {},
                                                       IatMode::Rounding,
                                                       {"red", "red", "green", "green", "green"}},
                                           OpenDayCase{"DifferingDayInItsKeptMode",
                                                       kDemoSerial,
                                                       13,
                                                       {{kDemoSerial, 1}},
                                                       IatMode::Truncation,
                                                       {"red", "red", "green", "green", "red"}},
                                           OpenDayCase{"AgreeingDayOfTheSecondPrinter",
                                                       kSecondSerial,
                                                       12,
                                                       {},
                                                       IatMode::Rounding,
                                                       Texts(kPairCount, "green")}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The month corrected in one confirmed step, and undone as one.

Texts previewLines(const std::vector<form::MonthCorrectionRow>& rows) {
    Texts out;
    for (const auto& r : rows)
        out.push_back(r.serial + " " + r.date + " " + r.iat + " " + r.row + " " + r.column + " " +
                      r.now + " -> " + r.to + (r.note.empty() ? "" : " " + r.note));
    return out;
}

// The days of a month's result, a line each: "<printer> <day>: <what became of it> (execução N)"
// and, after " - ", why.
Texts resultLines(const form::Grid& grid) {
    const auto column = [&](const std::string& title) {
        for (std::size_t k = 0; k < grid.columns.size(); ++k) {
            if (grid.columns[k].title == title)
                return k;
        }
        ADD_FAILURE() << "no column " << title;
        return std::size_t(0);
    };
    const std::size_t printer = column("Impressora"), day = column("Dia"),
                      outcome = column("Resultado"), run = column("Execução"),
                      note = column("Observação");
    Texts out;
    for (const Texts& row : grid.rows)
        out.push_back(row[printer] + " " + row[day] + ": " + row[outcome] +
                      (row[run].empty() ? "" : " (execução " + row[run] + ")") +
                      (row[note].empty() ? "" : " - " + row[note]));
    return out;
}

struct MonthCorrectionCase {
    const char* name;
    std::string serial;  // the printer selected; every printer shown when empty
    std::map<std::string, int> kept;
    Texts preview;
    std::string summary;
    Texts outcome;  // the result's days
};

void PrintTo(const MonthCorrectionCase& c, std::ostream* out) {
    *out << c.name;
}

class CorrectMonth : public ControllerTest,
                     public ::testing::WithParamInterface<MonthCorrectionCase> {};

// A second differing day (the second printer's 12th, its gross sale 0,05 more than its items)
// besides the demo's 13th; the month previewed, confirmed once, each day its own run of one batch,
// the month shown again with every corrected day agreeing; Desfazer on a day of it then offers the
// whole batch, and puts every table back as it was.
TEST_P(CorrectMonth, correctsEachDayInOneBatchAndDesfazerTakesTheBatchBack) {
    const MonthCorrectionCase& c = GetParam();
    database.run("UPDATE reducoes SET gt = 40290.05 WHERE idReducao = 5");
    const Texts tables{"SELECT * FROM itens ORDER BY idItem", "SELECT * FROM movimentacao",
                       "SELECT * FROM reducoes", "SELECT * FROM totalizadores"};
    std::vector<std::vector<std::vector<std::string>>> before;
    for (const std::string& t : tables) before.push_back(database.queryRows(t));

    controller.setKeptModes([&] { return c.kept; });
    front.screen.iatMode = IatMode::Rounding;
    front.monthChoices = {{form::MonthChoice::CorrectMonth, c.serial}};
    Texts preview;
    front.onConfirmMonth = [&](const std::vector<form::MonthCorrectionRow>& rows) {
        preview = previewLines(rows);
        return true;
    };
    controller.click(Role::Mes);
    EXPECT_EQ(preview, c.preview);
    ASSERT_EQ(front.kinds(), (Texts{"month", "correct-month", "month-result", "month"}));
    EXPECT_FALSE(front.boxes[1].waitCursor);
    EXPECT_FALSE(front.boxes[2].waitCursor);
    EXPECT_EQ(front.boxes[2].text, c.summary);
    ASSERT_EQ(front.monthResults.size(), 1u);
    EXPECT_EQ(resultLines(front.monthResults[0]), c.outcome);
    // The month shown again: every differing day of the scope agrees now.
    const form::MonthView& after = front.months.at(1);
    for (const form::MonthRow& row : after.rows) {
        if (c.serial.empty() || row.serial == c.serial) {
            EXPECT_EQ(row.differing, 0) << row.serial;
        }
    }
    // One batch in the journal, one run per day.
    {
        journal::Journal journal(journalFile);
        const auto runs = journal.runs();
        ASSERT_EQ(runs.size(), c.outcome.size());
        for (const auto& run : runs) {
            ASSERT_TRUE(run.header.batch.has_value());
            EXPECT_EQ(run.header.batch, runs.front().header.batch);
        }
    }

    // Desfazer on the demo's 13th: the batch, its runs newest first, confirmed whole.
    front.boxes.clear();
    front.screen.serial = kDemoSerial;
    front.screen.date = {2017, 1, 13};
    std::optional<form::UndoQuestion> asked;
    front.onConfirmUndo = [&](const form::UndoQuestion& q) {
        asked = q;
        return form::UndoAnswer::Undo;
    };
    controller.click(Role::Desfazer);
    ASSERT_FALSE(front.boxes.empty());
    EXPECT_EQ(front.boxes[0].kind, "undo");
    EXPECT_EQ(front.boxes[0].text.rfind("Desfazer o lote ", 0), 0u) << front.boxes[0].text;
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->runs.size(), c.outcome.size());
    for (std::size_t k = 0; k < tables.size(); ++k)
        EXPECT_EQ(database.queryRows(tables[k]), before[k]) << tables[k];
}

INSTANTIATE_TEST_SUITE_P(
    Scopes, CorrectMonth,
    ::testing::Values(
        MonthCorrectionCase{
            "EveryPrinter",
            "",
            {},
            {"BE091210100011223344 13/01/2017 arredondamento Item 13 (COO 1502) Valor unitário "
             "7,90 -> 7,93",
             "DR0512BR000000054321 12/01/2017 arredondamento Item 30 (COO 1502) Valor unitário "
             "80,00 -> 80,05"},
            "Lote 1: 2 dias corrigidos, 0 pulados, 0 com erro.",
            {"BE091210100011223344 13/01/2017: corrigido, confere (execução 1)",
             "DR0512BR000000054321 12/01/2017: corrigido, confere (execução 2)"}},
        MonthCorrectionCase{
            "OnePrinterInItsKeptMode",
            kDemoSerial,
            {{kDemoSerial, 1}},
            {"BE091210100011223344 13/01/2017 truncamento Item 13 (COO 1502) Valor unitário 7,90 "
             "-> 7,93",
             "BE091210100011223344 13/01/2017 truncamento Item 10 (COO 1501) Valor unitário "
             "10,00 -> 10,01"},
            "Lote 1: 1 dia corrigido, 0 pulados, 0 com erro.",
            {"BE091210100011223344 13/01/2017: corrigido, confere (execução 1)"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The same day in a month's correction: the preview says what it would leave, and the result what
// it left, counted.
TEST_F(ControllerTest, corrigirOMesCountsTheDaysThatStayDifferentAndWhy) {
    database.run("UPDATE itens SET valAcrecimo = 0");
    front.screen.iatMode = IatMode::Rounding;
    front.monthChoices = {{form::MonthChoice::CorrectMonth, kDemoSerial}};
    Texts preview;
    front.onConfirmMonth = [&](const std::vector<form::MonthCorrectionRow>& rows) {
        preview = previewLines(rows);
        return true;
    };
    controller.click(Role::Mes);
    ASSERT_EQ(front.kinds(), (Texts{"month", "correct-month", "month-result", "month"}));
    const std::string reason =
        "Acréscimos em 1 dia (nenhum item vendido com acréscimo maior que zero e quantidade 1 ou "
        "mais entre os cupons do dia).";
    EXPECT_NE(front.boxes[1].text.find("\n1 dia ficaria com total diferente depois da correção: " +
                                       reason),
              std::string::npos)
        << front.boxes[1].text;
    ASSERT_FALSE(preview.empty());
    EXPECT_EQ(preview.back(),
              "BE091210100011223344 13/01/2017 arredondamento    ->  ficará diferente: Acréscimos: "
              "1,20 (nenhum item vendido com acréscimo maior que zero e quantidade 1 ou mais "
              "entre os cupons do dia)");
    const std::string& summary = front.boxes[2].text;
    EXPECT_NE(summary.find(" 1 dia ficou com total diferente depois da correção: " + reason),
              std::string::npos)
        << summary;
    ASSERT_EQ(front.monthResults.size(), 1u);
    const form::Grid& result = front.monthResults[0];
    EXPECT_EQ(resultLines(result),
              Texts{"BE091210100011223344 13/01/2017: corrigido, ainda difere (execução 1)"});
    ASSERT_EQ(result.columns.size(), result.rows.at(0).size());
    const auto left = std::find_if(result.columns.begin(), result.columns.end(),
                                   [](const auto& c) { return c.title == "Fica diferente"; });
    ASSERT_NE(left, result.columns.end());
    EXPECT_EQ(result.rows[0][static_cast<std::size_t>(left - result.columns.begin())],
              "Acréscimos: 1,20 (nenhum item vendido com acréscimo maior que zero e quantidade 1 "
              "ou mais entre os cupons do dia)");
}

// The data of a day changes between the preview and the confirmation: that day is skipped and
// says why, the other is written.
TEST_F(ControllerTest, aDayChangedSinceThePreviewIsSkippedAndTheOthersWritten) {
    database.run("UPDATE reducoes SET gt = 40290.05 WHERE idReducao = 5");
    front.screen.iatMode = IatMode::Rounding;
    front.monthChoices = {{form::MonthChoice::CorrectMonth, ""}};
    front.onConfirmMonth = [&](const std::vector<form::MonthCorrectionRow>&) {
        database.run(
            "UPDATE totalizadores SET valor = valor + 1 WHERE idReducao = 3"
            " AND codTotalizador LIKE 'D%'");
        return true;
    };
    controller.click(Role::Mes);
    ASSERT_EQ(front.kinds(), (Texts{"month", "correct-month", "month-result", "month"}));
    EXPECT_EQ(front.boxes[2].text, "Lote 1: 1 dia corrigido, 1 pulado, 0 com erro.");
    ASSERT_EQ(front.monthResults.size(), 1u);
    EXPECT_EQ(resultLines(front.monthResults[0]),
              (Texts{"BE091210100011223344 13/01/2017: pulado: os dados mudaram desde a prévia",
                     "DR0512BR000000054321 12/01/2017: corrigido, confere (execução 1)"}));
    EXPECT_EQ(front.monthResults[0].highlighted, (std::vector<bool>{true, false}));
    EXPECT_EQ(front.months.at(1).rows.at(1).differing, 0);
}

// Tables without transactions and a user who may not lock them: the month's message warns, as
// Corrigir does for one day, which days only each row's own check protected.
TEST_F(ControllerTest, aMonthWrittenUnderTheRowsOwnChecksAloneSaysSo) {
    database.run("ALTER TABLE itens ENGINE=MyISAM");
    const test::UserWithoutLocks user(database);
    front.screen.connection.user = user.name();
    front.screen.connection.password = test::UserWithoutLocks::kPassword;
    front.monthChoices = {{form::MonthChoice::CorrectMonth, kDemoSerial}};
    front.onConfirmMonth = [](const std::vector<form::MonthCorrectionRow>&) { return true; };
    controller.click(Role::Mes);
    ASSERT_EQ(front.kinds(), (Texts{"month", "correct-month", "month-result", "month"}));
    ASSERT_EQ(front.monthResults.size(), 1u);
    EXPECT_EQ(resultLines(front.monthResults[0]),
              Texts{"BE091210100011223344 13/01/2017: corrigido, confere (execução 1)"});
    const std::string& text = front.boxes[2].text;
    EXPECT_NE(text.find(std::string(kGuardOnly) + " Dias: BE091210100011223344 13/01/2017."),
              std::string::npos)
        << text;
}

// The demo's 13th, the month's one day with a difference, loses its reduction to another program
// while the preview reads the day, or between the confirmation and the day's run: the message
// says the day was not checked, never that the month agrees.
struct GoneCase {
    const char* name;
    bool inThePreview;
    Texts kinds;
    std::string line;  // the day's line of the message
};

void PrintTo(const GoneCase& c, std::ostream* out) {
    *out << c.name;
}

class ReductionGone : public ControllerTest, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(ReductionGone, isADayNotCheckedInTheMonthsMessage) {
    const GoneCase& c = GetParam();
    const auto deleteTheDay = [&] { database.run("DELETE FROM reducoes WHERE idReducao = 3"); };
    front.monthChoices = {{form::MonthChoice::CorrectMonth, kDemoSerial}};
    front.onProgress = [&](const std::string& line) {
        if (c.inThePreview && line.rfind("Conferindo", 0) == 0)
            deleteTheDay();
        return true;
    };
    front.onConfirmMonth = [&](const std::vector<form::MonthCorrectionRow>&) {
        deleteTheDay();
        return true;
    };
    const std::vector<std::vector<std::string>> items = database.queryRows(kItems);
    controller.click(Role::Mes);
    ASSERT_EQ(front.kinds(), c.kinds);
    std::string text = front.boxes.at(c.kinds.size() - 2).text;
    for (const form::Grid& result : front.monthResults) {
        for (const std::string& line : resultLines(result)) text += "\n" + line;
    }
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
    EXPECT_EQ(text.find("Dados Ok"), std::string::npos) << text;
    EXPECT_EQ(text.find("confere"), std::string::npos) << text;
    EXPECT_EQ(database.queryRows(kItems), items);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ReductionGone,
    ::testing::Values(
        GoneCase{"WhileThePreviewReadsTheDay",
                 true,
                 {"month", "information", "month"},
                 "BE091210100011223344 13/01/2017: não será corrigido: sem redução Z, nada foi "
                 "conferido"},
        GoneCase{"BeforeTheDaysRun",
                 false,
                 {"month", "correct-month", "month-result", "month"},
                 "BE091210100011223344 13/01/2017: sem redução Z, não conferido - Nenhuma redução "
                 "Z do número de série \"BE091210100011223344\" em 13/01/2017"}),
    [](const auto& info) { return std::string(info.param.name); });

struct StopCase {
    const char* name;
    std::string stopAt;  // the progress line answered with "stop"
    Texts kinds;
    std::string said;  // the third box's text: the result's summary, or the message
    Texts lines;       // the result's days
    std::size_t runs;
    std::string item13, item30;  // valUn of the two days' rows after it
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.name;
}

class StopTheMonth : public ControllerTest, public ::testing::WithParamInterface<StopCase> {};

// The operator stops between days (the window's "Parar"): every day begun is written and journaled
// whole, the rest is not run and the result says which is which and why; stopped in the preview,
// nothing is asked and nothing written.
TEST_P(StopTheMonth, betweenDaysKeepsTheDaysDoneWhole) {
    const StopCase& c = GetParam();
    database.run("UPDATE reducoes SET gt = 40290.05 WHERE idReducao = 5");
    front.screen.iatMode = IatMode::Rounding;
    front.monthChoices = {{form::MonthChoice::CorrectMonth, ""}};
    front.onConfirmMonth = [](const std::vector<form::MonthCorrectionRow>&) { return true; };
    front.onProgress = [&](const std::string& line) {
        // A click while the step runs (the window handles its events meanwhile) is ignored.
        controller.click(Role::Filtrar);
        return line != c.stopAt;
    };
    controller.click(Role::Mes);
    EXPECT_EQ(front.kinds(), c.kinds);
    ASSERT_GE(front.boxes.size(), 3u);
    EXPECT_EQ(front.boxes[front.boxes.size() - 2].text, c.said);
    EXPECT_EQ(front.monthResults.empty() ? Texts{} : resultLines(front.monthResults[0]), c.lines);
    EXPECT_EQ(front.progress.back(), "");
    EXPECT_EQ(
        database.queryRows("SELECT valUn FROM itens WHERE idItem IN (13, 30) ORDER BY idItem"),
        (std::vector<std::vector<std::string>>{{c.item13}, {c.item30}}));
    if (c.runs == 0) {
        EXPECT_FALSE(journalHasRuns());
        return;
    }
    // The day done: one run of the batch, every store of it settled.
    journal::Journal journal(journalFile);
    const auto runs = journal.runs();
    ASSERT_EQ(runs.size(), c.runs);
    EXPECT_TRUE(runs[0].header.batch.has_value());
    EXPECT_EQ(runs[0].header.serial, kDemoSerial);
    const auto stores = journal.stores(runs[0].id);
    ASSERT_FALSE(stores.empty());
    for (const auto& store : stores)
        EXPECT_EQ(store.state, journal::StoreState::Written) << store.column;
}

INSTANTIATE_TEST_SUITE_P(
    Stops, StopTheMonth,
    ::testing::Values(
        StopCase{"AtTheSecondDay",
                 "Corrigindo: dia 2 de 2…",
                 {"month", "correct-month", "month-result", "month"},
                 "Lote 1: 1 dia corrigido, 0 pulados, 0 com erro, 1 não executado. Interrompido a "
                 "pedido: cada dia feito ficou inteiro; os não executados ficam como estavam.",
                 {"BE091210100011223344 13/01/2017: corrigido, confere (execução 1)",
                  "DR0512BR000000054321 12/01/2017: não executado - interrompido a pedido"},
                 1,
                 "7.930",
                 "80.000"},
        StopCase{"InThePreview",
                 "Conferindo: dia 2 de 2…",
                 {"month", "information", "month"},
                 "A conferência de 01/2017 foi interrompida antes do fim.\nNenhum valor foi "
                 "alterado.",
                 {},
                 0,
                 "7.900",
                 "80.000"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// What the form shows after a step that writes or puts back, and Desfazer of one day of a batch.

struct BatchUndoCase {
    const char* name;
    form::UndoAnswer answer;
    std::string item30;  // valUn of the second printer's corrected row afterwards
    std::size_t undoRuns;
    bool undoBatch;  // the undo runs share a batch of their own
};

void PrintTo(const BatchUndoCase& c, std::ostream* out) {
    *out << c.name;
}

class BatchUndo : public ControllerTest, public ::testing::WithParamInterface<BatchUndoCase> {
  protected:
    // The figures the form shows, checked against a verification of the same day made anew.
    void expectTheServersDay(const char* after) {
        SCOPED_TRACE(after);
        const Texts sales = all(front.salesTotals), differences = all(front.differences),
                    colours = all(front.colours);
        controller.click(Role::Filtrar);
        EXPECT_EQ(sales, all(front.salesTotals));
        EXPECT_EQ(differences, all(front.differences));
        EXPECT_EQ(colours, all(front.colours));
    }
};

// The form shows the demo's 13th while the month is corrected and its batch undone from that day:
// after each step the form shows the day as the server has it, never the figures of before. The
// batch's runs are listed with their printers and days, and the operator puts back the day shown
// alone (an undo of that run, of no batch) or the whole batch (an undo run each, in one batch).
TEST_P(BatchUndo, leavesTheFormShowingTheDayAsTheServerHasIt) {
    const BatchUndoCase& c = GetParam();
    database.run("UPDATE reducoes SET gt = 40290.05 WHERE idReducao = 5");
    front.screen.iatMode = IatMode::Rounding;
    controller.click(Role::Filtrar);
    EXPECT_EQ(all(front.differences), (Texts{"0,03", "0,03", "0", "0", "0"}));
    front.monthChoices = {{form::MonthChoice::CorrectMonth, ""}};
    front.onConfirmMonth = [](const std::vector<form::MonthCorrectionRow>&) { return true; };
    controller.click(Role::Mes);
    ASSERT_EQ(front.kinds(), (Texts{"month", "correct-month", "month-result", "month"}));
    EXPECT_EQ(all(front.differences), Texts(kPairCount, "0"));
    EXPECT_EQ(all(front.colours), Texts(kPairCount, "green"));
    expectTheServersDay("the month corrected");

    std::optional<form::UndoQuestion> asked;
    front.onConfirmUndo = [&](const form::UndoQuestion& q) {
        asked = q;
        return c.answer;
    };
    front.boxes.clear();
    controller.click(Role::Desfazer);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->heading, form::batchRunsHeading(1));
    EXPECT_TRUE(asked->offersTheDay);
    Texts runs;
    for (const reports::RunRow& r : asked->runs)
        runs.push_back(r.number + " " + r.serial + " " + r.date + " " + r.what + ": " + r.state);
    EXPECT_EQ(runs, (Texts{"2 DR0512BR000000054321 12/01/2017 correção: a desfazer com o lote",
                           "1 BE091210100011223344 13/01/2017 correção: a desfazer: este dia, ou "
                           "com o lote"}));
    EXPECT_EQ(asked->question.rfind("Desfazer o lote 1 (2 execuções, uma por dia), ou só a "
                                    "execução 1, de BE091210100011223344 em 13/01/2017?",
                                    0),
              0u)
        << asked->question;
    Texts preview;
    for (const reports::UndoRow& r : asked->preview)
        preview.push_back(r.serial + " " + r.date + " " + r.row + " " + r.column);
    EXPECT_EQ(preview,
              (Texts{"DR0512BR000000054321 12/01/2017 Item 30 (COO 1502) Valor unitário",
                     "BE091210100011223344 13/01/2017 Item 13 (COO 1502) Valor unitário"}));
    EXPECT_EQ(front.kinds(), (Texts{"undo"}));
    EXPECT_EQ(
        database.queryRows("SELECT valUn FROM itens WHERE idItem IN (13, 30) ORDER BY idItem"),
        (std::vector<std::vector<std::string>>{{"7.900"}, {c.item30}}));
    EXPECT_EQ(all(front.differences), (Texts{"0,03", "0,03", "0", "0", "0"}));
    expectTheServersDay("the batch undone");

    journal::Journal journal(journalFile);
    std::vector<journal::Run> undos;
    for (const journal::Run& r : journal.runs()) {
        if (r.header.kind == journal::RunKind::Undo)
            undos.push_back(r);
    }
    ASSERT_EQ(undos.size(), c.undoRuns);
    for (const journal::Run& r : undos) EXPECT_EQ(r.header.batch.has_value(), c.undoBatch);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, BatchUndo,
    ::testing::Values(BatchUndoCase{"TheWholeBatch", form::UndoAnswer::Undo, "80.000", 2, true},
                      BatchUndoCase{"TheDayShownOnly", form::UndoAnswer::TheDayOnly, "80.050", 1,
                                    false}),
    [](const auto& info) { return std::string(info.param.name); });

// The day the form shows cannot be read again after the month's correction (its table gone):
// its figures go, and the error box says why.
TEST_F(ControllerTest, aDayThatCannotBeReadAgainAfterTheMonthLeavesNoFigures) {
    controller.click(Role::Filtrar);
    front.boxes.clear();
    front.monthChoices = {{form::MonthChoice::CorrectMonth, ""}};
    front.onConfirmMonth = [](const std::vector<form::MonthCorrectionRow>&) { return true; };
    front.onMonthResult = [&] { database.run("RENAME TABLE itens TO itens_guardados"); };
    controller.click(Role::Mes);
    ASSERT_EQ(front.kinds(), (Texts{"month", "correct-month", "month-result", "error"}));
    EXPECT_EQ(front.boxes[3].text.rfind("Os totais da tela foram apagados", 0), 0u)
        << front.boxes[3].text;
    EXPECT_TRUE(front.cleared);
    EXPECT_EQ(all(front.salesTotals), Texts(kPairCount, ""));
    EXPECT_FALSE(front.detalhesEnabled);
}

// ---------------------------------------------------------------------------------------------
// A day whose rows another program holds.

struct LockedDayCase {
    const char* name;
    unsigned lockWait;  // seconds
    bool stop;          // "Parar" once the day's locking read waits
    std::string summary;
    Texts lines;
    std::string item30;
};

void PrintTo(const LockedDayCase& c, std::ostream* out) {
    *out << c.name;
}

class LockedDay : public ControllerTest, public ::testing::WithParamInterface<LockedDayCase> {};

// A second session holds the demo's 13th's item 13 locked while the month is corrected: the day
// waits the connection's lock wait, says in Portuguese that another program is using its sales,
// writes nothing, and the month goes on with the next day; or "Parar" cuts the wait at once
// (the lock wait is an hour, so only the stop ends it): that day wrote nothing, the days after it
// say why they were not run, and no error box is needed. The progress line stays meanwhile.
TEST_P(LockedDay, isLeftAsItWasAndTheMonthGoesOnOrStops) {
    const LockedDayCase& c = GetParam();
    database.run("UPDATE reducoes SET gt = 40290.05 WHERE idReducao = 5");
    controller.database().connection.setLockWaitTimeout(c.lockWait);
    database.run("START TRANSACTION");
    (void)database.queryRows("SELECT idItem FROM itens WHERE idItem = 13 FOR UPDATE");
    front.screen.iatMode = IatMode::Rounding;
    front.monthChoices = {{form::MonthChoice::CorrectMonth, ""}};
    front.onConfirmMonth = [](const std::vector<form::MonthCorrectionRow>&) { return true; };
    bool stopped = false;
    std::string lineWhileWaiting;
    front.onWait = [&] {
        if (!c.stop || stopped)
            return true;
        // The day's locking read has reached the server: it cannot end while the item is held.
        stopped = database.queryScalar(
                      "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = '" +
                      database.name() +
                      "' AND ID <> CONNECTION_ID() AND INFO LIKE '%FOR UPDATE%'") == "1";
        if (stopped)
            lineWhileWaiting = front.progress.back();
        return !stopped;
    };
    controller.click(Role::Mes);
    ASSERT_EQ(front.kinds(), (Texts{"month", "correct-month", "month-result", "month"}));
    EXPECT_EQ(front.boxes[2].text, c.summary);
    EXPECT_EQ(resultLines(front.monthResults.at(0)), c.lines);
    EXPECT_EQ(
        database.queryRows("SELECT valUn FROM itens WHERE idItem IN (13, 30) ORDER BY idItem"),
        (std::vector<std::vector<std::string>>{{"7.900"}, {c.item30}}));
    database.run("ROLLBACK");
    EXPECT_EQ(stopped, c.stop);
    if (c.stop) {
        EXPECT_EQ(lineWhileWaiting, "Corrigindo: dia 1 de 2…");
    }
    EXPECT_EQ(front.progress.back(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Waits, LockedDay,
    ::testing::Values(
        LockedDayCase{"TheLockWaitLapses",
                      1,
                      false,
                      "Lote 1: 1 dia corrigido, 1 pulado, 0 com erro.",
                      {"BE091210100011223344 13/01/2017: pulado: outro programa está usando as "
                       "vendas do dia - Outro programa está usando as vendas deste dia e não as "
                       "liberou em 1 s; nada foi gravado neste dia.",
                       "DR0512BR000000054321 12/01/2017: corrigido, confere (execução 1)"},
                      "80.050"},
        LockedDayCase{"PararCutsTheWait",
                      3600,
                      true,
                      "0 dias corrigidos, 0 pulados, 1 com erro, 1 não executado. Interrompido a "
                      "pedido: cada dia feito ficou inteiro; os não executados ficam como estavam.",
                      {"BE091210100011223344 13/01/2017: erro - Interrompido a pedido enquanto "
                       "esperava o servidor; nada foi gravado neste dia.",
                       "DR0512BR000000054321 12/01/2017: não executado - interrompido a pedido"},
                      "80.000"}),
    [](const auto& info) { return std::string(info.param.name); });

struct HeldCorrectionCase {
    const char* name;
    unsigned lockWait;  // seconds
    bool stop;          // "Parar" once the day's locking read waits
    std::string error;  // how the error box begins
    std::string more;   // a line it holds
};

void PrintTo(const HeldCorrectionCase& c, std::ostream* out) {
    *out << c.name;
}

class HeldCorrection : public ControllerTest,
                       public ::testing::WithParamInterface<HeldCorrectionCase> {};

// "Corrigir" on the demo's 13th while a second session holds its item 13: the lock wait lapses
// and the error box says in Portuguese that another program holds the rows, or "Parar" cuts the
// wait (an hour) off; either way nothing is written, and the form shows the day as the server
// has it, or no figures and why.
TEST_P(HeldCorrection, writesNothingAndSaysWhy) {
    const HeldCorrectionCase& c = GetParam();
    controller.click(Role::Filtrar);
    const auto before = database.queryRows(kItems);
    controller.database().connection.setLockWaitTimeout(c.lockWait);
    database.run("START TRANSACTION");
    (void)database.queryRows("SELECT idItem FROM itens WHERE idItem = 13 FOR UPDATE");
    bool stopped = false;
    front.onWait = [&] {
        if (!c.stop || stopped)
            return true;
        stopped = database.queryScalar(
                      "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = '" +
                      database.name() +
                      "' AND ID <> CONNECTION_ID() AND INFO LIKE '%FOR UPDATE%'") == "1";
        return !stopped;
    };
    controller.click(Role::Corrigir);
    database.run("ROLLBACK");
    ASSERT_EQ(front.kinds(), Texts{"error"});
    const std::string& error = front.boxes[0].text;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_NE(error.find(c.more), std::string::npos) << error;
    EXPECT_EQ(database.queryRows(kItems), before);
    EXPECT_FALSE(journalHasRuns()) << "no store was begun";
    if (c.stop)
        EXPECT_TRUE(front.cleared);
    else
        EXPECT_EQ(all(front.differences), (Texts{"0,03", "0,03", "0", "0", "0"}));
}

INSTANTIATE_TEST_SUITE_P(
    Waits, HeldCorrection,
    ::testing::Values(HeldCorrectionCase{"TheLockWaitLapses", 1, false, "SQL Error: ",
                                         "\nOutro programa está usando estas linhas do banco"},
                      HeldCorrectionCase{
                          "PararCutsTheWait", 3600, true,
                          "Interrompido a pedido: a espera pelo servidor foi cortada. Nenhum "
                          "valor foi gravado.",
                          "\nOs totais da tela foram apagados"}),
    [](const auto& info) { return std::string(info.param.name); });

// Declined, nothing is written and the journal stays empty.
TEST_F(ControllerTest, aDeclinedMonthCorrectionWritesNothing) {
    const auto before = database.queryRows(kItems);
    front.monthChoices = {{form::MonthChoice::CorrectMonth, ""}};
    controller.click(Role::Mes);
    EXPECT_EQ(front.kinds(), (Texts{"month", "correct-month", "month"}));
    EXPECT_EQ(database.queryRows(kItems), before);
    EXPECT_FALSE(journalHasRuns());
}

// ---------------------------------------------------------------------------------------------
// The one catch-all.

struct ErrorCase {
    const char* name;
    Role button;
};

void PrintTo(const ErrorCase& c, std::ostream* out) {
    *out << c.name;
}

class ServerUnreachable : public ControllerTest, public ::testing::WithParamInterface<ErrorCase> {};

// Every button's error ends its step; the error box shows the message with its full stop,
// without the wait cursor, and the next click runs again. No page is opened for a month that
// could not be read.
TEST_P(ServerUnreachable, isShownInTheErrorBoxAndTheNextClickRunsAgain) {
    controller.database().connection.setSocket("");
    controller.database().connection.setPort(test::closedLoopbackPort());
    front.screen.connection.hostName = "127.0.0.1";
    for (std::size_t attempt = 1; attempt <= 2; ++attempt) {
        controller.click(GetParam().button);
        ASSERT_EQ(front.boxes.size(), attempt);
        const auto& box = front.boxes.back();
        EXPECT_EQ(box.kind, "error");
        EXPECT_EQ(box.text.rfind("SQL Error: ", 0), 0u) << box.text;
        EXPECT_EQ(box.text.back(), '.') << box.text;
        EXPECT_FALSE(box.waitCursor);
    }
    EXPECT_FALSE(front.waitCursor);
    EXPECT_FALSE(controller.database().connection.isOpen());
    EXPECT_FALSE(front.detalhesEnabled);
    EXPECT_FALSE(front.desfazerEnabled);
    EXPECT_TRUE(opener.opened.empty());
}

INSTANTIATE_TEST_SUITE_P(Buttons, ServerUnreachable,
                         ::testing::Values(ErrorCase{"Filtrar", Role::Filtrar},
                                           ErrorCase{"Corrigir", Role::Corrigir},
                                           ErrorCase{"Detalhes", Role::Detalhes},
                                           ErrorCase{"Desfazer", Role::Desfazer},
                                           ErrorCase{"Mes", Role::Mes}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    Role button;
    std::string serial;
    std::string error;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class NothingToDo : public ControllerTest, public ::testing::WithParamInterface<RefusalCase> {};

// A button with nothing to work on says why in the error box and writes nothing.
TEST_P(NothingToDo, isSaidInTheErrorBox) {
    const RefusalCase& c = GetParam();
    front.screen.serial = c.serial;
    const auto before = database.queryRows(kItems);
    controller.click(c.button);
    ASSERT_EQ(front.kinds(), Texts{"error"});
    EXPECT_EQ(front.boxes[0].text.rfind(c.error, 0), 0u) << front.boxes[0].text;
    EXPECT_EQ(front.boxes[0].text.back(), '.');
    EXPECT_EQ(database.queryRows(kItems), before);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, NothingToDo,
    ::testing::Values(RefusalCase{"DetalhesWithoutAReduction", Role::Detalhes, "XX9999",
                                  "Nenhuma redução Z"},
                      RefusalCase{"DesfazerWithoutACorrection", Role::Desfazer, kDemoSerial,
                                  "O diário não tem correção desta impressora e data a desfazer "
                                  "neste servidor. Nenhum valor foi alterado."}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnexpectedCase {
    const char* name;
    std::function<void()> raise;
    std::string shown;
};

void PrintTo(const UnexpectedCase& c, std::ostream* out) {
    *out << c.name;
}

class AnUnexpectedError : public ControllerTest,
                          public ::testing::WithParamInterface<UnexpectedCase> {};

// Whatever a step raises, of a known kind or not, ends in the error box: never out of the click.
TEST_P(AnUnexpectedError, endsInTheErrorBox) {
    front.onInputs = GetParam().raise;
    controller.click(Role::Filtrar);
    ASSERT_EQ(front.kinds(), Texts{"error"});
    EXPECT_EQ(front.boxes[0].text, GetParam().shown);
    EXPECT_FALSE(front.waitCursor);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, AnUnexpectedError,
    ::testing::Values(UnexpectedCase{"NoStdException", [] { throw 42; }, "Erro desconhecido."},
                      UnexpectedCase{"StdException", [] { throw std::runtime_error("Falhou"); },
                                     "Falhou."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace conferez
