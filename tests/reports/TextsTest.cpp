#include <gtest/gtest.h>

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

}  // namespace
}  // namespace conferez::reports
