// The month page as a browser lays it out: headless Chromium loads the page, its DOM after load
// and a screenshot are read back.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "reports/MonthPage.h"
#include "support/CommandOutput.h"

namespace conferez::reports {
namespace {

namespace fs = std::filesystem;

// Geometry the page fixes: the table's corner, the serial column, a day column, the rows.
constexpr int kTableLeft = 12, kTableTop = 100, kSerialWidth = 200, kDayWidth = 30;
constexpr int kHeadHeight = 22, kRowHeight = 26;

std::string chromium() {
    for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
        if (fs::exists(candidate))
            return candidate;
    }
    return {};
}

// Runs headless Chromium on the page with the given extra arguments; returns what it printed.
std::string runChromium(const fs::path& page, const fs::path& profile, const std::string& extra) {
    const std::string command =
        chromium() +
        " --headless --no-sandbox --disable-gpu --disable-quic --no-first-run"
        " --disable-background-networking --disable-component-update --disable-sync"
        " --hide-scrollbars --force-device-scale-factor=1 --user-data-dir=" +
        profile.string() + " " + extra + " file://" + page.string() + " 2>/dev/null";
    return test::commandOutput(command);
}

std::vector<PrinterMonth> fixture() {
    PrinterMonth first{"BE091210100011223344", {}, 1};
    first.days["2017-01-11"] = {DayStatus::Agrees, {"0", "0", "0", "0", "0"}};
    first.days["2017-01-13"] = {DayStatus::Differs, {"0,03", "0,03", "0", "0", "0"}};
    first.days["2017-01-14"] = {DayStatus::MissingReduction, {}};
    PrinterMonth second{"DR0512BR<&>\"54321", {}, 0};
    second.days["2017-01-12"] = {DayStatus::Agrees, {"0", "0", "0", "0", "0"}};
    return {first, second};
}

class HtmlReportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(chromium().empty())
            << "headless Chromium is needed (scripts/install-deps.sh installs Debian's chromium)";
        folder = fs::path(CONFEREZ_BUILD_DIR) / "html-report";
        fs::create_directories(folder);
        // A page of each test's own: CTest runs the tests of this file side by side, and a page
        // rewritten by one while the browser reads it for another loses cells.
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        page = folder / (name + ".html");
        std::ofstream(page) << htmlReport({2017, 1, 11}, {2017, 1, 15}, "arredondamento",
                                          fixture());
        profile = fs::temp_directory_path() / ("conferez-chromium-" + std::to_string(::getpid()));
    }
    void TearDown() override { fs::remove_all(profile); }

    fs::path folder, page, profile;
};

TEST_F(HtmlReportTest, TheBrowserReadsEveryCellWithItsStatusAndDifferences) {
    const std::string dom = runChromium(page, profile, "--dump-dom");
    ASSERT_NE(dom.find("<table id=\"month\">"), std::string::npos) << dom;
    // Two printers by five days.
    std::size_t cells = 0;
    for (std::size_t at = dom.find("data-status="); at != std::string::npos;
         at = dom.find("data-status=", at + 1))
        ++cells;
    EXPECT_EQ(cells, 10u);
    EXPECT_NE(dom.find("data-date=\"2017-01-13\" data-status=\"differs\" title=\"13/01/2017: "
                       "diferença\nVB: 0,03\nCancelamentos: 0,03\nDescontos: 0,00\n"
                       "Acréscimos: 0,00\nLíquido: 0,00\""),
              std::string::npos)
        << dom;
    EXPECT_NE(
        dom.find("data-status=\"missing-reduction\" title=\"14/01/2017: redução Z faltando\""),
        std::string::npos);
    // A serial number is text, never markup.
    EXPECT_NE(dom.find("DR0512BR&lt;&amp;&gt;\"54321</td>"), std::string::npos) << dom;
    EXPECT_NE(dom.find("Conferência das reduções Z de 11/01/2017 a 15/01/2017"), std::string::npos);
    // Self-contained: nothing for the browser to fetch.
    EXPECT_EQ(dom.find("src="), std::string::npos);
    EXPECT_EQ(dom.find("href="), std::string::npos);
}

