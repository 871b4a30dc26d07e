// The month page as a browser lays it out: headless Chromium loads the page, its DOM after load
// and a screenshot are read back, and it prints the page to a PDF whose text is read back.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "reports/MonthPage.h"
#include "support/CommandOutput.h"

namespace conferez::reports {
namespace {

namespace fs = std::filesystem;

// The width the page gives a day's column on the screen, whatever the screen's width.
constexpr int kDayWidth = 28;

std::string chromium() {
    for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
        if (fs::exists(candidate))
            return candidate;
    }
    return {};
}

// Runs headless Chromium on the page with the given extra arguments; returns what it printed on
// its standard output, or, with `log`, its log on standard error, the page's console included.
std::string runChromium(const fs::path& page, const fs::path& profile, const std::string& extra,
                        bool log = false) {
    const std::string command =
        chromium() +
        " --headless --no-sandbox --disable-gpu --disable-quic --no-first-run"
        " --disable-background-networking --disable-component-update --disable-sync"
        " --hide-scrollbars --force-device-scale-factor=1 --user-data-dir=" +
        profile.string() + " " + extra + (log ? " --enable-logging=stderr --v=0" : "") +
        " file://" + page.string() + (log ? " 2>&1 >/dev/null" : " 2>/dev/null");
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
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');  // a case of a table of cases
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

// A month of 31 days, with something to see at its start, where a phone shows it, and at its end.
std::vector<PrinterMonth> monthFixture() {
    PrinterMonth first{"BE091210100011223344", {}, 1};
    first.days["2017-01-01"] = {DayStatus::Agrees, {"0", "0", "0", "0", "0"}};
    first.days["2017-01-02"] = {DayStatus::Differs, {"0,03", "0,03", "0", "0", "0"}};
    first.days["2017-01-03"] = {DayStatus::MissingReduction, {}};
    first.days["2017-01-31"] = {DayStatus::Differs, {"-1,5", "0", "0,1", "0", "-1,4"}};
    PrinterMonth second{"DR0512BR000000054321", {}, 0};
    second.days["2017-01-02"] = {DayStatus::Agrees, {"0", "0", "0", "0", "0"}};
    second.days["2017-01-30"] = {DayStatus::Agrees, {"0", "0", "0", "0", "0"}};
    return {first, second};
}

// Where the browser laid the page out, as a script added to a copy of the page (the page itself
// has none) logs it on the console: the screen's width, the document's, where the text of the
// title, subtitle and legend lies, and the boxes of the grid and its days, as [left, top, right,
// bottom]. Chromium lays the page out at its window's size when it loads it, then again at the
// screenshot's (a phone's screen is narrower than a window may be) before it takes the picture:
// the script logs the layout each time, and the last is the one of the screenshot.
constexpr const char* kMeasuringScript = R"js(<script>
(function () {
  function edges(r) { return [r.left, r.top, r.right, r.bottom]; }
  function box(e) { return edges(e.getBoundingClientRect()); }
  // Where a part's text lies, which may run out of the part's own box.
  function text(e) {
    var range = document.createRange();
    range.selectNodeContents(e);
    return edges(range.getBoundingClientRect());
  }
  function measure() {
    var out = {width: window.innerWidth, documentWidth: document.documentElement.scrollWidth,
               title: text(document.querySelector("h1")),
               subtitle: text(document.querySelector("p.subtitle")),
               legend: text(document.querySelector("ul.legend")),
               table: box(document.getElementById("month")), cells: []};
    document.querySelectorAll("#month tr[data-serial]").forEach(function (row) {
      out.cells.push(Array.prototype.map.call(row.querySelectorAll("td.day"), box));
    });
    console.log("conferez-layout " + JSON.stringify(out));
  }
  measure();
  window.addEventListener("resize", measure);
})();
</script>
)js";

struct Layout {
    QJsonObject measured;

