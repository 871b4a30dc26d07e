// A day's ISO text, written and read back; what is no day of the calendar is no date.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "passes/CalendarDate.h"

namespace conferez {
namespace {

struct DateCase {
    const char* text;
    std::optional<CalendarDate> date;  // none: the text names no day
};

// GoogleTest finds this by argument-dependent lookup when it prints a case; the quotes make a
// trailing blank visible.
void PrintTo(const DateCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class IsoTextTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(IsoTextTest, ReadsOnlyADayOfTheCalendarAndWritesItBack) {
    const DateCase& c = GetParam();
    const std::optional<CalendarDate> read = CalendarDate::fromIsoText(c.text);
    // Two empty optionals compare equal, so this one check covers both the dates and the refused
    // texts.
    EXPECT_EQ(read, c.date);
    if (read) {
        // Writing back must restore the leading zeros: {1, 1, 1} gives "0001-01-01".
        EXPECT_EQ(read->isoText(), c.text);
    }
}

// 2000 is a leap year, being divisible by 400, while 1900 is not. "+017-01-13" and "2017-0a-13"
// have the right length and dashes, so they pass only if every other character is checked to be a
// digit.
INSTANTIATE_TEST_SUITE_P(
    Days, IsoTextTest,
    ::testing::Values(DateCase{"2017-01-13", CalendarDate{2017, 1, 13}},
                      DateCase{"0001-01-01", CalendarDate{1, 1, 1}},
                      DateCase{"9999-12-31", CalendarDate{9999, 12, 31}},
                      DateCase{"2016-02-29", CalendarDate{2016, 2, 29}},
                      DateCase{"2000-02-29", CalendarDate{2000, 2, 29}},
                      DateCase{"1900-02-29", std::nullopt}, DateCase{"2017-02-29", std::nullopt},
                      DateCase{"2017-04-31", std::nullopt}, DateCase{"2017-13-01", std::nullopt},
                      DateCase{"2017-00-10", std::nullopt}, DateCase{"2017-01-00", std::nullopt},
                      DateCase{"0000-01-01", std::nullopt}, DateCase{"2017-1-13", std::nullopt},
                      DateCase{"2017-01-13 ", std::nullopt}, DateCase{"2017/01/13", std::nullopt},
                      DateCase{"13/01/2017", std::nullopt}, DateCase{"+017-01-13", std::nullopt},
                      DateCase{"2017-0a-13", std::nullopt}, DateCase{"", std::nullopt}));

}  // namespace
}  // namespace conferez
