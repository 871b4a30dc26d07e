#include <gtest/gtest.h>

#include <ostream>

#include "reports/MonthPage.h"
#include "reports/Texts.h"

namespace conferez::reports {
namespace {

// A counter gap between two reductions, as the batched report hands it over.
struct GapCase {
    const char* name;
    CalendarDate after;       // the reduction before the gap
    CalendarDate before;      // the reduction after it
    const char* firstMarked;  // the first and last day marked missing, or empty for none
    const char* lastMarked;
    std::size_t marked;
};

void PrintTo(const GapCase& c, std::ostream* out) {
    *out << c.name;
}

class MonthPageGaps : public testing::TestWithParam<GapCase> {};

// The page shows January 2017: a gap marks only the days of the page that lie between its
// neighbours, however far apart the neighbours are.
TEST_P(MonthPageGaps, MarksOnlyThePagesDaysBetweenTheNeighbours) {
    const GapCase& c = GetParam();
    const CalendarDate from{2017, 1, 1};
    const CalendarDate to{2017, 1, 31};
    std::vector<ReportLine> lines;
    lines.push_back({"BE0001", c.after, {}, true, std::nullopt});
    lines.push_back(
        {"BE0001", c.before, {}, false, MissingReductions{"BE0001", 5, 6, c.after, c.before}});
    lines.push_back({"BE0001", c.before, {}, true, std::nullopt});

    const std::vector<PrinterMonth> printers = printerMonths(lines, from, to);
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0].missingReductions, 2);
    std::vector<std::string> missing;
    for (const auto& [day, cell] : printers[0].days) {
        if (cell.status == DayStatus::MissingReduction)
            missing.push_back(day);
    }
    ASSERT_EQ(missing.size(), c.marked);
    if (c.marked != 0) {
        EXPECT_EQ(missing.front(), c.firstMarked);
        EXPECT_EQ(missing.back(), c.lastMarked);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MonthPageGaps,
    testing::Values(
        GapCase{"InsideThePage", {2017, 1, 10}, {2017, 1, 14}, "2017-01-11", "2017-01-13", 3},
        GapCase{
            "AfterAReductionDatedYearOne", {1, 1, 1}, {2017, 1, 5}, "2017-01-01", "2017-01-04", 4},
        GapCase{"BeyondThePage", {2017, 1, 29}, {9999, 12, 31}, "2017-01-30", "2017-01-31", 2},
        GapCase{"AroundThePage", {1, 1, 1}, {9999, 12, 31}, "2017-01-01", "2017-01-31", 31},
        GapCase{"BeforeThePage", {2016, 11, 1}, {2016, 12, 20}, "", "", 0}),
    [](const testing::TestParamInfo<GapCase>& info) { return std::string(info.param.name); });

// A gap stands before the reduction after it, dated by it; a gap with no reduction after it
// comes after the printer's reductions and has no day of its own.
TEST(ReportLines, AGapIsDatedOnlyByTheReductionAfterIt) {
    ReportLines lines(IatMode::Rounding);
    for (const CalendarDate day : {CalendarDate{2017, 1, 10}, CalendarDate{2017, 1, 14}})
        lines.addReduction({.serial = "BE0001", .date = day, .reductionFound = true});
    lines.addGap({"BE0001", 5, 6, CalendarDate{2017, 1, 10}, CalendarDate{2017, 1, 14}});
    lines.addGap({"BE0001", 9, 9, CalendarDate{2017, 1, 14}, std::nullopt});

    const std::vector<ReportLine>& l = lines.lines();
    ASSERT_EQ(l.size(), 4u);
    EXPECT_FALSE(l[0].missing);
    ASSERT_TRUE(l[1].missing);
    EXPECT_EQ(l[1].missing->firstCrz, 5);
    EXPECT_EQ(l[1].date, (CalendarDate{2017, 1, 14}));
    EXPECT_FALSE(l[2].missing);
    ASSERT_TRUE(l[3].missing);
    EXPECT_EQ(l[3].missing->firstCrz, 9);
    EXPECT_EQ(l[3].date, std::nullopt);
}

}  // namespace
}  // namespace conferez::reports
