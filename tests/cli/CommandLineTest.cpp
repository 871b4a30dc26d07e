// What every command shares: time-outs, errors, usage, help, the operator's language.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "support/CommandOutput.h"

#include "CliFixture.h"

namespace conferez::testing {
namespace {

// Runs the command-line program as an operator or a script would and checks its exit status,
// standard output and standard error. Tests built on CliTest share the fixture's database and
// mostly go through cli(); those that choose the server, port, database or password themselves
// call runCli with the connection and environment spelled out. They cover how amounts and dates
// are written per format, CSV that a real reader can take apart, connection failures, refused
// command lines and the help texts. In these tests status 0 is success, 1 a difference found and 2
// an error or a refused command line.
TEST_F(CliTest, AmountsForAPersonHaveTwoDecimalsAndThousandsApart) {
    // The printer's grand total rises from 0 to 1234567.50 while the one item sold comes to 1 x
    // 1234567.49, so the gross sale differs by exactly 0,01. Both amounts are above a million,
    // which takes two thousands separators to show.
    database.run(
        "INSERT INTO reducoes (idReducao, idEcf, numFabricacao, dtMovimento, CRZ, COO, gt, "
        "gtInicial) VALUES (20, 20, 'MI0008', '2017-05-02', 1, 10, 1234567.50, 0);"
        "INSERT INTO movimentacao (idMovimentacao, CCF, stMov, tpNota, numFabricacao, numNF) "
        "VALUES (20, 1, 'E', 'CF', 'MI0008', 1);"
        "INSERT INTO itens (idItem, idMovimentacao, idProduto, qtde, valUn, valAcrecimo, "
        "valDesconto, subTotal, cancelado) VALUES (20, 20, 1, 1, 1234567.49, 0, 0, 1234567.49, "
        "'N')");
    const Args day{"MI0008", "--date", "2017-05-02"};
    const CliResult text = cli(Args{"verify"} + day);
    // The text for a person pads every amount to two decimals and puts a point between thousands.
    // The spaces are part of the expected text, so a change of column width fails here too.
    EXPECT_NE(text.out.find("VB             1.234.567,50  1.234.567,49       0,01  vermelho"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("Cancelamentos          0,00          0,00       0,00  verde"),
              std::string::npos)
        << text.out;
    const CliResult csv = cli(Args{"verify"} + day + Args{"--format", "csv"});
    // CSV is for programs: the comma stays as the decimal mark, but thousands are not separated
    // and trailing zeros go, so 1234567.50 becomes 1234567,5.
    EXPECT_NE(csv.out.find("pair;vendaBruta;1234567,5;1234567,49;0,01;red;"), std::string::npos)
        << csv.out;
    // The range covers the whole of May and --serial narrows it to the printer inserted above,
    // whose day is the 2nd.
    const Args month{"report", "--from", "2017-05-01", "--to", "2017-05-31", "--serial", "MI0008"};
    const CliResult report = cli(month);
    EXPECT_NE(report.out.find("MI0008           02/05/2017  0,01           0,00       0,00"),
              std::string::npos)
        << report.out;
    const CliResult page = cli(month + Args{"--format", "html"});
    EXPECT_NE(page.out.find("VB: 0,01\nCancelamentos: 0,00"), std::string::npos) << page.out;
}

TEST(CliTimeOut, ConnectingToAServerThatNeverAnswersGivesUpAfterTheTimeOut) {
    // The socket listens but accept is never called. The kernel still completes the TCP handshake
    // from the backlog, so the client does connect and then waits for a greeting that a MySQL
    // server would send first. The time-out therefore has to cover that wait and not just the TCP
    // connection.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    // The port stays 0 from the zeroed structure, which makes bind take a free one, so no fixed
    // port can clash with another program.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    // Reads back the port the kernel chose. It comes in network byte order, hence the ntohs where
    // the command line is built.
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // A steady clock, because a change of the system time during the wait would spoil the
    // measurement.
    const auto start = std::chrono::steady_clock::now();
    const CliResult r =
        runCli({"verify", "BE0001", "--date", "2017-01-13", "--host", "127.0.0.1", "--port",
                std::to_string(ntohs(address.sin_port)), "--connect-timeout", "1"},
               {{"CONFEREZ_PASSWORD", "x"}});
    const auto waited = std::chrono::steady_clock::now() - start;
    ::close(listener);
    EXPECT_EQ(r.status, 2);
    // rfind with position 0 can only match at the start, so a result of 0 means that the text
    // begins with the prefix. The tests below use the same idiom.
    EXPECT_EQ(r.err.rfind("SQL Error: ", 0), 0u) << r.err;
    // The explanation in the operator's language stands on a line of its own after the server
    // library's message.
    EXPECT_NE(r.err.find("\nTempo esgotado"), std::string::npos) << r.err;
    // The limit is well above the 1 second asked for, to leave room for starting the program on a
    // busy machine, yet low enough to fail if the option were ignored in favour of a long wait.
    EXPECT_LT(waited, std::chrono::seconds(8));
}

// --- the operator's language -----------------------------------------------------------------

// The rows of a CSV text as a real CSV reader takes them (Python's csv module), fields apart.
Json readCsv(const std::string& text, char separator) {
    // The process id keeps test processes that run at the same time from overwriting each other's
    // file. Calls within one process reuse the name, which works because each call removes its
    // file before returning.
    const std::string file = ::testing::TempDir() + "conferez-csv-" + std::to_string(::getpid());
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Python opens it. Binary mode keeps the line ends as the command wrote them.
    std::ofstream(file, std::ios::binary) << text;
    // The Python program sits in single quotes for the shell, so it may use only double quotes
    // inside. The separator is quoted as well, since a bare semicolon would end the shell command.
    // Opening with newline="" leaves line ends to the csv module, as it requires.
    const std::string command = std::string(
                                    "python3 -c 'import csv, json, sys; print(json.dumps("
                                    "list(csv.reader(open(sys.argv[1], newline=\"\"), "
                                    "delimiter=sys.argv[2]))))' ") +
                                file + " '" + separator + "'";
    const std::string out = test::commandOutput(command);
    std::remove(file.c_str());
    // An array of rows, each an array of strings: amounts and empty fields come back as text,
    // never as numbers or null.
    return Json::parse(out);
}

TEST_F(CliTest, CsvSeparatesFieldsWithASemicolonAsBrazilianSpreadsheetsExpect) {
    const Args report{"report", "--from", "2017-01-12", "--to", "2017-01-13", "--format", "csv"};
    const CliResult r = cli(report);
    // The header is compared as raw text, before any CSV reader, so that the separator itself is
    // checked and not only the fields.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              "serial;date;vendaBruta_difference;cancelamentos_difference;descontos_difference;"
              "acrescimos_difference;VendaLiquida_difference;status;note;iat;iatSource;count");
    const Json rows = readCsv(r.out, ';');
    // Five rows with the header, which is row 0. The size is asserted because the next check
    // indexes into the rows.
    ASSERT_EQ(rows.size(), 5u) << r.out;
    EXPECT_EQ(rows[2], Json::parse(R"(["BE0001", "2017-01-13", "0,01", "0", "0", "0", "0,01",
                                       "DIFF", "", "arredondamento", "default", ""])"));

    // Another separator, when a script wants one; a serial number holding it is quoted.
    const CliResult tabs = cli(report + Args{"--csv-separator", "tab"});
    // Read with its own separator, the tabbed output must give the very same fields: the option
    // changes how they are divided and nothing else.
    EXPECT_EQ(readCsv(tabs.out, '\t'), rows);
    const CliResult quoted =
        cli({"report", "--from", "2017-02-01", "--to", "2017-02-01", "--format", "csv"});
    EXPECT_EQ(readCsv(quoted.out, ';')[1][0], "Q\"1,2\\");
    // A separator is one character or a word such as tab; two arbitrary characters are refused as
    // a usage error.
    const CliResult bad = cli(report + Args{"--csv-separator", "ab"});
    EXPECT_EQ(bad.status, 2);
}

TEST_F(CliTest, DatesAreTakenInBothFormsAndShownAsTheWindowShowsThem) {
    const CliResult iso = cli({"verify", "BE0001", "--date", "2017-01-13"});
    const CliResult brazilian = cli({"verify", "BE0001", "--date", "13/01/2017"});
    // Comparing the whole output shows that the form typed leaves no trace: both give the same
    // day, shown as DD/MM/AAAA.
    EXPECT_EQ(iso.out, brazilian.out);
    EXPECT_EQ(iso.status, brazilian.status);
    EXPECT_EQ(iso.out.rfind("Impressora BE0001  data 13/01/2017  IAT arredondamento (padrão, sem "
                            "modo guardado para esta impressora)\n",
                            0),
              0u)
        << iso.out;
    const CliResult json = cli({"verify", "BE0001", "--date", "13/01/2017", "--format", "json"});
    EXPECT_EQ(Json::parse(json.out)["date"], "2017-01-13") << "programs keep reading AAAA-MM-DD";
    // The two ends of a range may be typed in different forms.
    const CliResult range = cli({"report", "--from", "12/01/2017", "--to", "2017-01-13"});
    // The range includes the 13th, where BE0001 differs by 0,01, hence 1 and not 0.
    EXPECT_EQ(range.status, 1);
    EXPECT_EQ(
        range.out.rfind("Reduções Z de 12/01/2017 a 13/01/2017, IAT arredondamento (padrão)\n", 0),
        0u);
}

// --- errors, help and the command line ----------------------------------------------------

TEST_F(CliTest, AnErrorPrintsTheErrorBoxText) {
    test::TestDatabase empty;  // no tables
    // A fault the server names without one of the common reasons: the full stop the error box
    // adds, and nothing after it.
    test::TestDatabase brokenView;
    // A view can be created only while its table exists, so the table is made first and dropped
    // last. The view then remains under the name the commands read, and the server reports it as
    // invalid instead of missing.
    brokenView.exec("CREATE TABLE reducoes_gone (nope INT)");
    brokenView.exec("CREATE VIEW reducoes AS SELECT nope FROM reducoes_gone");
    brokenView.exec("DROP TABLE reducoes_gone");
    struct Case {
        // A reference, so both databases must outlive the loop; they are declared before it.
        const test::TestDatabase& database;
        // The whole expected standard error, or empty for the broken view, whose message is
        // checked in parts because its wording is the server's own.
        std::string err;
    };
    for (const Case& c : {Case{empty, "SQL Error: Table '" + empty.name() +
                                          ".reducoes' doesn't exist\nFalta uma tabela no banco de "
                                          "dados: confira se o banco escolhido é o do movimento "
                                          "da loja.\n"},
                          Case{brokenView, ""}}) {
        for (const Args& command : {Args{"verify", "BE0001", "--date", "2017-01-13"},
                                    Args{"correct", "BE0001", "--date", "2017-01-13"},
                                    Args{"report", "--from", "2017-01-13", "--to", "2017-01-13"}}) {
            // runCli and not cli, as the command has to reach the case's database instead of the
            // fixture's.
            const CliResult r = runCli(command + connection(c.database.name()),
                                       {{"CONFEREZ_PASSWORD", test::serverAddress().password}});
            if (c.err.empty()) {
                EXPECT_EQ(r.err.rfind("SQL Error: View '" + brokenView.name() + ".reducoes'", 0),
                          0u)
                    << r.err;
                // The last six characters, the line end included: the server's sentence ends in
                // "them" and the full stop is added to it.
                EXPECT_EQ(r.err.substr(r.err.size() - 6), "them.\n") << r.err;
                // The first line end is also the last character, so the message is a single line
                // with no explanation below it.
                EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
            } else {
                EXPECT_EQ(r.err, c.err);
            }
            // Nothing half-made reaches standard output, so a script that reads it never takes an
            // error for a result.
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.status, 2);
        }
    }
}

TEST_F(CliTest, ThePortGoesToTheConnection) {
    const CliResult tcp = runCli(Args{"verify", "BE0001", "--date", "2017-01-13"} +
                                     connection(database.name(), /*overTcp=*/true),
                                 {{"CONFEREZ_PASSWORD", test::serverAddress().password}});
    // Status 1 is the known difference of BE0001 on the 13th. It can come only from data that was
    // read, whereas a failed connection would give 2.
    EXPECT_EQ(tcp.status, 1) << tcp.err;

    // Nothing listens on this port, so the connection is refused at once and no time-out is
    // needed.
    const CliResult refused =
        runCli({"verify", "BE0001", "--date", "2017-01-13", "--host", "127.0.0.1", "--port",
                std::to_string(test::closedLoopbackPort()), "--database", database.name()},
               {{"CONFEREZ_PASSWORD", ""}});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err.rfind("SQL Error: ", 0), 0u) << refused.err;
}

