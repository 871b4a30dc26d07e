// verify: the five pairs, their colours and the exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "CliFixture.h"

namespace conferez::testing {
namespace {

// One run of verify: the arguments after the command name, and what must come out. The test builds
// the whole expected output from these fields, so a new case needs nothing but a new entry in the
// list below.
struct VerifyCase {
    const char* name;
    Args args;
    // 0 when the five pairs agree under the mode in use, 1 when one differs, 3 when the day has no
    // reduction. The test also reads 3 as leave to write on standard error.
    int status;
    // The test itself puts the iat line between the header and this text. Each line must end in a
    // newline, and an amount with a decimal comma stands in quotes, because the run uses the comma
    // as separator.
    std::string csv;  // after the header line
    // The other IAT mode's lines after them; none given: the same pairs under the other mode.
    std::optional<std::string> other;
};

// The pair lines of a CSV, as the other IAT mode's lines.
std::string otherModeLines(const std::string& csv, const std::string& mode) {
    std::string out;
    std::size_t start = 0;
    while (start < csv.size()) {
        // The + 1 takes the newline into the line. It relies on a newline being there: at npos the
        // sum wraps to 0 and the loop would start again from the beginning.
        const std::size_t end = csv.find('\n', start) + 1;
        const std::string line = csv.substr(start, end - start);
        // Message and note lines are left out, since they are not repeated for the other mode.
        // Cutting at 4 keeps the comma after "pair": with the mode truncamento,
        // "pair,descontos,0,0,0,green," becomes "pair-truncamento,descontos,0,0,0,green,".
        if (line.starts_with("pair,"))
            out += "pair-" + mode + line.substr(4);
        start = end;
    }
    return out;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// VerifyCase. Without it a failure would show the bytes of the struct in place of the case's name.
void PrintTo(const VerifyCase& c, std::ostream* os) {
    *os << c.name;
}

// CliTest carries no parameter, so the interface is added here. That leaves CliTest itself free
// for the plain TEST_F tests further down.
class VerifyTest : public CliTest, public ::testing::WithParamInterface<VerifyCase> {};

// Compares the complete output, not extracts, so an added, lost or moved line fails as surely as a
// wrong amount.
TEST_P(VerifyTest, ShowsThePairsAndColoursAndExitsByWhetherTheyAgree) {
    const VerifyCase& c = GetParam();
    const CliResult r =
        cli(Args{"verify"} + c.args + Args{"--format", "csv", "--csv-separator", ","});
    // Without a reduction standard error says so (NoReduction below).
    if (c.status != 3) {
        // A difference between printer and sales (status 1) is a result and not an error, so
        // standard error must stay empty for it too.
        EXPECT_EQ(r.err, "");
    }
    // Looks for the value alone, not for its option. Without it the mode is arredondamento,
    // whether that was given or is the default.
    const bool truncation = std::find(c.args.begin(), c.args.end(), "truncamento") != c.args.end();
    // An empty text and no value mean different things here: no value derives the lines from csv,
    // while the empty text of the case without a reduction demands that no line of the other mode
    // follows.
    const std::string other =
        c.other.value_or(otherModeLines(c.csv, truncation ? "arredondamento" : "truncamento"));
    // The mode first, and why: --iat when given, else the default (the printers keep none).
    const bool given = std::find(c.args.begin(), c.args.end(), "--iat") != c.args.end();
    // The line fills the seven columns of the header: the mode stands under name, four columns
    // stay empty, and the source stands under message, as in "iat,arredondamento,,,,,default".
    const std::string iat = std::string("iat,") + (truncation ? "truncamento" : "arredondamento") +
                            ",,,,," + (given ? "given" : "default") + "\n";
    EXPECT_EQ(r.out, "kind,name,ecf,sales,difference,colour,message\n" + iat + c.csv + other);
    EXPECT_EQ(r.status, c.status);
}

// The difference is the ecf amount less the sales amount. 200 - 199,99 = 0,01 is positive and red,
// 0 - 0,5 = -0,5 is negative and yellow, and 0 is green; red and yellow both exit with 1. The two
// XX0003 cases are the same day seen from either mode: its sales come to 1 by rounding and 0,99 by
// truncation, and the exit status follows the mode in use. The note that the other mode would
// agree comes when the mode in use differs, not the other way round.
INSTANTIATE_TEST_SUITE_P(
    Printers, VerifyTest,
    ::testing::Values(VerifyCase{"Agrees",
                                 {"BE0001", "--date", "2017-01-12"},
                                 0,
                                 "pair,vendaBruta,100,100,0,green,\n"
                                 "pair,cancelamentos,0,0,0,green,\n"
                                 "pair,descontos,0,0,0,green,\n"
                                 "pair,acrescimos,0,0,0,green,\n"
                                 "pair,VendaLiquida,100,100,0,green,\n",
                                 std::nullopt},
                      VerifyCase{"PrinterRecordedMoreIsRed",
                                 {"BE0001", "--date", "2017-01-13"},
                                 1,
                                 "pair,vendaBruta,200,\"199,99\",\"0,01\",red,\n"
                                 "pair,cancelamentos,10,10,0,green,\n"
                                 "pair,descontos,5,5,0,green,\n"
                                 "pair,acrescimos,0,0,0,green,\n"
                                 "pair,VendaLiquida,185,\"184,99\",\"0,01\",red,\n",
                                 std::nullopt},
                      VerifyCase{"PrinterRecordedLessIsYellow",
                                 {"DR0002", "--date", "2017-01-12"},
                                 1,
                                 "pair,vendaBruta,0,\"0,5\",\"-0,5\",yellow,\n"
                                 "pair,cancelamentos,0,0,0,green,\n"
                                 "pair,descontos,0,0,0,green,\n"
                                 "pair,acrescimos,0,0,0,green,\n"
                                 "pair,VendaLiquida,0,\"0,5\",\"-0,5\",yellow,\n",
                                 std::nullopt},
                      VerifyCase{"Rounding",
                                 {"XX0003", "--date", "2017-01-20", "--iat", "arredondamento"},
                                 0,
                                 "pair,vendaBruta,1,1,0,green,\n"
                                 "pair,cancelamentos,0,0,0,green,\n"
                                 "pair,descontos,0,0,0,green,\n"
                                 "pair,acrescimos,0,0,0,green,\n"
                                 "pair,VendaLiquida,1,1,0,green,\n",
                                 "pair-truncamento,vendaBruta,1,\"0,99\",\"0,01\",red,\n"
                                 "pair-truncamento,cancelamentos,0,0,0,green,\n"
                                 "pair-truncamento,descontos,0,0,0,green,\n"
                                 "pair-truncamento,acrescimos,0,0,0,green,\n"
                                 "pair-truncamento,VendaLiquida,1,\"0,99\",\"0,01\",red,\n"},
                      VerifyCase{"TruncationWhereOnlyRoundingAgreesSaysSo",
                                 {"XX0003", "--date", "2017-01-20", "--iat", "truncamento"},
                                 1,
                                 "pair,vendaBruta,1,\"0,99\",\"0,01\",red,\n"
                                 "pair,cancelamentos,0,0,0,green,\n"
                                 "pair,descontos,0,0,0,green,\n"
                                 "pair,acrescimos,0,0,0,green,\n"
                                 "pair,VendaLiquida,1,\"0,99\",\"0,01\",red,\n",
                                 "pair-arredondamento,vendaBruta,1,1,0,green,\n"
                                 "pair-arredondamento,cancelamentos,0,0,0,green,\n"
                                 "pair-arredondamento,descontos,0,0,0,green,\n"
                                 "pair-arredondamento,acrescimos,0,0,0,green,\n"
                                 "pair-arredondamento,VendaLiquida,1,1,0,green,\n"
                                 "note,,,,,,Todos os totais conferem em arredondamento e não em "
                                 "truncamento: confira a configuração de IAT da impressora.\n"},
                      VerifyCase{"MissingCouponsBeforeAndAfterTheValues",
                                 {"DR0002", "--date", "2017-01-13", "--missing"},
                                 0,
                                 "message,,,,,,Os itens ou o Cupom CCF :11 Está faltando.\n"
                                 "message,,,,,,Os itens ou o Cupom CCF :13 Está faltando.\n"
                                 "pair,vendaBruta,100,100,0,green,\n"
                                 "pair,cancelamentos,0,0,0,green,\n"
                                 "pair,descontos,0,0,0,green,\n"
                                 "pair,acrescimos,\"1,5\",\"1,5\",0,green,\n"
                                 "pair,VendaLiquida,100,100,0,green,\n"
                                 "message,,,,,,CCF :13 Está faltando.\n",
                                 std::nullopt},
                      VerifyCase{"NoReductionShowsZerosAndSaysSo",
                                 {"NOSUCH", "--date", "2017-01-13"},
                                 3,
                                 "pair,vendaBruta,0,0,0,green,\n"
                                 "pair,cancelamentos,0,0,0,green,\n"
                                 "pair,descontos,0,0,0,green,\n"
                                 "pair,acrescimos,0,0,0,green,\n"
                                 "pair,VendaLiquida,0,0,0,green,\n"
                                 "note,,,,,,nenhuma redução Z\n",
                                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The same day as the CSV case with missing coupons, in the default format. The other mode appears
// as two more columns on the right instead of further lines, and the messages keep their places
// before and after the values.
TEST_F(CliTest, VerifyTextIsATableAPersonReads) {
    const CliResult r = cli({"verify", "DR0002", "--date", "2017-01-13", "--missing"});
    // Padding counts characters and not UTF-8 bytes: "Acréscimos" with 7 blanks and
    // "Cancelamentos" with 4 both fill 17 places, although the é takes two bytes. Counting bytes
    // would shift the accented rows by one.
    EXPECT_EQ(r.out,
              "Impressora DR0002  data 13/01/2017  IAT arredondamento (padrão, sem modo guardado "
              "para esta impressora)\n"
              "mensagem: Os itens ou o Cupom CCF :11 Está faltando.\n"
              "mensagem: Os itens ou o Cupom CCF :13 Está faltando.\n"
              "Total             ECF   Itens  Diferença  Cor    Itens truncamento  Diferença "
              "truncamento\n"
              "VB             100,00  100,00       0,00  verde             100,00                  "
              " 0,00\n"
              "Cancelamentos    0,00    0,00       0,00  verde               0,00                  "
              " 0,00\n"
              "Descontos        0,00    0,00       0,00  verde               0,00                  "
              " 0,00\n"
              "Acréscimos       1,50    1,50       0,00  verde               1,50                  "
              " 0,00\n"
              "Líquido        100,00  100,00       0,00  verde             100,00                  "
              " 0,00\n"
              "mensagem: CCF :13 Está faltando.\n"
              "Situação: confere\n");
    EXPECT_EQ(r.status, 0);
}

// A person reads amounts as Brazilian reports print them; programs read them unchanged.
TEST_F(CliTest, VerifyJsonKeepsTheTextsAsTheWindowShowsThem) {
    const CliResult r = cli({"verify", "BE0001", "--date", "2017-01-13", "--format", "json"});
    // Amounts are JSON strings with a decimal comma, such as "199,99", not numbers. A program that
    // reads them depends on that form.
    const auto pair = [](const char* name, const char* ecf, const char* sales,
                         const char* difference, const char* colour) {
        return Json{{"name", name},
                    {"ecf", ecf},
                    {"sales", sales},
                    {"difference", difference},
                    {"colour", colour}};
    };
    // One list serves both modes below, because for this day rounding and truncation give the same
    // sales amounts.
    const Json pairs{pair("vendaBruta", "200", "199,99", "0,01", "red"),
                     pair("cancelamentos", "10", "10", "0", "green"),
                     pair("descontos", "5", "5", "0", "green"),
                     pair("acrescimos", "0", "0", "0", "green"),
                     pair("VendaLiquida", "185", "184,99", "0,01", "red")};
    // agreesInOtherModeOnly is false because the other mode has the same differences and so has
    // the status DIFF itself. The status inside the verification and the one of the document must
    // say the same.
    const Json expected{
        {"command", "verify"},
        {"formatVersion", 1},
        {"serial", "BE0001"},
        {"date", "2017-01-13"},
        {"iat", "arredondamento"},
        {"iatSource", "default"},
        {"verification",
         {{"reductionFound", true},
          {"reductionsOfDay", 1},
          {"pairs", pairs},
          {"messages", Json::array()},
          {"status", "DIFF"},
          {"otherMode", {{"iat", "truncamento"}, {"pairs", pairs}, {"status", "DIFF"}}},
          {"agreesInOtherModeOnly", false}}},
        {"status", "DIFF"}};
    EXPECT_EQ(Json::parse(r.out), expected) << r.out;
    EXPECT_EQ(r.status, 1);
}

// The zeros of a day without a reduction are green as in the window, but no verification: the
// verification's own status says so, as the document's does, for a program that reads only it.
TEST_F(CliTest, VerifyJsonOfAnUnknownSerialSaysNoReductionInsideTheVerification) {
    // Both commands put their result under the same verification key, so one set of checks holds
    // for the two.
    for (const char* command : {"verify", "explain"}) {
        const CliResult r = cli({command, "NOSUCH", "--date", "2017-01-13", "--format", "json"});
        const Json out = Json::parse(r.out);
        EXPECT_EQ(out["verification"]["reductionFound"], false) << command;
        EXPECT_EQ(out["verification"]["status"], "NO_REDUCTION") << command;
        EXPECT_EQ(out["status"], "NO_REDUCTION") << command;
        EXPECT_EQ(r.status, 3) << command;
    }
    // The document of correct holds a verification from before and one from after the correction.
    // With no reduction there is nothing to compare at either moment, so both must say so.
    const Json corrected =
        Json::parse(cli({"correct", "NOSUCH", "--date", "2017-01-13", "--format", "json"}).out);
    EXPECT_EQ(corrected["before"]["status"], "NO_REDUCTION");
    EXPECT_EQ(corrected["after"]["status"], "NO_REDUCTION");
}

// A second reduction of BE0001 on the 13th, of another printer's idEcf and a higher idReducao:
// verify and report take the lowest one, and say that there are two.
TEST_F(CliTest, TwoReductionsOfADayAreSaidByVerifyAndReport) {
    // The fixture's own reduction of that day has idReducao 2, the number the note must name. With
    // 30 the new row is the higher one and must not be chosen.
    database.exec(
        "INSERT INTO reducoes (idReducao, idEcf, numFabricacao, dtMovimento, CRZ, COO, gt,"
        " gtInicial) VALUES (30, 30, 'BE0001', '2017-01-13', 1, 5, 9.00, 0.00)");
    const std::string said =
        "Há 2 reduções Z do número de série \"BE0001\" em 13/01/2017: foi usada a de menor "
        "idReducao (2). Confira as outras no banco.";
    const CliResult text = cli({"verify", "BE0001", "--date", "2017-01-13"});
    // These are the amounts that the day gives without the second row, so row 30 has not changed
    // the result.
    EXPECT_NE(text.out.find("VB             200,00  199,99"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(said + "\n"), std::string::npos) << text.out;
    const Json json =
        Json::parse(cli({"verify", "BE0001", "--date", "2017-01-13", "--format", "json"}).out);
    EXPECT_EQ(json["verification"]["reductionsOfDay"], 2);
    const CliResult csv = cli({"verify", "BE0001", "--date", "2017-01-13", "--format", "csv"});
    // Without --csv-separator the separator is a semicolon. The note fills the last of seven
    // columns, hence six semicolons, and is quoted because it holds quotes itself; each of those
    // is doubled.
    EXPECT_NE(csv.out.find("note;;;;;;\"Há 2 reduções Z do número de série \"\"BE0001\"\" em "
                           "13/01/2017: foi usada a de menor idReducao (2). Confira as outras no "
                           "banco.\"\n"),
              std::string::npos)
        << csv.out;

    const CliResult report = cli({"report", "--serial", "BE0001", "--from", "2017-01-13", "--to",
                                  "2017-01-13", "--format", "csv"});
    // The report has one line for the day and puts a shorter note beside its status, without
    // serial or date, which have columns of their own.
    EXPECT_NE(report.out.find(";DIFF;2 reduções Z no dia, usada a de menor idReducao (2);"),
              std::string::npos)
        << report.out;
}

TEST_F(CliTest, QuotesAndBackslashesOfASerialNumberAreEscaped) {
    const std::string serial = "Q\"1,2\\";
    const CliResult json = cli({"verify", serial, "--date", "2017-02-01", "--format", "json"});
    // Parsing and comparing tests the round trip, whichever valid escape the writer chose.
    EXPECT_EQ(Json::parse(json.out)["serial"], serial) << json.out;
    EXPECT_EQ(json.status, 0);

    const CliResult csv = cli({"report", "--serial", serial, "--from", "2017-02-01", "--to",
                               "2017-02-01", "--format", "csv", "--csv-separator", ","});
    // In CSV the quote is doubled and the backslash stays as it is, since CSV gives it no meaning.
    // The run asks for the comma as separator so that the comma in the serial matters.
    EXPECT_EQ(csv.out,
              "serial,date,vendaBruta_difference,cancelamentos_difference,descontos_difference,"
              "acrescimos_difference,VendaLiquida_difference,status,note,iat,iatSource,count\n"
              "\"Q\"\"1,2\\\",2017-02-01,0,0,0,0,0,OK,,arredondamento,default,\n");
    EXPECT_EQ(csv.status, 0);
}

// A server behind a firewall that drops packets: a loopback port that takes the connection and
// never answers. The connect time-out of the command line strikes with its clear error.

}  // namespace
}  // namespace conferez::testing
