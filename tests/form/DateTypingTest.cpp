/*
 * Checks two ways of entering a date: typed key by key over the date already shown, and pasted as
 * one text. One DateTyping object lives through all the keys of a case and keeps the field in
 * progress, while the test hands each returned date back as the one shown to the next key. Pasted
 * texts take a single call each. In both, an empty optional means that no date was taken.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "form/DateTyping.h"

namespace conferez {
namespace {

struct TypingCase {
    const char* name;
    std::u32string keys;
    CalendarDate shown;  // before the first key
    CalendarDate typed;
};

void PrintTo(const TypingCase& c, std::ostream* out) {
    *out << c.name;
}

class TypingADate : public ::testing::TestWithParam<TypingCase> {};

// Key by key, the day, the month and the year in turn, whichever separator the operator types,
// or none; the picker shows each step's date.
TEST_P(TypingADate, landsEachFieldInItsPlace) {
    form::DateTyping typing;
    CalendarDate shown = GetParam().shown;
    for (char32_t key : GetParam().keys) {
        const std::optional<CalendarDate> next = typing.type(key, shown);
        // Leaves the test on an empty answer, before the dereference below. Separators and digits
        // that change nothing must still return a date.
        ASSERT_TRUE(next) << "a key of a date was not taken";
        shown = *next;
    }
    EXPECT_EQ(shown, GetParam().typed);
}

// In LeapDay the typed 29 must outlast February 2017, which has 28 days, until the year 2016
// arrives. In ADigitThatMakesNoMonthIsLeft the 1 gives January and the 9, which would make 19,
// changes nothing. TwoDatesInARow has no separator after 2016, so the year's fourth digit must end
// the date.
INSTANTIATE_TEST_SUITE_P(
    Keys, TypingADate,
    ::testing::Values(
        TypingCase{"Slashes", U"14/02/2016", {2017, 1, 13}, {2016, 2, 14}},
        TypingCase{"Hyphens", U"14-02-2016", {2017, 1, 13}, {2016, 2, 14}},
        TypingCase{"Dots", U"14.02.2016", {2017, 1, 13}, {2016, 2, 14}},
        TypingCase{"Blanks", U"14 02 2016", {2017, 1, 13}, {2016, 2, 14}},
        TypingCase{"NoSeparators", U"14022016", {2017, 1, 13}, {2016, 2, 14}},
        TypingCase{"OneDigitFields", U"1/2/2016", {2017, 1, 13}, {2016, 2, 1}},
        TypingCase{"DayAloneKeepsTheRest", U"7", {2017, 1, 13}, {2017, 1, 7}},
        TypingCase{"TheMonthsLastDayUntilTheMonthComes", U"31/04", {2017, 1, 13}, {2017, 4, 30}},
        TypingCase{"LeapDay", U"29022016", {2017, 3, 13}, {2016, 2, 29}},
        TypingCase{"ADigitThatMakesNoMonthIsLeft", U"14/19/2016", {2017, 1, 13}, {2016, 1, 14}},
        TypingCase{"TwoDatesInARow", U"14/02/201603/04/2015", {2017, 1, 13}, {2015, 4, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

// A key that types no date is the picker's own, and the next date begins anew.
TEST(TypingADate, aKeyOfNoDateIsThePickersAndStartsAnew) {
    form::DateTyping typing;
    ASSERT_TRUE(typing.type(U'1', {2017, 1, 13}));
    EXPECT_EQ(typing.field(), form::DateTyping::Day);
    EXPECT_FALSE(typing.type(U'x', {2017, 1, 1}));
    // Day 2 and not 12: the 1 typed before the x is forgotten.
    EXPECT_EQ(typing.type(U'2', {2017, 1, 1}), (CalendarDate{2017, 1, 2}));
}

struct PastedCase {
    const char* text;
    std::optional<CalendarDate> date;
};

class PastingADate : public ::testing::TestWithParam<PastedCase> {};

TEST_P(PastingADate, takesADateWrittenWholeAndNothingElse) {
    EXPECT_EQ(form::typedDate(GetParam().text), GetParam().date) << GetParam().text;
}

// The day comes before the month, so 1/2/2017 is 1 February. Blanks around the text are accepted;
// a day the month lacks, a two-digit year or only one of the two separators is not.
INSTANTIATE_TEST_SUITE_P(Texts, PastingADate,
                         ::testing::Values(PastedCase{"14/01/2017", CalendarDate{2017, 1, 14}},
                                           PastedCase{" 14-01-2017\n", CalendarDate{2017, 1, 14}},
                                           PastedCase{"14.01.2017", CalendarDate{2017, 1, 14}},
                                           PastedCase{"14012017", CalendarDate{2017, 1, 14}},
                                           PastedCase{"1/2/2017", CalendarDate{2017, 2, 1}},
                                           PastedCase{"30/02/2017", std::nullopt},
                                           PastedCase{"14/01/17", std::nullopt},
                                           PastedCase{"2017-01-14x", std::nullopt},
                                           PastedCase{"14/012017", std::nullopt},
                                           PastedCase{"", std::nullopt}));

}  // namespace
}  // namespace conferez
