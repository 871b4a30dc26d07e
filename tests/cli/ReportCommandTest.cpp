// report: a line per reduction, the gaps, the month page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "CliFixture.h"

namespace conferez::testing {
namespace {

TEST_F(CliTest, ReportListsEveryPrinterAndDayInTheRange) {
    const CliResult r = cli({"report", "--from", "2017-01-12", "--to", "2017-01-13", "--format",
                             "csv", "--csv-separator", ","});
    EXPECT_EQ(r.out,
              "serial,date,vendaBruta,cancelamentos,descontos,acrescimos,VendaLiquida,status,note\n"
              "BE0001,2017-01-12,0,0,0,0,0,OK,\n"
              "BE0001,2017-01-13,\"0,01\",0,0,0,\"0,01\",DIFF,\n"
              "DR0002,2017-01-12,\"-0,5\",0,0,0,\"-0,5\",DIFF,\n"
              "DR0002,2017-01-13,0,0,0,0,0,OK,\n");
    EXPECT_EQ(r.err, "") << "no progress line when standard error is not a terminal";
    EXPECT_EQ(r.status, 1);
}

struct ReportCase {
    const char* name;
    Args args;
    int status;
    std::string text;
};

void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << c.name;
}

class ReportTest : public CliTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ReportTest, PrintsOneAlignedLinePerReduction) {
    const ReportCase& c = GetParam();
    const CliResult r = cli(Args{"report"} + c.args);
    EXPECT_EQ(r.out, c.text);
    EXPECT_EQ(r.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, ReportTest,
    ::testing::Values(
        ReportCase{"AllPrinters",
                   {"--from", "2017-01-12", "--to", "2017-01-31"},
                   1,
                   "Reduções Z de 12/01/2017 a 31/01/2017, IAT arredondamento\n"
                   "Número de série  Data           VB  Cancelamentos  Descontos  Acréscimos  "
                   "Líquido  Situação\n"
                   "BE0001           12/01/2017   0,00           0,00       0,00        0,00     "
                   "0,00  confere\n"
                   "BE0001           13/01/2017   0,01           0,00       0,00        0,00     "
                   "0,01  diferença\n"
                   "DR0002           12/01/2017  -0,50           0,00       0,00        0,00    "
                   "-0,50  diferença\n"
                   "DR0002           13/01/2017   0,00           0,00       0,00        0,00     "
                   "0,00  confere\n"
                   "ND0004           25/01/2017  10,00           0,00       0,00        0,00    "
                   "10,00  diferença\n"
                   "XX0003           20/01/2017   0,00           0,00       0,00        0,00     "
                   "0,00  confere\n"
                   "6 reduções, 3 com diferença (ECF menos itens)\n"},
        ReportCase{"OnePrinterEveryDayAgrees",
                   {"--serial", "DR0002", "--from", "2017-01-13", "--to", "2017-01-13"},
                   0,
                   "Reduções Z de 13/01/2017 a 13/01/2017, impressora DR0002, IAT arredondamento\n"
                   "Número de série  Data          VB  Cancelamentos  Descontos  Acréscimos  "
                   "Líquido  Situação\n"
                   "DR0002           13/01/2017  0,00           0,00       0,00        0,00     "
                   "0,00  confere\n"
                   "1 redução, 0 com diferença (ECF menos itens)\n"},
        ReportCase{"Truncation",
                   {"--serial", "XX0003", "--from", "2017-01-20", "--to", "2017-01-20", "--iat",
                    "truncamento"},
                   1,
                   "Reduções Z de 20/01/2017 a 20/01/2017, impressora XX0003, IAT truncamento\n"
                   "Número de série  Data          VB  Cancelamentos  Descontos  Acréscimos  "
                   "Líquido  Situação\n"
                   "XX0003           20/01/2017  0,01           0,00       0,00        0,00     "
                   "0,01  diferença\n"
                   "1 redução, 1 com diferença (ECF menos itens)\n"},
        ReportCase{
            "NoReductionInTheRange",
            {"--from", "2018-01-01", "--to", "2018-12-31"},
            0,
            "Reduções Z de 01/01/2018 a 31/12/2018, IAT arredondamento\n"
            "Número de série  Data  VB  Cancelamentos  Descontos  Acréscimos  Líquido  Situação\n"
            "0 reduções, 0 com diferença (ECF menos itens)\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, ReportJsonHasOneObjectPerReduction) {
    const CliResult r = cli({"report", "--serial", "BE0001", "--from", "2017-01-12", "--to",
                             "2017-01-13", "--format", "json"});
    const Json out = Json::parse(r.out);
    EXPECT_EQ(out["reductions"], Json::parse(R"([
        {"serial": "BE0001", "date": "2017-01-12", "differences": {"vendaBruta": "0",
         "cancelamentos": "0", "descontos": "0", "acrescimos": "0", "VendaLiquida": "0"},
         "status": "OK"},
        {"serial": "BE0001", "date": "2017-01-13", "differences": {"vendaBruta": "0,01",
         "cancelamentos": "0", "descontos": "0", "acrescimos": "0", "VendaLiquida": "0,01"},
         "status": "DIFF"}])"))
        << r.out;
    EXPECT_EQ(out["status"], "DIFF");
    EXPECT_EQ(r.status, 1);
}

// GP0006 lacks CRZ 2 (before the range), 5 and 6 (inside it) and 8 (after it): each gap next to
// the range's reductions is a line of its own, and the report does not agree.
TEST_F(CliTest, ReportListsTheGapsOfEachPrintersCrzSequence) {
    const Args range{"report", "--serial", "GP0006", "--from", "2017-04-03", "--to", "2017-04-07"};
    const CliResult json = cli(range + Args{"--format", "json"});
    EXPECT_EQ(json.status, 1) << json.err;
    const Json out = Json::parse(json.out);
    EXPECT_EQ(out["reductions"].size(), 3u);
    EXPECT_EQ(out["missingReductions"], Json::parse(R"([
        {"serial": "GP0006", "firstCrz": 2, "lastCrz": 2, "after": "2017-04-01",
         "before": "2017-04-03", "status": "MISSING"},
        {"serial": "GP0006", "firstCrz": 5, "lastCrz": 6, "after": "2017-04-04",
         "before": "2017-04-07", "status": "MISSING"},
        {"serial": "GP0006", "firstCrz": 8, "lastCrz": 8, "after": "2017-04-07",
         "before": "2017-04-10", "status": "MISSING"}])"));
    EXPECT_EQ(out["status"], "DIFF");

    const CliResult csv = cli(range + Args{"--format", "csv", "--csv-separator", ","});
    EXPECT_EQ(csv.status, 1);
    EXPECT_EQ(csv.out,
              "serial,date,vendaBruta,cancelamentos,descontos,acrescimos,VendaLiquida,status,note\n"
              "GP0006,,,,,,,MISSING,CRZ 2 faltando entre 01/04/2017 e 03/04/2017\n"
              "GP0006,2017-04-03,0,0,0,0,0,OK,\n"
              "GP0006,2017-04-04,0,0,0,0,0,OK,\n"
              "GP0006,,,,,,,MISSING,CRZ 5 a 6 faltando entre 04/04/2017 e 07/04/2017\n"
              "GP0006,2017-04-07,0,0,0,0,0,OK,\n"
              "GP0006,,,,,,,MISSING,CRZ 8 faltando entre 07/04/2017 e 10/04/2017\n");

    // One day: CRZ 4 follows 3 and comes before 7, so only the gap after it is next to it.
    const CliResult day = cli({"report", "--serial", "GP0006", "--from", "2017-04-04", "--to",
                               "2017-04-04", "--format", "json"});
    EXPECT_EQ(Json::parse(day.out)["missingReductions"].size(), 1u);
}

TEST_F(CliTest, ReportWritesTheMonthPageIntoAFile) {
    const std::string page =
        ::testing::TempDir() + "conferez-month-" + std::to_string(::getpid()) + ".html";
    const CliResult r = cli({"report", "--from", "2017-04-01", "--to", "2017-04-10", "--serial",
                             "GP0006", "--format", "html", "--output", programPath(page)});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    std::ifstream in(page);
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(page.c_str());
    EXPECT_NE(html.find("data-date=\"2017-04-03\" data-status=\"agrees\""), std::string::npos);
    EXPECT_NE(html.find("data-date=\"2017-04-02\" data-status=\"missing-reduction\""),
              std::string::npos);
    EXPECT_NE(html.find("data-date=\"2017-04-05\" data-status=\"missing-reduction\""),
              std::string::npos);
    EXPECT_NE(html.find("data-date=\"2017-04-08\" data-status=\"missing-reduction\""),
              std::string::npos);
    EXPECT_NE(html.find("<td class=\"count\">4</td>"), std::string::npos)
        << "four reductions missing: 2, 5, 6 and 8";
    for (const char* other : {"verify", "correct", "explain"}) {
        const CliResult refused =
            cli({other, "GP0006", "--date", "2017-04-03", "--format", "html"});
        EXPECT_EQ(refused.status, 2);
    }
}

TEST_F(CliTest, ReportShowsProgressOnATerminal) {
    const test::ServerAddress& a = test::serverAddress();
    const CliResult r = runCliOnTerminal(
        Args{"report", "--from", "2017-01-12", "--to", "2017-01-13"} + connection(database.name()),
        {{"CONFEREZ_PASSWORD", a.password}}, "\n", "");
    EXPECT_NE(r.out.find("[1/4] BE0001 2017-01-12"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[4/4] DR0002 2017-01-13"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace conferez::testing