struct UsageCase {
    // Becomes the end of the test's name, where GoogleTest takes only letters, digits and
    // underscores, and has to be unique among the cases.
    const char* name;
    Args args;
    // The first line of standard error without the program's name, which the test puts in front.
    std::string message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// UsageCase. Without it a failure would print the parameter as raw bytes.
void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

// CliTest already derives from the GoogleTest base class, so only the parameter interface is added
// here.
class UsageTest : public CliTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageTest, NamesTheOptionAndExitsWithTwo) {
    const UsageCase& c = GetParam();
    // The connection options first, so that the case's own last argument stays the last.
    const CliResult r = runCli(connection(database.name()) + c.args);
    // Only the first line is pinned; what may follow it is left open.
    EXPECT_EQ(firstLine(r.err), "conferez-cli: " + c.message);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 2);
}

// Many values lie just past a limit: 29 February of a common year, 31 April, time-out 0 where 1 is
// the least. Options are given both as two arguments and joined by an equals sign. The list of
// date forms is longer for --from of report, which also takes mes-passado. The password case
// expects a message that does not echo the value typed.
INSTANTIATE_TEST_SUITE_P(
    BadCommandLines, UsageTest,
    ::testing::Values(
        UsageCase{
            "MonthOutOfRange",
            {"verify", "BE0001", "--date", "2017-13-01"},
            "--date: '2017-13-01' não é uma data válida (AAAA-MM-DD, DD/MM/AAAA, hoje, ontem, -N)"},
        UsageCase{
            "NotALeapYear",
            {"verify", "BE0001", "--date=2017-02-29"},
            "--date: '2017-02-29' não é uma data válida (AAAA-MM-DD, DD/MM/AAAA, hoje, ontem, -N)"},
        UsageCase{
            "OtherDateLayout",
            {"correct", "BE0001", "--date", "13-01-2017"},
            "--date: '13-01-2017' não é uma data válida (AAAA-MM-DD, DD/MM/AAAA, hoje, ontem, -N)"},
        UsageCase{
            "NoSuchBrazilianDay",
            {"verify", "BE0001", "--date", "31/04/2017"},
            "--date: '31/04/2017' não é uma data válida (AAAA-MM-DD, DD/MM/AAAA, hoje, ontem, -N)"},
        UsageCase{"BadFrom",
                  {"report", "--from", "2017-1-1", "--to", "2017-01-31"},
                  "--from: '2017-1-1' não é uma data válida (AAAA-MM-DD, DD/MM/AAAA, hoje, ontem, "
                  "-N, mes-passado)"},
        UsageCase{"NoSuchTimeOut",
                  {"verify", "BE0001", "--date", "2017-01-13", "--connect-timeout", "0"},
                  "--connect-timeout: '0' não é um número de segundos (1 a 86400)"},
        UsageCase{"ToBeforeFrom",
                  {"report", "--from", "2017-01-13", "--to", "2017-01-12"},
                  "--to: '2017-01-12' é anterior a --from '2017-01-13'"},
        UsageCase{"UnknownOption",
                  {"verify", "BE0001", "--date", "2017-01-13", "--colour"},
                  "--colour: opção desconhecida"},
        UsageCase{"OptionOfAnotherCommand",
                  {"verify", "BE0001", "--date", "2017-01-13", "--dry-run"},
                  "--dry-run: não é uma opção de verify"},
        UsageCase{"DateIsRequired", {"verify", "BE0001"}, "--date: obrigatória em verify"},
        UsageCase{"SerialIsRequired",
                  {"correct", "--date", "2017-01-13"},
                  "correct: falta o número de série (SERIAL) da impressora"},
        UsageCase{"MissingValue", {"report", "--from"}, "--from: falta o valor"},
        UsageCase{"BadIat",
                  {"verify", "BE0001", "--date", "2017-01-13", "--iat", "meio"},
                  "--iat: 'meio' não é um modo (arredondamento ou truncamento)"},
        UsageCase{"BadFormat",
                  {"verify", "BE0001", "--date", "2017-01-13", "--format", "xml"},
                  "--format: 'xml' não é um formato (text, csv ou json; html em report; xlsx)"},
        UsageCase{"XlsxNeedsAFile",
                  {"verify", "BE0001", "--date", "2017-01-13", "--format", "xlsx"},
                  "--format: 'xlsx' precisa de --output ARQUIVO"},
        UsageCase{"XlsxIsNoFormatOfUndo",
                  {"undo", "1", "--format", "xlsx", "--output", "desfeito.xlsx"},
                  "--format: 'xlsx' não é um formato de undo"},
        UsageCase{"BadPort",
                  {"verify", "BE0001", "--date", "2017-01-13", "--port", "70000"},
                  "--port: '70000' não é um número de porta (1 a 65535)"},
        UsageCase{
            "UnknownCommand",
            {"check"},
            "'check' não é um comando (verify, correct, report, explain, journal, undo ou iat)"},
        UsageCase{"NoCommand",
                  {},
                  "falta o comando (verify, correct, report, explain, journal, undo ou iat)"},
        UsageCase{"UndoNeedsARun",
                  {"undo"},
                  "undo: falta o número da execução (RUN) ou do lote (--batch) no diário"},
        UsageCase{"UndoRunIsANumber", {"undo", "1x"}, "RUN: '1x' não é um número de execução"},
        UsageCase{"PasswordArgumentIsRefusedWithoutRepeatingIt",
                  {"verify", "BE0001", "--date", "2017-01-13", "--password=hunter2"},
                  "--password: a senha nunca é lida da linha de comando; use CONFEREZ_PASSWORD "
                  "ou a senha padrão"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliHelp, ForTheProgramAndEachCommand) {
    // Help is asked for before the command, after it and in the short form. Only the first line of
    // each text is compared in full.
    const std::vector<std::pair<Args, std::string>> cases{
        {{"--help"}, "Uso: conferez-cli COMANDO [OPÇÕES]"},
        {{"verify", "--help"}, "Uso: conferez-cli verify SERIAL --date DATA [OPÇÕES]"},
        {{"correct", "-h"},
         "Uso: conferez-cli correct SERIAL --date DATA | --from DATA --to DATA [--serial "
         "SERIAL]... "
         "[OPÇÕES]"},
        {{"--help", "report"}, "Uso: conferez-cli report --from DATA --to DATA [OPÇÕES]"}};
    for (const auto& [args, usage] : cases) {
        // No connection and no password are passed, so help has to work without a server.
        const CliResult r = runCli(args);
        EXPECT_EQ(firstLine(r.out), usage);
        EXPECT_NE(r.out.find("--format FORMATO"), std::string::npos);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// A command that needs no connection lists none of the server's options, the password or --iat;
// the others list them.
TEST(CliHelp, ListsOnlyTheOptionsTheCommandUses) {
    // The flag says whether the command's help must list the connection options.
    const std::vector<std::pair<std::string, bool>> commands{
        {"journal", false}, {"iat", false}, {"verify", true}, {"undo", true}};
    for (const auto& [command, connects] : commands) {
        const CliResult r = runCli({command, "--help"});
        for (const char* option :
             {"--host", "--socket", "--connect-timeout", "--iat MODO", "CONFEREZ_PASSWORD"}) {
            // The Windows program is not held to either answer for --socket, so that option is
            // skipped there.
            if (!windowsUnderTest() || std::string(option) != "--socket") {
                // Comparing the two truth values checks both ways: the option must be present
                // where the flag is true and absent where it is false.
                EXPECT_EQ(r.out.find(option) != std::string::npos, connects)
                    << command << " " << option << "\n"
                    << r.out;
            }
        }
        EXPECT_NE(r.out.find("--format FORMATO"), std::string::npos) << command;
    }
}

}  // namespace
}  // namespace conferez::testing
