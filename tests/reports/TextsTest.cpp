// What a person reads of a moment, an item and a column, in the dialogs that list journal runs and
// the values a correction or an undo writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>

#include "reports/Texts.h"

namespace conferez::reports {
namespace {

struct NumberCase {
    const char* name;
    std::string database;  // as the server sends the column
    std::string text;      // as programs read it
};

void PrintTo(const NumberCase& c, std::ostream* out) {
    *out << c.name;
}

class NumberTextTest : public testing::TestWithParam<NumberCase> {};

// A DECIMAL's text keeps its scale's zeros ("5.000"), which a pt-BR spreadsheet reads as five
// thousand: the text programs read has a comma and none of them, and every decimal there is.
TEST_P(NumberTextTest, IsTheDecimalCommaFormWithEveryDecimal) {
    EXPECT_EQ(numberText(GetParam().database), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, NumberTextTest,
    testing::Values(NumberCase{"WholeQuantity", "5.000", "5"},
                    NumberCase{"UnitPrice", "0.5350", "0,535"}, NumberCase{"Zero", "0.00", "0"},
                    NumberCase{"NegativeZero", "-0.000", "0"},
                    NumberCase{"Negative", "-0.50", "-0,5"},
                    NumberCase{"Thousands", "1234.50", "1234,5"},
                    NumberCase{"MoreThanFourDecimals", "10.123456", "10,123456"},
                    NumberCase{"NoPoint", "12", "12"}, NumberCase{"LeadingZeros", "007.10", "7,1"},
                    NumberCase{"DoubleInExponentForm", "1e-05", "0,00001"},
                    NumberCase{"LargeDouble", "2.5e+20", "250000000000000000000"},
                    NumberCase{"Null", "", ""}, NumberCase{"NotANumber", "abc", "abc"}),
    [](const auto& info) { return std::string(info.param.name); });

struct MomentCase {
    const char* name;
    const char* zone;  // a POSIX TZ, no time zone database needed
    const char* utc;
    const char* shown;
};

void PrintTo(const MomentCase& c, std::ostream* out) {
    *out << c.name;
}

class AJournalsMoment : public ::testing::TestWithParam<MomentCase> {
  protected:
    void SetUp() override {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        ::setenv("TZ", GetParam().zone, 1);
        ::tzset();
    }
    void TearDown() override {
        old_ ? ::setenv("TZ", old_->c_str(), 1) : ::unsetenv("TZ");
        ::tzset();
    }

  private:
    std::optional<std::string> old_;
};

// The journal keeps UTC; a person reads the system's local time, the day changing with it.
TEST_P(AJournalsMoment, isShownInTheSystemsLocalTime) {
    EXPECT_EQ(localTimeText(GetParam().utc), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, AJournalsMoment,
    ::testing::Values(
        MomentCase{"ThreeHoursBehind", "BRT3", "2017-01-13T10:11:12Z", "13/01/2017 07:11:12"},
        MomentCase{"TheDayBefore", "BRT3", "2017-01-13T01:02:03Z", "12/01/2017 22:02:03"},
        MomentCase{"Utc", "UTC0", "2017-01-13T10:11:12Z", "13/01/2017 10:11:12"},
        MomentCase{"NotAMoment", "BRT3", "ontem", "ontem"}),
    [](const auto& info) { return std::string(info.param.name); });

// An item as the operator finds it on its coupon, and a column in the operator's words with the
// database's name as its hint.
TEST(ItemTexts, nameTheRowByItsCouponAndTheColumnInWords) {
    EXPECT_EQ(itemText("13", 1502), "Item 13 (COO 1502)");
    EXPECT_EQ(itemText("13", std::nullopt), "Item 13");
    struct Expected {
        const char *column, *title, *hint;
    };
    for (const Expected& e : {Expected{"valUn", "Valor unitário", "itens.valUn"},
                              Expected{"valDesconto", "Desconto", "itens.valDesconto"},
                              Expected{"valAcrecimo", "Acréscimo", "itens.valAcrecimo"},
                              Expected{"subTotal", "subTotal", "itens.subTotal"}}) {
        const ColumnWords words = itemColumnWords(e.column);
        EXPECT_EQ(words.title, e.title) << e.column;
        EXPECT_EQ(words.hint, e.hint) << e.column;
    }
}

}  // namespace
}  // namespace conferez::reports
