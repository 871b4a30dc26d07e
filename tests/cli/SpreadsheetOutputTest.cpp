// What a spreadsheet makes of the outputs: texts from the shop's database that would start a
// formula, numbers that must read as numbers.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "CliFixture.h"

namespace conferez::testing {
namespace {

struct LeadingCase {
    const char* name;
    std::string serial;  // as the shop's database holds it
    std::string field;   // as the CSV writes it
};

void PrintTo(const LeadingCase& c, std::ostream* os) {
    *os << c.name;
}

class CsvInjectionTest : public CliTest, public ::testing::WithParamInterface<LeadingCase> {};

// A printer of the shop's database whose serial number begins a formula: its reduction's line in
// the report names it as text, and its amounts stay numbers.
TEST_P(CsvInjectionTest, ATextThatStartsAFormulaIsWrittenAsText) {
    const LeadingCase& c = GetParam();
    database.run(std::string("INSERT INTO reducoes (idReducao, idEcf, numFabricacao, dtMovimento, "
                             "CRZ, COO, gt, gtInicial) VALUES (900, 9, '") +
                 c.serial + "', '2018-05-01', 1, 1, 0, 0)");
    const CliResult r =
        cli({"report", "--from", "2018-05-01", "--to", "2018-05-01", "--format", "csv"});
    // The first line after the heading; the fixture's printers, silent since, follow it.
    const std::string line = firstLine(r.out.substr(r.out.find('\n') + 1));
    EXPECT_EQ(line, c.field + ";2018-05-01;0;0;0;0;0;OK;;arredondamento;default;") << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    LeadingCharacters, CsvInjectionTest,
    ::testing::Values(
        LeadingCase{"Equals", "=2+3", "\"'=2+3\""}, LeadingCase{"Plus", "+2+3", "\"'+2+3\""},
        LeadingCase{"Minus", "-2+3", "\"'-2+3\""}, LeadingCase{"At", "@SUM(1)", "\"'@SUM(1)\""},
        LeadingCase{"Tab", "\t=2+3", "\"'\t=2+3\""},
        LeadingCase{"CarriageReturn", "\r=2+3", "\"'\r=2+3\""},
        LeadingCase{"QuoteInside", "=\"x\"", "\"'=\"\"x\"\"\""},
        // A number, as the amounts beside it: nothing a spreadsheet would compute.
        LeadingCase{"NegativeNumber", "-5", "-5"}, LeadingCase{"FormulaLater", "BE=2+3", "BE=2+3"}),
    [](const auto& info) { return std::string(info.param.name); });

// A negative amount is a number, not a formula: written as it is.
TEST_F(CliTest, ANegativeAmountStaysANumberInCsv) {
    const CliResult r =
        cli({"report", "--from", "2017-01-12", "--to", "2017-01-12", "--format", "csv"});
    EXPECT_NE(r.out.find("\nDR0002;2017-01-12;-0,5;0;0;0;-0,5;DIFF;;arredondamento;default;\n"),
              std::string::npos)
        << r.out;
}

}  // namespace
}  // namespace conferez::testing
