// conferez-cli run as a program against the private test server and the printers of fixture.sql.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CliRunner.h"
#include "settings/DefaultPassword.h"
#include "support/CommandOutput.h"
#include "support/TestServer.h"

namespace conferez::testing {
namespace {

using Args = std::vector<std::string>;
using Json = nlohmann::ordered_json;

// Takes the left list by value and returns that copy, so the caller's list stays as it was and can
// serve again, as the shared `report` and `range` lists do below. The order is kept: the left
// arguments first, then the right ones. That order matters wherever an option's value follows it.
Args operator+(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A text without a line break comes back whole, because find then gives npos and substr takes that
// as "to the end".
std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// The fixture's printers in a database of their own, and the options that reach it.
class CliTest : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture object for every test, so the printers are loaded afresh
    // each time and a correction written by one test is not seen by the next. The database member
    // already exists when this body runs.
    CliTest() { database.runFile(CONFEREZ_CLI_FIXTURE); }

    // The Windows build reaches the server over TCP only, with TLS: its option file names the
    // test CA, whose certificate names the server "localhost".
    Args connection(const std::string& databaseName, bool overTcp = false,
                    Build build = Build::UnderTest) const {
        // Builds the options that point the program at one database. The password is not among
        // them; it goes through the environment. The command and its own options are joined to
        // this list by the callers.
        const test::ServerAddress& a = test::serverAddress();
        Args args{"--user", a.user, "--database", databaseName};
        // This check comes first because the Windows program can use neither the socket nor the
        // server's own host name here. Asking for Build::Linux skips it, which lets one test run
        // both programs against the same server.
        if (build == Build::UnderTest && windowsUnderTest())
            return args + Args{"--host", "localhost", "--port", std::to_string(a.port)};
        // The socket is taken when the server has one and the test did not ask for TCP. An empty
        // socket path falls through to host and port, so `overTcp` matters only where a socket
        // exists.
        if (!a.socket.empty() && !overTcp)
            return args + Args{"--socket", a.socket};
        return args + Args{"--host", a.host, "--port", std::to_string(a.port)};
    }

    // The server's own password travels as the operator's would, in the environment; the
    // correction journal is the test's own.
    CliResult cli(const Args& args, Environment environment = {}, Build build = Build::UnderTest) {
        // try_emplace leaves an entry the test has given untouched, so a test can pass its own
        // password or journal path and still get the other default. Plain assignment would
        // overwrite the unusable journal path that one of the journal tests passes.
        environment.try_emplace("CONFEREZ_PASSWORD", test::serverAddress().password);
        environment.try_emplace("CONFEREZ_JOURNAL", journalFile());
        return runCli(args + connection(database.name(), false, build), environment, build);
    }
    // The folder belongs to the fixture object, so a test starts with no journal. The tests that
    // ask for run 1 right after their first correction count on this.
    std::string journalFile() const { return journalDir.path() + "/journal.sqlite3"; }

    // Every row of the four tables, in key order.
    std::string dump() {
        // Flattens the data into one string so that two moments can be compared with a single
        // equality check. Tests take it before and after a command to show that nothing, or
        // nothing else, was written.
        std::string text;
        for (const char* table : {"reducoes", "totalizadores", "movimentacao", "itens"}) {
            text += std::string("-- ") + table + "\n";
            // Sorting by the first column makes the text depend on the data and not on the order
            // in which the server happens to return rows. Without it, equal tables could give
            // different dumps.
            for (const auto& row :
                 database.queryRows(std::string("SELECT * FROM ") + table + " ORDER BY 1")) {
                for (const std::string& cell : row) text += cell + "|";
                text += "\n";
            }
        }
        return text;
    }

    // Declared as a member, so it is made before the constructor's body loads the fixture into it,
    // and it is still there in the destructor of a derived fixture, which runs SQL through it.
    test::TestDatabase database{test::Schema::Standard};
    TempDir journalDir;
};

// --- verify -------------------------------------------------------------------------------

struct VerifyCase {
    // Becomes the last part of the test's name through the generator at the end of the
    // instantiation, so it must be unique within the suite and hold only characters GoogleTest
    // accepts in a name.
    const char* name;
    Args args;
    // The expected exit status: 0 when all totals agree, 1 when one differs, 3 when there is no
    // reduction to verify. Errors, which have tests of their own, end with 2.
    int status;
    std::string csv;  // after the header line
    // The other IAT mode's lines after them; none given: the same pairs under the other mode.
    std::optional<std::string> other;
};

// The pair lines of a CSV, as the other IAT mode's lines.
std::string otherModeLines(const std::string& csv, const std::string& mode) {
    // Walks the text line by line, copies the pair lines under a new first field and drops message
    // and note lines. With mode "truncamento", "pair,descontos,5,5,0,green," becomes
    // "pair-truncamento,descontos,5,5,0,green,".
    std::string out;
    std::size_t start = 0;
    while (start < csv.size()) {
        // The end lies one past the line break, so the break stays part of the line and the next
        // start is the next line's first character. The text must therefore end in a line break:
        // npos + 1 would be zero and the walk would begin again.
        const std::size_t end = csv.find('\n', start) + 1;
        const std::string line = csv.substr(start, end - start);
        // substr(4) cuts off "pair" but keeps the comma after it, which then separates the new
        // first field from the name.
        if (line.starts_with("pair,"))
            out += "pair-" + mode + line.substr(4);
        start = end;
    }
    return out;
}

// GoogleTest finds this by argument-dependent lookup when it describes a parameter. With it, a
// listing or a failure shows the case's name instead of the raw bytes of the struct.
void PrintTo(const VerifyCase& c, std::ostream* os) {
    *os << c.name;
}

// Each case gets the whole CliTest fixture, with its own database and journal, besides its
// parameter.
class VerifyTest : public CliTest, public ::testing::WithParamInterface<VerifyCase> {};

// Checks the whole of standard output against header, chosen mode and other mode in that order, so
// an extra, missing or misplaced line fails the case as surely as a wrong figure does.
TEST_P(VerifyTest, ShowsThePairsAndColoursAndExitsByWhetherTheyAgree) {
    const VerifyCase& c = GetParam();
    const CliResult r =
        cli(Args{"verify"} + c.args + Args{"--format", "csv", "--csv-separator", ","});
    // Without a reduction standard error says so (NoReduction below).
    if (c.status != 3) {
        EXPECT_EQ(r.err, "");
    }
    // The program rounds unless told otherwise, so a case without "truncamento" in its arguments
    // ran with arredondamento and the other mode is truncation. With the word present it is the
    // reverse.
    const bool truncation = std::find(c.args.begin(), c.args.end(), "truncamento") != c.args.end();
    const std::string other =
        c.other.value_or(otherModeLines(c.csv, truncation ? "arredondamento" : "truncamento"));
    EXPECT_EQ(r.out, "kind,name,ecf,sales,difference,colour,message\n" + c.csv + other);
    EXPECT_EQ(r.status, c.status);
}

// The difference is the ECF figure less the sales figure: above zero is red, below zero yellow,
// zero green. For BE0001 on the 13th the net is 200 - 10 - 5 = 185 against 199,99 - 10 - 5 =
// 184,99, hence 0,01 and red. DR0002 on the 13th shows that surcharges stay out of the net: 1,5 in
// acrescimos, yet 100 in both gross and net. XX0003 gives 1 rounded and 0,99 truncated, so there
// the other mode's lines must be written out.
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

// Pins the text layout to the character. Figures line up on the units digit, with the decimals
// hanging to the right, which is why "1,5" sticks out past "100". The other mode appears as two
// extra columns in the table instead of as further lines, as it does in CSV.
TEST_F(CliTest, VerifyTextIsATableAPersonReads) {
    // Neither --format nor --iat is given, so this also fixes the defaults: text and
    // arredondamento. The date goes in as 2017-01-13 and is shown as 13/01/2017.
    const CliResult r = cli({"verify", "DR0002", "--date", "2017-01-13", "--missing"});
    EXPECT_EQ(
        r.out,
        "Impressora DR0002  data 13/01/2017  IAT arredondamento\n"
        "mensagem: Os itens ou o Cupom CCF :11 Está faltando.\n"
        "mensagem: Os itens ou o Cupom CCF :13 Está faltando.\n"
        "Total            ECF  Itens  Diferença  Cor    Itens truncamento  Diferença truncamento\n"
        "VB             100    100            0  verde              100                        0\n"
        "Cancelamentos    0      0            0  verde                0                        0\n"
        "Descontos        0      0            0  verde                0                        0\n"
        "Acréscimos       1,5    1,5          0  verde                1,5                      0\n"
        "Líquido        100    100            0  verde              100                        0\n"
        "mensagem: CCF :13 Está faltando.\n"
        "Situação: confere\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(CliTest, VerifyJsonKeepsTheTextsAsTheWindowShowsThem) {
    const CliResult r = cli({"verify", "BE0001", "--date", "2017-01-13", "--format", "json"});
    // Builds one expected pair. All five values are strings, the amounts included, with a decimal
    // comma and no padding: "199,99" and not 199.99. A program that began to write JSON numbers
    // would fail here.
    const auto pair = [](const char* name, const char* ecf, const char* sales,
                         const char* difference, const char* colour) {
        return Json{{"name", name},
                    {"ecf", ecf},
                    {"sales", sales},
                    {"difference", difference},
                    {"colour", colour}};
    };
    // The five objects in braces become a JSON array, in the order gross, cancellations,
    // discounts, surcharges, net. Other tests rely on that order when they read pairs[4] as the
    // net sale.
    const Json pairs{pair("vendaBruta", "200", "199,99", "0,01", "red"),
                     pair("cancelamentos", "10", "10", "0", "green"),
                     pair("descontos", "5", "5", "0", "green"),
                     pair("acrescimos", "0", "0", "0", "green"),
                     pair("VendaLiquida", "185", "184,99", "0,01", "red")};
    // The same `pairs` stands under the chosen mode and under otherMode, because rounding and
    // truncating give equal figures for this day. Both modes differ, so agreesInOtherModeOnly is
    // false. Json is ordered_json, which keeps keys in the order written, so the keys here follow
    // the order in which the program prints them.
    const Json expected{
        {"command", "verify"},
        {"serial", "BE0001"},
        {"date", "2017-01-13"},
        {"iat", "arredondamento"},
        {"verification",
         {{"reductionFound", true},
          {"pairs", pairs},
          {"messages", Json::array()},
          {"status", "DIFF"},
          {"otherMode", {{"iat", "truncamento"}, {"pairs", pairs}, {"status", "DIFF"}}},
          {"agreesInOtherModeOnly", false}}},
        {"status", "DIFF"}};
    EXPECT_EQ(Json::parse(r.out), expected) << r.out;
    EXPECT_EQ(r.status, 1);
}

TEST_F(CliTest, QuotesAndBackslashesOfASerialNumberAreEscaped) {
    const std::string serial = "Q\"1,2\\";
    const CliResult json = cli({"verify", serial, "--date", "2017-02-01", "--format", "json"});
    EXPECT_EQ(Json::parse(json.out)["serial"], serial) << json.out;
    EXPECT_EQ(json.status, 0);

    const CliResult csv = cli({"report", "--from", "2017-02-01", "--to", "2017-02-01", "--format",
                               "csv", "--csv-separator", ","});
    // In CSV the field is enclosed in quotes and its inner quote is doubled, while the backslash
    // stands as it is, since it has no special meaning there. The field on the wire is "Q""1,2\".
    EXPECT_EQ(csv.out,
              "serial,date,vendaBruta,cancelamentos,descontos,acrescimos,VendaLiquida,status,note\n"
              "\"Q\"\"1,2\\\",2017-02-01,0,0,0,0,0,OK,\n");
    EXPECT_EQ(csv.status, 0);
}

// A server behind a firewall that drops packets: a loopback port that takes the connection and
// never answers. The connect time-out of the command line strikes with its clear error.
TEST(CliTimeOut, ConnectingToAServerThatNeverAnswersGivesUpAfterTheTimeOut) {
    // This test uses no fixture: the program gets no further than waiting for a greeting, so no
    // database is needed.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Loopback only, with the port left at zero by the initialiser above, so that the system picks
    // a free one and test runs side by side do not collide.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    // Listening is enough. The kernel completes the handshake for connections in the backlog
    // without an accept, so the client's connect succeeds and it then waits for a server greeting
    // that does not come.
    ASSERT_EQ(::listen(listener, 8), 0);
    // Reads back the port the system chose. It arrives in network byte order, hence the ntohs
    // where the argument list is built.
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const auto start = std::chrono::steady_clock::now();
    const CliResult r =
        runCli({"verify", "BE0001", "--date", "2017-01-13", "--host", "127.0.0.1", "--port",
                std::to_string(ntohs(address.sin_port)), "--connect-timeout", "1"},
               {{"CONFEREZ_PASSWORD", "x"}});
    // Taken before the listener is closed, so that the measured time covers the program's run
    // alone. The listener has to stay open until then: closing it early would end the wait with a
    // dropped connection instead of the time-out.
    const auto waited = std::chrono::steady_clock::now() - start;
    ::close(listener);
    EXPECT_EQ(r.status, 2);
    // rfind with position 0 looks at the very start of the text only, so this reads as "begins
    // with". The same form is used throughout the file.
    EXPECT_EQ(r.err.rfind("SQL Error: ", 0), 0u) << r.err;
    // The line break in the searched text matters: the explanation has to start a line of its own
    // under the SQL error.
    EXPECT_NE(r.err.find("\nTempo esgotado"), std::string::npos) << r.err;
    // An upper bound, not the exact wait. The time-out asked for is one second; the rest leaves
    // room for starting the program on a slow machine, while still failing if the option were
    // ignored for long.
    EXPECT_LT(waited, std::chrono::seconds(8));
}

// --- the operator's language -----------------------------------------------------------------

// The rows of a CSV text as a real CSV reader takes them (Python's csv module), fields apart.
Json readCsv(const std::string& text, char separator) {
    // The process number in the name keeps test processes that share the temporary folder from
    // overwriting each other's file.
    const std::string file = ::testing::TempDir() + "conferez-csv-" + std::to_string(::getpid());
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and the file closed before Python opens it. Binary mode keeps the line ends as the program
    // wrote them.
    std::ofstream(file, std::ios::binary) << text;
    // The rows come back as JSON, an array of arrays of strings, so no second CSV parser of the
    // test's own is needed. The separator stands in single quotes because the shell would take a
    // bare semicolon as the end of the command and drop a bare tab. newline="" leaves line ends to
    // the csv module.
    const std::string command = std::string(
                                    "python3 -c 'import csv, json, sys; print(json.dumps("
                                    "list(csv.reader(open(sys.argv[1], newline=\"\"), "
                                    "delimiter=sys.argv[2]))))' ") +
                                file + " '" + separator + "'";
    const std::string out = test::commandOutput(command);
    std::remove(file.c_str());
    return Json::parse(out);
}

TEST_F(CliTest, CsvSeparatesFieldsWithASemicolonAsBrazilianSpreadsheetsExpect) {
    const Args report{"report", "--from", "2017-01-12", "--to", "2017-01-13", "--format", "csv"};
    const CliResult r = cli(report);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              "serial;date;vendaBruta;cancelamentos;descontos;acrescimos;VendaLiquida;status;note");
    // Row 0 is the header, so the four reductions of the two days make five rows and rows[2] is
    // BE0001 on the 13th.
    const Json rows = readCsv(r.out, ';');
    ASSERT_EQ(rows.size(), 5u) << r.out;
    EXPECT_EQ(rows[2], Json::parse(R"(["BE0001", "2017-01-13", "0,01", "0", "0", "0", "0,01",
                                       "DIFF", ""])"));

    // Another separator, when a script wants one; a serial number holding it is quoted.
    const CliResult tabs = cli(report + Args{"--csv-separator", "tab"});
    // Comparing parsed rows rather than text shows that the separator changes nothing but itself:
    // the fields are the same as with the semicolon.
    EXPECT_EQ(readCsv(tabs.out, '\t'), rows);
    const CliResult quoted =
        cli({"report", "--from", "2017-02-01", "--to", "2017-02-01", "--format", "csv"});
    // Row 1 is the first reduction after the header and field 0 its serial number. Getting the
    // original characters back shows that the quoting survives a full round trip through an
    // independent reader.
    EXPECT_EQ(readCsv(quoted.out, ';')[1][0], "Q\"1,2\\");
    // A separator is a single character, or a word such as "tab" that names one; two ordinary
    // characters are refused as a usage error.
    const CliResult bad = cli(report + Args{"--csv-separator", "ab"});
    EXPECT_EQ(bad.status, 2);
}

TEST_F(CliTest, DatesAreTakenInBothFormsAndShownAsTheWindowShowsThem) {
    const CliResult iso = cli({"verify", "BE0001", "--date", "2017-01-13"});
    const CliResult brazilian = cli({"verify", "BE0001", "--date", "13/01/2017"});
    // The whole output is compared, so the way the date was typed may leave no trace in it. The
    // heading is then checked once, for the one form in which it is shown.
    EXPECT_EQ(iso.out, brazilian.out);
    EXPECT_EQ(iso.status, brazilian.status);
    EXPECT_EQ(iso.out.rfind("Impressora BE0001  data 13/01/2017  IAT arredondamento\n", 0), 0u)
        << iso.out;
    const CliResult json = cli({"verify", "BE0001", "--date", "13/01/2017", "--format", "json"});
    EXPECT_EQ(Json::parse(json.out)["date"], "2017-01-13") << "programs keep reading AAAA-MM-DD";
    // The two ends of the range are given in different forms on purpose: each is read on its own.
    // Status 1 comes from the differences within these two days, not from the mixed forms.
    const CliResult range = cli({"report", "--from", "12/01/2017", "--to", "2017-01-13"});
    EXPECT_EQ(range.status, 1);
    EXPECT_EQ(range.out.rfind("Reduções Z de 12/01/2017 a 13/01/2017, IAT arredondamento\n", 0),
              0u);
}

// --- explain ------------------------------------------------------------------------------

// EX0005 on 2017-03-01: the net sale is 3 short because an item's discount is null; beside it an
// item that rounds and truncates differently, an item cancelled in a sale, a cancelled coupon, a
// plain item, and an "M" movement and a non-fiscal document that no total counts.
TEST_F(CliTest, ExplainListsTheCouponsAndEveryItemThatCanExplainADifference) {
    const CliResult r = cli({"explain", "EX0005", "--date", "2017-03-01", "--format", "json"});
    EXPECT_EQ(r.status, 1) << r.err;
    const Json out = Json::parse(r.out);
    // pairs[4] is the net sale, the last of the five pairs.
    EXPECT_EQ(out["verification"]["pairs"][4]["difference"], "3");

    const Json& coupons = out["coupons"];
    ASSERT_EQ(coupons.size(), 4u) << coupons;
    EXPECT_EQ(coupons[0]["ccf"], 1);
    EXPECT_EQ(coupons[0]["items"], 2);
    // Coupon 1 holds the item that the two modes treat differently, so its gross total is one cent
    // apart: 5,68 rounded, 5,67 truncated. This is the figure that lets a reader find the coupon
    // behind a difference between the modes.
    EXPECT_EQ(coupons[0]["totals"]["arredondamento"]["vendaBruta"], "5,68");
    EXPECT_EQ(coupons[0]["totals"]["truncamento"]["vendaBruta"], "5,67");
    EXPECT_EQ(coupons[2]["stMov"], "C");
    EXPECT_EQ(coupons[3]["ccf"], 6);

    // Gathered by item number, so the order in which items are listed does not matter. Comparing
    // the whole map also proves that nothing else is listed: the plain item, which explains
    // nothing, must be absent.
    std::map<std::string, Json> reasons;
    for (const Json& item : out["items"]) reasons[item["idItem"]] = item["reasons"];
    // Json{...} around a single string makes an array of one element, not a string, which matches
    // the list of reasons an item carries.
    EXPECT_EQ(reasons, (std::map<std::string, Json>{{"12", Json{"modesDiffer"}},
                                                    {"13", Json{"nullAmount"}},
                                                    {"14", Json{"cancelledItemInSale"}},
                                                    {"15", Json{"couponNotASale"}}}));
    // What no total counts is listed apart from the items, so that it is visible without being
    // taken for a cause: first the "M" movement, then the document whose tpNota is "D2".
    ASSERT_EQ(out["leftOut"].size(), 2u);
    EXPECT_EQ(out["leftOut"][0]["stMov"], "M");
    EXPECT_EQ(out["leftOut"][1]["tpNota"], "D2");

    // The content is checked in detail on the JSON above. For the other two formats it is enough
    // that they end with the same status and mention item 13, the one with the null discount.
    for (const char* format : {"text", "csv"}) {
        const CliResult other =
            cli({"explain", "EX0005", "--date", "2017-03-01", "--format", format});
        EXPECT_EQ(other.status, 1);
        EXPECT_NE(other.out.find("13"), std::string::npos);
    }
    const CliResult text = cli({"explain", "EX0005", "--date", "2017-03-01"});
    EXPECT_NE(text.out.find("valor nulo (soma 0)"), std::string::npos) << text.out;
}

// --- correct ------------------------------------------------------------------------------

TEST_F(CliTest, CorrectWritesTheDifferenceAndShowsTheRowAndTheClosingVerification) {
    // The state before the correction, kept so that the test can later show that only one cell
    // changed.
    const std::string before = dump();
    const CliResult r = cli({"correct", "BE0001", "--date", "2017-01-13", "--format", "json"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0) << "the closing verification agrees";
    const Json out = Json::parse(r.out);
    // The net sale was 0,01 short (185 against 184,99), and that amount is added to the unit price
    // of item 4: 89,99 + 0,01 = 90. Identifiers and amounts are strings, as in the other JSON
    // outputs.
    EXPECT_EQ(out["corrections"], Json::parse(R"([{"idItem": "4", "idMovimentacao": "4",
        "column": "valUn", "old": "89,99", "new": "90"}])"));
    // `after` is a second verification made once the value is stored. Status 0 above and "OK"
    // below come from it, not from the difference that was found at first.
    EXPECT_EQ(out["after"]["pairs"][4]["ecf"], "185");
    EXPECT_EQ(out["after"]["pairs"][4]["sales"], "185");
    EXPECT_EQ(out["status"], "OK");

    // That one value, and nothing else, changed.
    EXPECT_EQ(database.queryScalar("SELECT valUn FROM itens WHERE idItem = 4"), "90.0000");
    // Putting the old value back by hand and comparing the full dump shows that this cell was the
    // sole change: another altered cell in the four tables would still differ.
    database.exec("UPDATE itens SET valUn = 89.99 WHERE idItem = 4");
    EXPECT_EQ(dump(), before);
}

TEST_F(CliTest, DryRunReportsTheSameRowAndLeavesEveryTableUnchanged) {
    const std::string before = dump();
    // For each format, a piece of output that must appear: the aligned row in text, the
    // would-change line in CSV and the array in JSON. All three name item 4 and the step from
    // 89,99 to 90.
    const std::vector<std::pair<std::string, std::string>> formats{
        {"text", "       4               4  valUn      89,99    90\n"},
        {"csv", "correction;would-change;;;;;;;4;4;valUn;89,99;90\n"},
        {"json",
         R"([{"column":"valUn","idItem":"4","idMovimentacao":"4","new":"90","old":"89,99"}])"}};
    for (const auto& [format, changedRow] : formats) {
        SCOPED_TRACE(format);
        const CliResult r =
            cli({"correct", "BE0001", "--date", "2017-01-13", "--dry-run", "--format", format});
        // This parses with nlohmann::json, not the file's ordered alias, so dump() writes the keys
        // in alphabetical order. The expected string above is written in that order, from "column"
        // to "old", and would not match with the ordered type.
        const std::string shown =
            format == "json" ? nlohmann::json::parse(r.out)["corrections"].dump() : r.out;
        EXPECT_NE(shown.find(changedRow), std::string::npos) << r.out;
        EXPECT_EQ(r.status, 1) << "nothing written, so the difference remains";
        // Checked inside the loop, so that a format which did write would be caught at once. It
        // also means the next format starts from the same data and finds the same difference.
        EXPECT_EQ(dump(), before);
    }
}

TEST_F(CliTest, CorrectWhenEverythingAgreesShowsDadosOkAndWritesNothing) {
    const std::string before = dump();
    // With nothing to correct, a dry run and a real run must say the same and both end with 0. The
    // unchanged dump after the loop covers both.
    for (const Args& extra : {Args{}, Args{"--dry-run"}}) {
        const CliResult r = cli(Args{"correct", "BE0001", "--date", "2017-01-12"} + extra);
        EXPECT_NE(r.out.find("  (nenhuma linha)\n  mensagem: Dados Ok\n"), std::string::npos)
            << r.out;
        EXPECT_EQ(r.status, 0);
    }
    EXPECT_EQ(dump(), before);
}

TEST_F(CliTest, AnErrorInTheCorrectionComesAfterTheClosingVerification) {
    // The server rejects the store of the net sale correction into item 4.
    database.exec(
        "CREATE TRIGGER no_updates BEFORE UPDATE ON itens FOR EACH ROW "
        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'itens bloqueados'");
    const std::string before = database.queryScalar("SELECT valUn FROM itens WHERE idItem = 4");
    const CliResult r = cli({"correct", "BE0001", "--date", "2017-01-13"});
    EXPECT_EQ(r.status, 2);
    // The closing verification is printed although the store failed, but the line with the final
    // status is left out, since the run ends as an error with status 2 and not as agreement or
    // difference.
    EXPECT_NE(r.out.find("Depois da correção:\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Situação:"), std::string::npos);
    EXPECT_EQ(r.err.rfind("SQL Error: itens bloqueados", 0), 0u) << r.err;
    EXPECT_EQ(database.queryScalar("SELECT valUn FROM itens WHERE idItem = 4"), before);
}

// A serial number and date without a Z reduction is no printer in order.
class NoReduction : public CliTest, public ::testing::WithParamInterface<const char*> {};

// The parameter is the command's name, so verify and correct are held to the same rule: status 3,
// the notice on standard error, and standard output still a complete JSON document a script can
// parse.
TEST_P(NoReduction, ExitsThreeAndSaysSo) {
    const CliResult r = cli({GetParam(), "BE0009", "--date", "2017-01-12", "--format", "json"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err,
              "Nenhuma redução Z do número de série BE0009 em 12/01/2017: nada foi verificado.\n");
    EXPECT_EQ(nlohmann::json::parse(r.out)["status"], "NO_REDUCTION") << r.out;
}

INSTANTIATE_TEST_SUITE_P(Commands, NoReduction, ::testing::Values("verify", "correct"));

// --- journal and undo ---------------------------------------------------------------------

TEST_F(CliTest, CorrectIsJournaledAndUndoPutsTheOldValueBackOnce) {
    // Follows one correction through its whole life: journal entry, filters, dry undo, real undo,
    // second undo. The steps build on each other and must stay in this order; the run numbers 1
    // and 2 come from it.
    const std::string before = dump();
    ASSERT_EQ(cli({"correct", "BE0001", "--date", "2017-01-13"}).status, 0);
    const std::string corrected = dump();
    // Makes sure the correction changed something. Otherwise the later comparisons with `before`
    // and `corrected` could pass without an undo having done anything.
    ASSERT_NE(corrected, before);

    const Json journal = Json::parse(cli({"journal", "--format", "json"}).out);
    ASSERT_EQ(journal["runs"].size(), 1u) << journal.dump(2);
    const Json& run = journal["runs"][0];
    EXPECT_EQ(run["run"], 1);
    EXPECT_EQ(run["kind"], "correction");
    EXPECT_EQ(run["serial"], "BE0001");
    EXPECT_EQ(run["date"], "2017-01-13");
    EXPECT_EQ(run["database"], database.name());
    EXPECT_EQ(run["databaseUser"], test::serverAddress().user);
    // The journal keeps both net figures as they stood before the store, 185 and 184,99, so the
    // reason for the correction can still be read after the data has changed.
    EXPECT_EQ(run["ecf"]["liquido"], "185");
    EXPECT_EQ(run["sales"]["liquido"], "184,99");
    // One store holds all an undo needs: table, key, column, old value and new value. The new
    // value is kept as well as the old one because an undo has to recognise whether the row still
    // holds what was stored.
    EXPECT_EQ(run["stores"], Json::parse(R"([{"store": 1, "table": "itens",
        "key": [{"column": "idItem", "kind": "integer", "value": "4"}], "column": "valUn",
        "old": "89,99", "new": "90", "state": "written", "error": ""}])"));
    // Searching for an empty string succeeds at position 0, so without this condition the check
    // would fail on a server whose user has no password.
    if (!test::serverAddress().password.empty()) {
        EXPECT_EQ(journal.dump().find(test::serverAddress().password), std::string::npos)
            << "the password is never journaled";
    }

    // The filters: another printer, a later day.
    for (const Args& filter :
         {Args{"--serial", "DR0002"}, Args{"--from", "2017-01-14"}, Args{"--to", "2017-01-12"}}) {
        const Json none = Json::parse(cli(Args{"journal", "--format", "json"} + filter).out);
        EXPECT_TRUE(none["runs"].empty()) << filter.front();
    }
    const CliResult text = cli({"journal", "--serial", "BE0001", "--from", "2017-01-13"});
    EXPECT_NE(text.out.find("Execução 1: correção"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("data 13/01/2017"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("idItem=4  valUn"), std::string::npos) << text.out;
    const CliResult csv = cli({"journal", "--format", "csv"});
    EXPECT_NE(csv.out.find(";1;itens;idItem=4;valUn;89,99;90;written;\n"), std::string::npos)
        << csv.out;

    // A dry run shows what it would put back and writes nothing, not even into the journal.
    const CliResult dry = cli({"undo", "1", "--dry-run", "--format", "csv"});
    // Old and new have changed places against the correction: 90 is what the row holds, 89,99 what
    // would be put back.
    EXPECT_NE(dry.out.find("undo;store;;;;;;;1;idItem=4;valUn;90;89,99;would-restore\n"),
              std::string::npos)
        << dry.out;
    EXPECT_EQ(dump(), corrected);
    // Still a single run, so the dry undo was not journaled. If it were, run 1 might later count
    // as already undone.
    EXPECT_EQ(Json::parse(cli({"journal", "--format", "json"}).out)["runs"].size(), 1u);

    const CliResult undo = cli({"undo", "1"});
    EXPECT_EQ(undo.err, "");
    // Status 1 here is no failure. It comes from the verification after the undo, which finds the
    // 0,01 once more, as the lines below show.
    EXPECT_EQ(undo.status, 1) << "the difference the correction took away is back";
    EXPECT_NE(undo.out.find("restaurado"), std::string::npos) << undo.out;
    EXPECT_NE(undo.out.find("Verificação após desfazer:\n"), std::string::npos) << undo.out;
    EXPECT_NE(undo.out.find("Situação: diferença\n"), std::string::npos) << undo.out;
    EXPECT_EQ(dump(), before);

    // Undoing twice is harmless: the second call finds the run already undone, stores nothing and
    // reports the current verification. It ends with 1 because the difference is there, not with
    // the 2 of an error.
    const CliResult again = cli({"undo", "1", "--format", "json"});
    EXPECT_EQ(again.status, 1);
    const Json second = Json::parse(again.out);
    EXPECT_EQ(second["alreadyUndone"], true);
    EXPECT_TRUE(second["stores"].empty());
    EXPECT_EQ(second["messages"][0], "A execução 1 já foi desfeita; nada foi alterado.");
    EXPECT_EQ(second["after"]["pairs"][4]["sales"], "184,99");
    EXPECT_EQ(dump(), before);

    const Json runs = Json::parse(cli({"journal", "--format", "json"}).out)["runs"];
    // Correction and first undo make two runs. The second undo stored nothing and added none. The
    // undo is itself a run whose store has old and new swapped, linked to the correction by
    // `undoes`.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1]["kind"], "undo");
    EXPECT_EQ(runs[1]["undoes"], 1);
    EXPECT_EQ(runs[1]["stores"][0]["state"], "written");
    EXPECT_EQ(runs[1]["stores"][0]["old"], "90");
    EXPECT_EQ(runs[1]["stores"][0]["new"], "89,99");
}

TEST_F(CliTest, UndoLeavesARowChangedSinceTheCorrectionAlone) {
    ASSERT_EQ(cli({"correct", "BE0001", "--date", "2017-01-13"}).status, 0);
    // The correction left 90 in the row. With 95 there, somebody has changed it since, and putting
    // 89,99 back would wipe out that change, so the store is reported as a conflict and skipped.
    database.exec("UPDATE itens SET valUn = 95 WHERE idItem = 4");
    const std::string changed = dump();
    const CliResult undo = cli({"undo", "1", "--format", "json"});
    const Json out = Json::parse(undo.out);
    EXPECT_EQ(out["stores"][0]["outcome"], "conflict") << undo.out;
    EXPECT_EQ(dump(), changed);
    EXPECT_EQ(undo.status, 1);
}

TEST_F(CliTest, CorrectWithAJournalThatCannotBeWrittenWritesNothingAndSaysWhy) {
    const std::string before = dump();
    // A plain file is placed where the journal's path needs a folder. That makes the journal
    // impossible to create whoever runs the tests, whereas taking away permissions would not stop
    // the superuser.
    std::ofstream(journalDir.path() + "/file") << "not a folder";
    const CliResult r = cli({"correct", "BE0001", "--date", "2017-01-13"},
                            {{"CONFEREZ_JOURNAL", journalDir.path() + "/file/journal.sqlite3"}});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Não foi possível gravar no diário de correções"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Nenhum valor foi corrigido."), std::string::npos) << r.err;
    // The unchanged tables show the order that is required: the journal must accept the run before
    // a value goes into the database. A correction without a journal entry could not be undone.
    EXPECT_EQ(dump(), before);
}

TEST_F(CliTest, UndoOfARunTheJournalDoesNotHoldSaysSo) {
    // The journal is new here, so every run number is unknown. The message goes to standard error
    // and standard output stays empty, so a script gets no half result.
    const CliResult r = cli({"undo", "7"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("A execução 7 não está no diário de correções"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
}

// --- report -------------------------------------------------------------------------------

TEST_F(CliTest, ReportListsEveryPrinterAndDayInTheRange) {
    const CliResult r = cli({"report", "--from", "2017-01-12", "--to", "2017-01-13", "--format",
                             "csv", "--csv-separator", ","});
    // The report carries differences only, not the two figures behind them: 0,01 for BE0001 on the
    // 13th, -0,5 for DR0002 on the 12th. Lines go by serial number and then by date. A single
    // reduction with a difference is enough for status 1.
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
    // 0 when every listed reduction agrees, which includes an empty list, and 1 otherwise.
    int status;
    std::string text;
};

void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << c.name;
}

class ReportTest : public CliTest, public ::testing::WithParamInterface<ReportCase> {};

// Runs without --format, so the text layout is what is compared, character by character and
// including the closing count.
TEST_P(ReportTest, PrintsOneAlignedLinePerReduction) {
    const ReportCase& c = GetParam();
    const CliResult r = cli(Args{"report"} + c.args);
    EXPECT_EQ(r.out, c.text);
    EXPECT_EQ(r.status, c.status);
}

// Columns grow with their widest cell, so the same printer is spaced differently from case to
// case, and an empty range leaves just the headings. ND0004 on the 25th stands before XX0003 on
// the 20th because the serial number sorts first. XX0003 agrees with rounding and is 0,01 off with
// truncation, so the same day moves from confere to diferença with --iat. An empty range is no
// error: it counts 0 of 0 and ends with 0.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ReportTest,
    ::testing::Values(
        ReportCase{"AllPrinters",
                   {"--from", "2017-01-12", "--to", "2017-01-31"},
                   1,
                   "Reduções Z de 12/01/2017 a 31/01/2017, IAT arredondamento\n"
                   "Número de série  Data           VB  Cancelamentos  Descontos  Acréscimos  "
                   "Líquido  Situação\n"
                   "BE0001           12/01/2017   0                 0          0           0     0 "
                   "    confere\n"
                   "BE0001           13/01/2017   0,01              0          0           0     "
                   "0,01  diferença\n"
                   "DR0002           12/01/2017  -0,5               0          0           0    "
                   "-0,5   diferença\n"
                   "DR0002           13/01/2017   0                 0          0           0     0 "
                   "    confere\n"
                   "ND0004           25/01/2017  10                 0          0           0    10 "
                   "    diferença\n"
                   "XX0003           20/01/2017   0                 0          0           0     0 "
                   "    confere\n"
                   "6 reduções, 3 com diferença (ECF menos itens)\n"},
        ReportCase{"OnePrinterEveryDayAgrees",
                   {"--serial", "DR0002", "--from", "2017-01-13", "--to", "2017-01-13"},
                   0,
                   "Reduções Z de 13/01/2017 a 13/01/2017, impressora DR0002, IAT arredondamento\n"
                   "Número de série  Data        VB  Cancelamentos  Descontos  Acréscimos  Líquido "
                   " Situação\n"
                   "DR0002           13/01/2017   0              0          0           0        0 "
                   " confere\n"
                   "1 redução, 0 com diferença (ECF menos itens)\n"},
        ReportCase{"Truncation",
                   {"--serial", "XX0003", "--from", "2017-01-20", "--to", "2017-01-20", "--iat",
                    "truncamento"},
                   1,
                   "Reduções Z de 20/01/2017 a 20/01/2017, impressora XX0003, IAT truncamento\n"
                   "Número de série  Data          VB  Cancelamentos  Descontos  Acréscimos  "
                   "Líquido  Situação\n"
                   "XX0003           20/01/2017  0,01              0          0           0     "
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
    // The differences are one object per reduction, keyed by the names used in the CSV header.
    // Each reduction has its own status, and the one below for the whole report is DIFF because
    // one of the two differs.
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
    // `after` and `before` are the days of the reductions on either side of the gap, and these may
    // lie outside the range asked for, as 2017-04-01 and 2017-04-10 do. Neighbouring missing
    // numbers form one gap: 5 and 6 are one entry with firstCrz 5 and lastCrz 6.
    EXPECT_EQ(out["missingReductions"], Json::parse(R"([
        {"serial": "GP0006", "firstCrz": 2, "lastCrz": 2, "after": "2017-04-01",
         "before": "2017-04-03", "status": "MISSING"},
        {"serial": "GP0006", "firstCrz": 5, "lastCrz": 6, "after": "2017-04-04",
         "before": "2017-04-07", "status": "MISSING"},
        {"serial": "GP0006", "firstCrz": 8, "lastCrz": 8, "after": "2017-04-07",
         "before": "2017-04-10", "status": "MISSING"}])"));
    // All three reductions agree, so this DIFF comes from the gaps alone.
    EXPECT_EQ(out["status"], "DIFF");

    const CliResult csv = cli(range + Args{"--format", "csv", "--csv-separator", ","});
    EXPECT_EQ(csv.status, 1);
    // Gap lines stand among the reductions, at the place where the numbers are missing. Date and
    // amounts are left empty, since there is nothing to compare, and the note says which CRZ is
    // missing and between which days.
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
    // programPath gives the name under which the program under test can reach the file; the test
    // itself opens it through `page`. For a Windows program the two are written differently.
    const CliResult r = cli({"report", "--from", "2017-04-01", "--to", "2017-04-10", "--serial",
                             "GP0006", "--format", "html", "--output", programPath(page)});
    EXPECT_EQ(r.status, 1) << r.err;
    // With --output the page goes to the file alone. Status 1 is due to the missing reductions, as
    // in the other formats.
    EXPECT_EQ(r.out, "");
    std::ifstream in(page);
    // Stream buffer iterators copy every character, spaces and line breaks included. The extra
    // parentheses around the first argument keep the line from being read as a function
    // declaration.
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(page.c_str());
    // A day with a reduction is marked agrees; days between the neighbours of a gap are marked
    // missing-reduction, such as the 2nd, between the 1st and the 3rd. The count adds up the
    // missing numbers, 1 + 2 + 1 = 4, not the three gaps.
    EXPECT_NE(html.find("data-date=\"2017-04-03\" data-status=\"agrees\""), std::string::npos);
    EXPECT_NE(html.find("data-date=\"2017-04-02\" data-status=\"missing-reduction\""),
              std::string::npos);
    EXPECT_NE(html.find("data-date=\"2017-04-05\" data-status=\"missing-reduction\""),
              std::string::npos);
    EXPECT_NE(html.find("data-date=\"2017-04-08\" data-status=\"missing-reduction\""),
              std::string::npos);
    EXPECT_NE(html.find("<td class=\"count\">4</td>"), std::string::npos)
        << "four reductions missing: 2, 5, 6 and 8";
    // html belongs to report alone, so the commands about a single day refuse it as a usage error.
    for (const char* other : {"verify", "correct", "explain"}) {
        const CliResult refused =
            cli({other, "GP0006", "--date", "2017-04-03", "--format", "html"});
        EXPECT_EQ(refused.status, 2);
    }
}

TEST_F(CliTest, ReportShowsProgressOnATerminal) {
    const test::ServerAddress& a = test::serverAddress();
    // On a terminal, what the program writes to standard error shows up in the same text as the
    // rest, so the progress line is looked for in r.out. The number after the slash is the count
    // of reductions in the range, four here.
    const CliResult r = runCliOnTerminal(
        Args{"report", "--from", "2017-01-12", "--to", "2017-01-13"} + connection(database.name()),
        {{"CONFEREZ_PASSWORD", a.password}}, "\n", "");
    EXPECT_NE(r.out.find("[1/4] BE0001 2017-01-12"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[4/4] DR0002 2017-01-13"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1);
}

// --- errors, help and the command line ----------------------------------------------------

TEST_F(CliTest, AnErrorPrintsTheErrorBoxText) {
    test::TestDatabase empty;  // no tables
    // A fault the server names without one of the common reasons: the full stop the error box
    // adds, and nothing after it.
    test::TestDatabase brokenView;
    // The view is made while its table exists and outlives it. Reading reducoes then fails with a
    // fault about the view, which is different from a missing table and has no explanation of its
    // own.
    brokenView.exec("CREATE TABLE reducoes_gone (nope INT)");
    brokenView.exec("CREATE VIEW reducoes AS SELECT nope FROM reducoes_gone");
    brokenView.exec("DROP TABLE reducoes_gone");
    struct Case {
        // A reference, so both databases must outlive the loop; they are declared before it in the
        // same test. An empty `err` marks the broken view, whose message is checked in parts.
        const test::TestDatabase& database;
        std::string err;
    };
    for (const Case& c : {Case{empty, "SQL Error: Table '" + empty.name() +
                                          ".reducoes' doesn't exist\nFalta uma tabela no banco de "
                                          "dados: confira se o banco escolhido é o do movimento "
                                          "da loja.\n"},
                          Case{brokenView, ""}}) {
        // All three commands have to read reducoes first, so they must stop at the same fault with
        // the same text. Nothing may have reached standard output by then.
        for (const Args& command : {Args{"verify", "BE0001", "--date", "2017-01-13"},
                                    Args{"correct", "BE0001", "--date", "2017-01-13"},
                                    Args{"report", "--from", "2017-01-13", "--to", "2017-01-13"}}) {
            const CliResult r = runCli(command + connection(c.database.name()),
                                       {{"CONFEREZ_PASSWORD", test::serverAddress().password}});
            if (c.err.empty()) {
                EXPECT_EQ(r.err.rfind("SQL Error: View '" + brokenView.name() + ".reducoes'", 0),
                          0u)
                    << r.err;
                // The last six characters are the end of the server's sentence, the full stop the
                // program adds and the line break.
                EXPECT_EQ(r.err.substr(r.err.size() - 6), "them.\n") << r.err;
                // The first line break is also the last character, so the error is one line with
                // no second line of explanation after it.
                EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
            } else {
                EXPECT_EQ(r.err, c.err);
            }
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.status, 2);
        }
    }
}

TEST_F(CliTest, ThePortGoesToTheConnection) {
    const CliResult tcp = runCli(Args{"verify", "BE0001", "--date", "2017-01-13"} +
                                     connection(database.name(), /*overTcp=*/true),
                                 {{"CONFEREZ_PASSWORD", test::serverAddress().password}});
    // Status 1 is the fixture's real difference for this day, which shows that the login over TCP
    // worked; a failed connection would give 2.
    EXPECT_EQ(tcp.status, 1) << tcp.err;

    // A port where nothing listens: one just released by the system.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    // The port is read back while the socket still holds it, then released by the close. The
    // socket never listened, so a connection to that number is refused at once instead of waiting.
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    const CliResult refused =
        runCli({"verify", "BE0001", "--date", "2017-01-13", "--host", "127.0.0.1", "--port",
                std::to_string(ntohs(address.sin_port)), "--database", database.name()},
               {{"CONFEREZ_PASSWORD", ""}});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err.rfind("SQL Error: ", 0), 0u) << refused.err;
}

struct UsageCase {
    const char* name;
    Args args;
    // The first line of standard error without the program's name, which the test puts in front.
    // Further lines may follow and are not checked.
    std::string message;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class UsageTest : public CliTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageTest, NamesTheOptionAndExitsWithTwo) {
    const UsageCase& c = GetParam();
    // The connection options first, so that the case's own last argument stays the last.
    const CliResult r = runCli(connection(database.name()) + c.args);
    EXPECT_EQ(firstLine(r.err), "conferez-cli: " + c.message);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 2);
}

// The date cases separate layout from calendar: 13-01-2017 and 2017-1-1 have the wrong layout,
// while month 13, 29 February 2017 and 31 April are well formed but do not exist. One case writes
// --date=VALUE, so the joined form is read too. The password case checks that the message leaves
// out the value given, since repeating it would put it on the screen.
INSTANTIATE_TEST_SUITE_P(
    BadCommandLines, UsageTest,
    ::testing::Values(
        UsageCase{"MonthOutOfRange",
                  {"verify", "BE0001", "--date", "2017-13-01"},
                  "--date: '2017-13-01' is not a valid date (AAAA-MM-DD or DD/MM/AAAA)"},
        UsageCase{"NotALeapYear",
                  {"verify", "BE0001", "--date=2017-02-29"},
                  "--date: '2017-02-29' is not a valid date (AAAA-MM-DD or DD/MM/AAAA)"},
        UsageCase{"OtherDateLayout",
                  {"correct", "BE0001", "--date", "13-01-2017"},
                  "--date: '13-01-2017' is not a valid date (AAAA-MM-DD or DD/MM/AAAA)"},
        UsageCase{"NoSuchBrazilianDay",
                  {"verify", "BE0001", "--date", "31/04/2017"},
                  "--date: '31/04/2017' is not a valid date (AAAA-MM-DD or DD/MM/AAAA)"},
        UsageCase{"BadFrom",
                  {"report", "--from", "2017-1-1", "--to", "2017-01-31"},
                  "--from: '2017-1-1' is not a valid date (AAAA-MM-DD or DD/MM/AAAA)"},
        UsageCase{"NoSuchTimeOut",
                  {"verify", "BE0001", "--date", "2017-01-13", "--connect-timeout", "0"},
                  "--connect-timeout: '0' is not a number of seconds (1 to 86400)"},
        UsageCase{"ToBeforeFrom",
                  {"report", "--from", "2017-01-13", "--to", "2017-01-12"},
                  "--to: '2017-01-12' is before --from '2017-01-13'"},
        UsageCase{"UnknownOption",
                  {"verify", "BE0001", "--date", "2017-01-13", "--colour"},
                  "--colour: unknown option"},
        UsageCase{"OptionOfAnotherCommand",
                  {"verify", "BE0001", "--date", "2017-01-13", "--dry-run"},
                  "--dry-run: not an option of verify"},
        UsageCase{"DateIsRequired", {"verify", "BE0001"}, "--date: required by verify"},
        UsageCase{"SerialIsRequired",
                  {"correct", "--date", "2017-01-13"},
                  "correct: the printer's SERIAL is required"},
        UsageCase{"MissingValue", {"report", "--from"}, "--from: a value is required"},
        UsageCase{"BadIat",
                  {"verify", "BE0001", "--date", "2017-01-13", "--iat", "meio"},
                  "--iat: 'meio' is not a mode (arredondamento or truncamento)"},
        UsageCase{"BadFormat",
                  {"verify", "BE0001", "--date", "2017-01-13", "--format", "xml"},
                  "--format: 'xml' is not a format (text, csv or json; html for report)"},
        UsageCase{"BadPort",
                  {"verify", "BE0001", "--date", "2017-01-13", "--port", "70000"},
                  "--port: '70000' is not a port number (1 to 65535)"},
        UsageCase{"UnknownCommand",
                  {"check"},
                  "'check' is not a command (verify, correct, report, explain, journal or undo)"},
        UsageCase{"NoCommand",
                  {},
                  "a command is required (verify, correct, report, explain, journal or undo)"},
        UsageCase{"UndoNeedsARun", {"undo"}, "undo: the journal's RUN number is required"},
        UsageCase{"UndoRunIsANumber", {"undo", "1x"}, "RUN: '1x' is not a run number"},
        UsageCase{"PasswordArgumentIsRefusedWithoutRepeatingIt",
                  {"verify", "BE0001", "--date", "2017-01-13", "--password=hunter2"},
                  "--password: the password is never taken from the command line; set "
                  "CONFEREZ_PASSWORD or the default password setting"}),
    [](const auto& info) { return std::string(info.param.name); });

// Needs neither server nor fixture: help is answered before a connection is tried. It is the
// requested result, so it goes to standard output with status 0, unlike a usage error. The option
// works before or after the command's name, and in its short form.
TEST(CliHelp, ForTheProgramAndEachCommand) {
    const std::vector<std::pair<Args, std::string>> cases{
        {{"--help"}, "Usage: conferez-cli COMMAND [OPTIONS]"},
        {{"verify", "--help"}, "Usage: conferez-cli verify SERIAL --date DATE [OPTIONS]"},
        {{"correct", "-h"}, "Usage: conferez-cli correct SERIAL --date DATE [OPTIONS]"},
        {{"--help", "report"}, "Usage: conferez-cli report --from DATE --to DATE [OPTIONS]"}};
    for (const auto& [args, usage] : cases) {
        const CliResult r = runCli(args);
        EXPECT_EQ(firstLine(r.out), usage);
        EXPECT_NE(r.out.find("--format FORMAT"), std::string::npos);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// --- the password -------------------------------------------------------------------------

constexpr const char* kSecret = "Zq8-s3cret,pw";

// A user of its own with a password, allowed into the fixture's database only.
class PasswordTest : public CliTest {
  protected:
    PasswordTest() {
        for (const char* host : {"localhost", "127.0.0.1"}) {
            database.exec("CREATE USER '" + user + "'@'" + host + "' IDENTIFIED BY '" + kSecret +
                          "'");
            database.exec("GRANT ALL ON `" + database.name() + "`.* TO '" + user + "'@'" + host +
                          "'");
        }
    }
    // Accounts belong to the server, not to the database, so they would remain after the database
    // is gone. This body runs before the base class's members are destroyed, so the connection is
    // still usable.
    ~PasswordTest() override {
        for (const char* host : {"localhost", "127.0.0.1"}) {
            // An exception leaving a destructor would end the whole test program, so a failed drop
            // is ignored and the other host is still tried.
            try {
                database.exec("DROP USER IF EXISTS '" + user + "'@'" + host + "'");
            } catch (...) {
            }
        }
    }

    // Reuses the ordinary connection options and replaces the value behind --user, so the way to
    // the server stays the same and only the account differs.
    Args asUser(const Args& command) {
        Args args = command + connection(database.name());
        // The bound k + 1 < size guarantees that a value exists behind the option found.
        for (std::size_t k = 0; k + 1 < args.size(); ++k) {
            if (args[k] == "--user")
                args[k + 1] = user;
        }
        return args;
    }

    // A settings folder whose default password is `password`.
    void storeDefaultPassword(const TempDir& folder, const std::string& password) {
        // The setting is written by this process, which finds the folder through its own
        // environment. The variable is therefore pointed at the folder for the one call and put
        // back afterwards, so later tests are not affected.
        const char* old = std::getenv("CONFEREZ_SETTINGS_DIR");
        // Copied before setenv runs, because the pointer from getenv may no longer be valid once
        // the variable is changed.
        const std::string saved = old ? old : "";
        setenv("CONFEREZ_SETTINGS_DIR", folder.path().c_str(), 1);
        settings::writeDefaultPassword(password);
        // Tells "was set, perhaps to nothing" from "was not set": the first gets its value back,
        // the second is removed again.
        if (old) {
            setenv("CONFEREZ_SETTINGS_DIR", saved.c_str(), 1);
        } else {
            unsetenv("CONFEREZ_SETTINGS_DIR");
        }
    }

    // The process number separates test programs running at once against one server, and the
    // counter separates tests within this one, giving names such as cli4321_1. As a member it has
    // its value before the constructor's body creates the accounts.
    const std::string user = "cli" + std::to_string(getpid()) + "_" + std::to_string(++count_);

  private:
    static inline int count_ = 0;
};

TEST_F(PasswordTest, ComesFromTheEnvironmentElseTheDefaultSetting) {
    TempDir rightSetting;
    storeDefaultPassword(rightSetting, kSecret);
    TempDir wrongSetting;
    storeDefaultPassword(wrongSetting, "not-it");

    struct Case {
        const char* name;
        Environment environment;
        int status;
    };
    // Status 1 means the login worked and the day's difference was found; 2 means the server
    // refused it. In "environment before setting" the setting is wrong, so success proves that the
    // environment was preferred. Without either, and with no terminal to ask on, the login is
    // tried and refused instead of waiting for input.
    const std::vector<Case> cases{
        {"environment", {{"CONFEREZ_PASSWORD", kSecret}}, 1},
        {"setting", {{"CONFEREZ_SETTINGS_DIR", rightSetting.path()}}, 1},
        {"environment before setting",
         {{"CONFEREZ_PASSWORD", kSecret}, {"CONFEREZ_SETTINGS_DIR", wrongSetting.path()}},
         1},
        {"wrong environment", {{"CONFEREZ_PASSWORD", "wrong"}}, 2},
        {"wrong setting", {{"CONFEREZ_SETTINGS_DIR", wrongSetting.path()}}, 2},
        {"nothing, no terminal", {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Calls runCli and not the fixture's cli(), which would add the server's own password to
        // the environment and so decide the cases meant to test the setting.
        const CliResult r =
            runCli(asUser({"verify", "BE0001", "--date", "2017-01-13"}), c.environment);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 2) {
            EXPECT_EQ(r.err.rfind("SQL Error: Access denied for user '" + user + "'", 0), 0u)
                << r.err;
        }
    }
}

TEST_F(PasswordTest, NeverAppearsInAnyOutput) {
    const Environment environment{{"CONFEREZ_PASSWORD", kSecret}};
    for (const char* format : {"text", "csv", "json"}) {
        // Covers a verification, a dry run, a real correction, a long report and a usage error, in
        // each format, because each writes its output by its own path. No status is checked here:
        // after the first round ND0004 may already be corrected.
        for (const Args& command : {Args{"verify", "BE0001", "--date", "2017-01-13", "--missing"},
                                    Args{"correct", "BE0001", "--date", "2017-01-13", "--dry-run"},
                                    Args{"correct", "ND0004", "--date", "2017-01-25"},
                                    Args{"report", "--from", "2017-01-01", "--to", "2017-12-31"},
                                    Args{"verify", "BE0001", "--date", "2017-01-13", "--bogus"}}) {
            const CliResult r = runCli(asUser(command + Args{"--format", format}), environment);
            EXPECT_EQ(r.out.find(kSecret), std::string::npos) << r.out;
            EXPECT_EQ(r.err.find(kSecret), std::string::npos) << r.err;
        }
    }
    // A refused login is checked through its status alone, with a different password. The same
    // account then gets in with the stored setting.
    const CliResult denied =
        runCli(asUser({"verify", "BE0001", "--date", "2017-01-13"}), {{"CONFEREZ_PASSWORD", "x"}});
    EXPECT_EQ(denied.status, 2);
    TempDir setting;
    storeDefaultPassword(setting, kSecret);
    const CliResult fromSetting =
        runCli(asUser({"report", "--from", "2017-01-01", "--to", "2017-12-31"}),
               {{"CONFEREZ_SETTINGS_DIR", setting.path()}});
    // Status 1 proves that the stored password was really used to log in. Without that, its
    // absence from the output would show nothing.
    EXPECT_EQ(fromSetting.status, 1);
    EXPECT_EQ((fromSetting.out + fromSetting.err).find(kSecret), std::string::npos);
}

TEST_F(PasswordTest, IsAskedForOnATerminalWithoutEcho) {
    // The environment is empty, so the program has to ask. The last two arguments are the prompt
    // to wait for and the answer to type, with the line break that ends it.
    const CliResult r = runCliOnTerminal(asUser({"verify", "BE0001", "--date", "2017-01-12"}), {},
                                         "Password for " + user + "@", std::string(kSecret) + "\n");
    EXPECT_NE(r.out.find("Situação: confere"), std::string::npos) << r.out;
    // A terminal that echoed the typing would put the password into this text, so its absence
    // shows that echo was off while it was entered.
    EXPECT_EQ(r.out.find(kSecret), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0);
}

// --- the Windows build ------------------------------------------------------------------------

// Every line break of a text as "\r\n", and no other "\r".
bool endsLinesWithCrLf(const std::string& text) {
    // Looks at both halves of a pair: a "\n" needs a "\r" before it and a "\r" needs a "\n" after
    // it. "a\r\n" passes; "a\n", "a\r" and "a\r\r\n" fail. A text without line breaks passes.
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\n' && (k == 0 || text[k - 1] != '\r'))
            return false;
        if (text[k] == '\r' && (k + 1 == text.size() || text[k + 1] != '\n'))
            return false;
    }
    return true;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that itself contains `from`,
    // as doubling a backslash does, is not replaced again. `from` must hold at least one
    // character.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The Windows build's TLS checks the server's name: the test certificate names "localhost", so
// the same server reached as 127.0.0.1 is refused before the login.
TEST_F(CliTest, TheWindowsBuildRefusesAServerThatItsCertificateDoesNotName) {
    if (!windowsUnderTest())
        GTEST_SKIP() << "the Windows build is not under test";
    const test::ServerAddress& a = test::serverAddress();
    // The options are written out instead of taken from connection(), which would name the server
    // localhost for this build and so match the certificate.
    const CliResult r =
        runCli({"verify", "BE0001", "--date", "2017-01-13", "--user", a.user, "--database",
                database.name(), "--host", "127.0.0.1", "--port", std::to_string(a.port)},
               {{"CONFEREZ_PASSWORD", a.password}});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("TLS/SSL error"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

// The same commands on the same fixture and journal print the same from both builds: the .exe
// under Wine over TCP with TLS, Linux's over the socket. Only the line ends differ ("\r\n", as
// Windows programs write them), and the journal's path, which each names in its own way.
TEST_F(CliTest, TheWindowsBuildPrintsWhatTheLinuxBuildPrints) {
    if (!windowsUnderTest())
        GTEST_SKIP() << "the Windows build is not under test";
    // The correction is made once, with the Linux program, so that the journal has a run to show.
    // The commands in the loop do not write, so both programs read the same state every time.
    ASSERT_EQ(cli({"correct", "BE0001", "--date", "2017-01-13"}, {}, Build::Linux).status, 0);
    const std::string journalForWindows = programPath(journalFile());
    // In JSON each backslash of a Windows path is doubled, so the path has to be looked for in
    // that form as well as in its plain one.
    const std::string journalInJson = replaced(journalForWindows, "\\", "\\\\");
    for (const char* format : {"text", "csv", "json"}) {
        for (const Args& command :
             {Args{"verify", "DR0002", "--date", "2017-01-13", "--missing"},
              Args{"verify", "BE0001", "--date", "2017-01-12", "--iat", "truncamento"},
              Args{"correct", "DR0002", "--date", "2017-01-12", "--dry-run"},
              Args{"report", "--from", "2017-01-01", "--to", "2017-12-31"}, Args{"journal"}}) {
            const Args args = command + Args{"--format", format};
            SCOPED_TRACE(::testing::PrintToString(args));
            const CliResult linux = cli(args, {}, Build::Linux);
            const CliResult windows = cli(args);
            // The status is compared before the text, since two programs could print the same and
            // still tell a calling script different things.
            EXPECT_EQ(windows.status, linux.status);
            // The doubled form is replaced first and the plain form second, both by the path the
            // Linux program prints. After that the two outputs have to be equal to the character.
            EXPECT_EQ(replaced(replaced(windows.out, journalInJson, journalFile()),
                               journalForWindows, journalFile()),
                      linux.out);
            EXPECT_EQ(windows.err, linux.err);
            // Line ends are checked on the raw output, because `out` is compared above with the
            // Linux text and so holds plain line breaks.
            EXPECT_TRUE(endsLinesWithCrLf(windows.rawOut)) << windows.rawOut;
            // Two empty outputs would also be equal, so this makes sure that there was something
            // to compare.
            EXPECT_FALSE(linux.out.empty());
        }
    }
}

}  // namespace
}  // namespace conferez::testing