TEST_F(HtmlReportTest, EachCellIsPaintedInItsStatusColour) {
    const fs::path screenshot = folder / "EachCellIsPaintedInItsStatusColour.png";
    fs::remove(screenshot);
    runChromium(page, profile, "--window-size=900,260 --screenshot=" + screenshot.string());
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(screenshot.string())))
        << "no screenshot at " << screenshot;

    struct Cell {
        int row, day;
        QColor colour;
    };
    const QColor green(0xa5, 0xd6, 0xa7), red(0xef, 0x9a, 0x9a), amber(0xff, 0xcc, 0x80),
        grey(0xee, 0xee, 0xee);
    for (const Cell& c : {Cell{0, 0, green}, Cell{0, 1, grey}, Cell{0, 2, red}, Cell{0, 3, amber},
                          Cell{0, 4, grey}, Cell{1, 1, green}, Cell{1, 2, grey}}) {
        // A corner of the cell, clear of its symbol.
        const int x = kTableLeft + kSerialWidth + c.day * kDayWidth + 4;
        const int y = kTableTop + kHeadHeight + c.row * kRowHeight + 4;
        EXPECT_EQ(image.pixelColor(x, y).name().toStdString(), c.colour.name().toStdString())
            << "row " << c.row << ", day " << c.day << " at " << x << "," << y;
    }
}

// A chain's page: each store a row of its own above its printers, a failed store a row that says
// why. Names, serial numbers and the server's text are text, never markup: were one of them
// written unescaped, the browser would make elements or attributes of it.
TEST_F(HtmlReportTest, GroupsPrintersByStoreAndShowsAFailedStoreAsText) {
    const CalendarDate from{2017, 1, 11}, to{2017, 1, 15};
    PrinterMonth printer{"SN<i>2</i>&\"9'", {}, 0};
    printer.days["2017-01-12"] = {DayStatus::Agrees, {"0", "0", "0", "0", "0"}};
    const std::string why =
        "SQL Error: Access denied for user 'x'@'<b>h</b>' & \"y\"\nO servidor recusou o usuário";
    std::ofstream(page) << htmlPageStart(from, to, "arredondamento") +
                               htmlStoreRows(from, to, "Loja <b>1</b> & \"Centro\"", {printer},
                                             std::nullopt) +
                               htmlStoreRows(from, to, "loja-2\" onclick=\"x", {}, why) +
                               htmlPageEnd();
    const std::string dom = runChromium(page, profile, "--dump-dom");
    ASSERT_NE(dom.find("<table id=\"month\">"), std::string::npos) << dom;
    EXPECT_EQ(dom.find("<b>"), std::string::npos) << dom;
    EXPECT_EQ(dom.find("<i>"), std::string::npos) << dom;
    EXPECT_EQ(dom.find("onclick=\"x\""), std::string::npos) << dom;
    for (const char* expected : {
             "<tr class=\"store\" data-store=\"Loja &lt;b&gt;1&lt;/b&gt; &amp; "
             "&quot;Centro&quot;\" "
             "data-status=\"read\"><th class=\"store\" colspan=\"9\">Loja Loja "
             "&lt;b&gt;1&lt;/b&gt; "
             "&amp; \"Centro\"</th></tr>",
             "<td class=\"serial\">SN&lt;i&gt;2&lt;/i&gt;&amp;\"9'</td>",
             "data-store=\"loja-2&quot; onclick=&quot;x\" data-status=\"failed\"",
             "<td class=\"failure\" colspan=\"9\">SQL Error: Access denied for user "
             "'x'@'&lt;b&gt;h&lt;/b&gt;' &amp; \"y\"\nO servidor recusou o usuário</td>",
         }) {
        EXPECT_NE(dom.find(expected), std::string::npos) << expected << "\n" << dom;
    }
    // The store's printer keeps its five days under its store's row.
    std::size_t cells = 0;
    for (std::size_t at = dom.find("data-status=\"agrees\""); at != std::string::npos;
         at = dom.find("data-status=\"agrees\"", at + 1))
        ++cells;
    EXPECT_EQ(cells, 1u);
}

}  // namespace
}  // namespace conferez::reports