    double number(const char* key) const { return measured[key].toDouble(); }
    QJsonArray box(const char* key) const { return measured[key].toArray(); }
    // The box of the day `day` (from 0) of the printer row `row`.
    QJsonArray cell(int row, int day) const {
        return measured["cells"].toArray()[row].toArray()[day].toArray();
    }
};

struct Screen {
    const char* name;
    int width, height;
};

void PrintTo(const Screen& screen, std::ostream* out) {
    *out << screen.name << " (" << screen.width << "x" << screen.height << ")";
}

// A 31-day month on a phone's, a laptop's and a desktop's screen.
class MonthPageOnScreen : public HtmlReportTest, public ::testing::WithParamInterface<Screen> {
  protected:
    void SetUp() override {
        HtmlReportTest::SetUp();
        std::ofstream(page) << htmlReport({2017, 1, 1}, {2017, 1, 31}, "arredondamento",
                                          monthFixture());
    }

    // Screenshots the page at the screen's size; returns its layout there.
    Layout screenshot(const fs::path& image, std::string& log) const {
        std::ifstream in(page);
        std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const fs::path measuring = fs::path(page).replace_extension(".measuring.html");
        std::ofstream(measuring) << html.insert(html.rfind("</body>"), kMeasuringScript);
        fs::remove(image);
        log = runChromium(measuring, profile,
                          "--window-size=" + std::to_string(GetParam().width) + "," +
                              std::to_string(GetParam().height) + " --screenshot=" + image.string(),
                          true);
        const std::string mark = "\"conferez-layout ";
        Layout layout;
        const std::size_t start = log.rfind(mark);
        const std::size_t end = log.find("\", source:", start);
        if (start != std::string::npos && end != std::string::npos) {
            const std::string json = log.substr(start + mark.size(), end - start - mark.size());
            layout.measured = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
        }
        return layout;
    }
};

TEST_P(MonthPageOnScreen, ReadsWithEachPartBelowTheOneBeforeAndTheDaysAtTheirWidth) {
    const Screen screen = GetParam();
    {
        std::ifstream in(page);
        const std::string html((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        // A phone's browser lays the page out at its own width, not a desktop's.
        EXPECT_NE(
            html.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"),
            std::string::npos);
    }
    std::string log;
    const Layout l = screenshot(fs::path(page).replace_extension(".png"), log);
    ASSERT_FALSE(l.measured.isEmpty()) << log;
    ASSERT_EQ(l.number("width"), screen.width) << log;

    // However the title, the subtitle and the legend wrap, none runs over the next, and each
    // keeps to the screen's width.
    const char* parts[] = {"title", "subtitle", "legend", "table"};
    for (int k = 0; k + 1 < 4; ++k) {
        EXPECT_LE(l.box(parts[k])[3].toDouble(), l.box(parts[k + 1])[1].toDouble())
            << parts[k] << " runs over " << parts[k + 1];
        EXPECT_LE(l.box(parts[k])[2].toDouble(), screen.width) << parts[k];
    }
    // A day is never squeezed: a screen narrower than the month scrolls it sideways.
    for (int row = 0; row < 2; ++row) {
        for (int day = 0; day < 31; ++day) {
            const QJsonArray cell = l.cell(row, day);
            ASSERT_EQ(cell.size(), 4) << "row " << row << ", day " << day;
            EXPECT_EQ(cell[2].toDouble() - cell[0].toDouble(), kDayWidth)
                << "row " << row << ", day " << day;
        }
    }
    const double tableRight = l.box("table")[2].toDouble();
    if (screen.width >= 1366) {
        // The whole month with its margin to the right, and nothing to scroll.
        EXPECT_LE(tableRight + 12, screen.width);
        EXPECT_LE(l.number("documentWidth"), screen.width);
    } else {
        EXPECT_GT(tableRight, screen.width);
        EXPECT_GT(l.number("documentWidth"), screen.width);
    }
}

TEST_P(MonthPageOnScreen, PaintsEachCellInItsStatusColour) {
    const Screen screen = GetParam();
    const fs::path shot = fs::path(page).replace_extension(".png");
    std::string log;
    const Layout l = screenshot(shot, log);
    ASSERT_FALSE(l.measured.isEmpty()) << log;
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(shot.string()))) << "no screenshot at " << shot;
    ASSERT_EQ(image.width(), screen.width);

    struct Cell {
        int row, day;
        QColor colour;
    };
    const QColor green(0xa5, 0xd6, 0xa7), red(0xef, 0x9a, 0x9a), amber(0xff, 0xcc, 0x80),
        grey(0xee, 0xee, 0xee);
    int seen = 0;
    for (const Cell& c :
         {Cell{0, 0, green}, Cell{0, 1, red}, Cell{0, 2, amber}, Cell{0, 3, grey}, Cell{1, 0, grey},
          Cell{1, 1, green}, Cell{1, 29, green}, Cell{0, 30, red}}) {
        // A corner of the cell, clear of its symbol, where the screen shows it.
        const QJsonArray box = l.cell(c.row, c.day);
        ASSERT_EQ(box.size(), 4) << "row " << c.row << ", day " << c.day;
        if (box[2].toDouble() > screen.width || box[3].toDouble() > screen.height)
            continue;
        ++seen;
        const int x = static_cast<int>(box[0].toDouble()) + 4;
        const int y = static_cast<int>(box[1].toDouble()) + 4;
        EXPECT_EQ(image.pixelColor(x, y).name().toStdString(), c.colour.name().toStdString())
            << "row " << c.row << ", day " << c.day << " at " << x << "," << y;
    }
    // A phone shows the first days at least, a desktop every one of them.
    EXPECT_GE(seen, screen.width >= 1366 ? 8 : 6);
}

INSTANTIATE_TEST_SUITE_P(Widths, MonthPageOnScreen,
                         ::testing::Values(Screen{"Phone390", 390, 844},
                                           Screen{"Laptop683", 683, 384},
                                           Screen{"Desktop1366", 1366, 768}),
                         [](const auto& info) { return std::string(info.param.name); });

// On paper nothing hovers: the page prints each day's differences under its printer, and the
// whole month across the sheet.
TEST_F(HtmlReportTest, PrintsEachDaysDifferencesAndTheWholeMonth) {
    ASSERT_EQ(std::system("command -v pdftotext >/dev/null"), 0)
        << "pdftotext is needed (scripts/install-deps.sh installs Debian's poppler-utils)";
    std::ofstream(page) << htmlReport({2017, 1, 1}, {2017, 1, 31}, "arredondamento",
                                      monthFixture());
    const fs::path pdf = folder / "PrintsEachDaysDifferencesAndTheWholeMonth.pdf";
    fs::remove(pdf);
    runChromium(page, profile, "--no-pdf-header-footer --print-to-pdf=" + pdf.string());
    ASSERT_TRUE(fs::exists(pdf)) << "no PDF at " << pdf;

    const std::string text = test::commandOutput("pdftotext -layout " + pdf.string() + " -");
    for (const char* expected :
         {"02/01/2017: VB 0,03; Cancelamentos 0,03; Descontos 0,00; Acréscimos 0,00; Líquido 0,00",
          "31/01/2017: VB -1,50; Cancelamentos 0,00; Descontos 0,10; Acréscimos 0,00; Líquido "
          "-1,40",
          "Sob cada impressora, as cinco diferenças de cada dia com diferença."}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
    // Only days with a difference: an agreeing day's are all zero, and the grid says so.
    EXPECT_EQ(text.find("01/01/2017:"), std::string::npos) << text;
    EXPECT_EQ(text.find("Passe o mouse"), std::string::npos) << text;

    // Every word on the sheet, the grid's last column's heading included: nothing cut off.
    const std::string boxes = test::commandOutput("pdftotext -bbox " + pdf.string() + " -");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(boxes, match,
                                  std::regex("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\"")))
        << boxes;
    const double pageWidth = std::stod(match[1]), pageHeight = std::stod(match[2]);
    EXPECT_GT(pageWidth, pageHeight) << "not landscape";
    const std::regex word(
        "<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\"[^>]*>"
        "([^<]*)</word>");
    std::vector<std::string> words;
    for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), word);
         it != std::sregex_iterator(); ++it) {
        EXPECT_LE(std::stod((*it)[2]), pageWidth) << (*it)[3];
        words.push_back((*it)[3]);
    }
    for (const char* expected : {"31", "Conferem", "Diferem", "faltando"}) {
        EXPECT_NE(std::find(words.begin(), words.end(), expected), words.end()) << expected;
    }
}

}  // namespace
}  // namespace conferez::reports
