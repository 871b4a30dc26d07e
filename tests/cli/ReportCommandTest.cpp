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

// Runs the program's report command against the fixture database and compares its standard output,
// standard error and exit status with expected values, in text, CSV, JSON and HTML. The tests pass
// an argument list to cli() and read the result, except the terminal test, which builds its
// connection arguments itself. A status of 0 means that nothing needs a look, 1 that the report
// holds a finding such as a difference, a gap or a silent printer, and 2 that the arguments were
// refused. The text layouts are driven by a table of ReportCase values. The expected serials,
// dates and amounts come from the fixture's rows, so a change to those rows must be carried into
// these strings.
TEST_F(CliTest, ReportListsEveryPrinterAndDayInTheRange) {
    const CliResult r = cli({"report", "--from", "2017-01-12", "--to", "2017-01-13", "--format",
                             "csv", "--csv-separator", ","});
    EXPECT_EQ(r.out,
              "serial,date,vendaBruta_difference,cancelamentos_difference,descontos_difference,"
              "acrescimos_difference,VendaLiquida_difference,status,note,iat,iatSource,count\n"
              "BE0001,2017-01-12,0,0,0,0,0,OK,,arredondamento,default,\n"
              "BE0001,2017-01-13,\"0,01\",0,0,0,\"0,01\",DIFF,,arredondamento,default,\n"
              "DR0002,2017-01-12,\"-0,5\",0,0,0,\"-0,5\",DIFF,,arredondamento,default,\n"
              "DR0002,2017-01-13,0,0,0,0,0,OK,,arredondamento,default,\n");
    EXPECT_EQ(r.err, "") << "no progress line when standard error is not a terminal";
    EXPECT_EQ(r.status, 1);
}

// One run of the text report. The test puts "report" before args, so args holds the options alone.
struct ReportCase {
    // Serves as the test's name suffix as well as its printed form, so it must be unique in the
    // table and hold only letters, digits and underscores, as GoogleTest demands.
    const char* name;
    Args args;
    int status;
    // The whole of standard output, compared character by character, so column padding and the
    // final newline count.
    std::string text;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in ReportCase's own
// namespace. Without it a failure would show the struct as raw bytes.
void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface adds GetParam() without a second ::testing::Test base. TestWithParam would
// bring one in beside the base that CliTest already has.
class ReportTest : public CliTest, public ::testing::WithParamInterface<ReportCase> {};

// The comparison is exact, so the table also fixes how columns are sized. The VB column is as wide
// as its widest cell: five characters beside "-0,50", four where 0,00 is the widest, and two, its
// heading alone, when only a silent printer's line is shown. The Observação heading appears only
// when a line carries a note.
TEST_P(ReportTest, PrintsOneAlignedLinePerReduction) {
    const ReportCase& c = GetParam();
    const CliResult r = cli(Args{"report"} + c.args);
    EXPECT_EQ(r.out, c.text);
    EXPECT_EQ(r.status, c.status);
}

// Days are counted with both ends: 12 to 31 January is 31 - 12 + 1 = 20. Silence is measured from
// a printer's last reduction to the end of the range. DR0002's last is on the 13th, so a range
// ending on the 15th leaves two days, accepted with --stale-after 2 (status 0) and reported with 1
// (status 1). Silent printers follow all the reductions, and the closing count mentions them only
// when there are some. The 2016 case has 366 days because of the leap year.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ReportTest,
    ::testing::Values(
        // No printer has a reduction on the 31st: each one's silence is a line of its own.
        ReportCase{"AllPrinters",
                   {"--from", "2017-01-12", "--to", "2017-01-31"},
                   1,
                   "Reduções Z de 12/01/2017 a 31/01/2017, IAT arredondamento (padrão)\n"
                   "Número de série  Data           VB  Cancelamentos  Descontos  Acréscimos  "
                   "Líquido  Situação               Observação\n"
                   "BE0001           12/01/2017   0,00           0,00       0,00        0,00    "
                   " 0,00  confere\n"
                   "BE0001           13/01/2017   0,01           0,00       0,00        0,00    "
                   " 0,01  diferença\n"
                   "DR0002           12/01/2017  -0,50           0,00       0,00        0,00    "
                   "-0,50  diferença\n"
                   "DR0002           13/01/2017   0,00           0,00       0,00        0,00    "
                   " 0,00  confere\n"
                   "ND0004           25/01/2017  10,00           0,00       0,00        0,00    "
                   "10,00  diferença\n"
                   "XX0003           20/01/2017   0,00           0,00       0,00        0,00    "
                   " 0,00  confere\n"
                   "BE0001           13/01/2017                                                 "
                   "       sem redução Z recente  sem redução Z desde 13/01/2017\n"
                   "DR0002           13/01/2017                                                 "
                   "       sem redução Z recente  sem redução Z desde 13/01/2017\n"
                   "ND0004           25/01/2017                                                 "
                   "       sem redução Z recente  sem redução Z desde 25/01/2017\n"
                   "XX0003           20/01/2017                                                 "
                   "       sem redução Z recente  sem redução Z desde 20/01/2017\n"
                   "20 dias, 4 impressoras, 6 reduções, 3 com diferença (ECF menos itens), 4 "
                   "impressoras sem redução Z "
                   "recente\n"},
        ReportCase{"OnePrinterEveryDayAgrees",
                   {"--serial", "DR0002", "--from", "2017-01-13", "--to", "2017-01-13"},
                   0,
                   "Reduções Z de 13/01/2017 a 13/01/2017, impressora DR0002, IAT arredondamento "
                   "(padrão)\n"
                   "Número de série  Data          VB  Cancelamentos  Descontos  Acréscimos  "
                   "Líquido  Situação\n"
                   "DR0002           13/01/2017  0,00           0,00       0,00        0,00     "
                   "0,00  confere\n"
                   "1 dia, 1 impressora, 1 redução, 0 com diferença (ECF menos itens)\n"},
        // A printer that rests on Sundays: two days without a reduction are allowed, three not.
        ReportCase{"StaleAfterAllowsTheDaysGiven",
                   {"--serial", "DR0002", "--from", "2017-01-13", "--to", "2017-01-15",
                    "--stale-after", "2"},
                   0,
                   "Reduções Z de 13/01/2017 a 15/01/2017, impressora DR0002, IAT arredondamento "
                   "(padrão)\n"
                   "Número de série  Data          VB  Cancelamentos  Descontos  Acréscimos  "
                   "Líquido  Situação\n"
                   "DR0002           13/01/2017  0,00           0,00       0,00        0,00     "
                   "0,00  confere\n"
                   "3 dias, 1 impressora, 1 redução, 0 com diferença (ECF menos itens)\n"},
        ReportCase{"StaleAfterOneDayTooFew",
                   {"--serial", "DR0002", "--from", "2017-01-13", "--to", "2017-01-15",
                    "--stale-after", "1", "--problems-only"},
                   1,
                   "Reduções Z de 13/01/2017 a 15/01/2017, impressora DR0002, IAT "
                   "arredondamento (padrão)\n"
                   "Número de série  Data        VB  Cancelamentos  Descontos  Acréscimos  "
                   "Líquido  Situação               Observação\n"
                   "DR0002           13/01/2017                                                 "
                   "    sem redução Z recente  sem redução Z desde 13/01/2017\n"
                   "3 dias, 1 impressora, 1 redução, 0 com diferença (ECF menos itens), 1 "
                   "impressora sem redução Z "
                   "recente\n"},
        ReportCase{"Truncation",
                   {"--serial", "XX0003", "--from", "2017-01-20", "--to", "2017-01-20", "--iat",
                    "truncamento"},
                   1,
                   "Reduções Z de 20/01/2017 a 20/01/2017, impressora XX0003, IAT truncamento "
                   "(--iat)\n"
                   "Número de série  Data          VB  Cancelamentos  Descontos  Acréscimos  "
                   "Líquido  Situação\n"
                   "XX0003           20/01/2017  0,01           0,00       0,00        0,00     "
                   "0,01  diferença\n"
                   "1 dia, 1 impressora, 1 redução, 1 com diferença (ECF menos itens)\n"},
        // A range without reductions is a finding too, besides the printer gone silent.
        ReportCase{"NoReductionInTheRange",
                   {"--serial", "DR0002", "--from", "2018-01-01", "--to", "2018-12-31"},
                   1,
                   "Reduções Z de 01/01/2018 a 31/12/2018, impressora DR0002, IAT "
                   "arredondamento (padrão)\n"
                   "Número de série  Data        VB  Cancelamentos  Descontos  Acréscimos  "
                   "Líquido  Situação               Observação\n"
                   "DR0002           13/01/2017                                                 "
                   "    sem redução Z recente  sem redução Z desde 13/01/2017\n"
                   "Nenhuma redução Z de 01/01/2018 a 31/12/2018.\n"
                   "365 dias, 1 impressora, 0 reduções, 0 com diferença (ECF menos itens), 1 "
                   "impressora sem redução Z "
                   "recente\n"},
        // Before a printer's first reduction it is not silent: the database does not know it yet.
        ReportCase{"NoPrinterBeforeTheFirstReduction",
                   {"--from", "2016-01-01", "--to", "2016-12-31"},
                   1,
                   "Reduções Z de 01/01/2016 a 31/12/2016, IAT arredondamento (padrão)\n"
                   "Nenhuma redução Z de 01/01/2016 a 31/12/2016.\n"
                   "366 dias, 0 impressoras, 0 reduções, 0 com diferença (ECF menos itens)\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// JSON keeps the amounts as strings with a decimal comma and without padding, "0" and "0,01",
// where the text report writes 0,00 and 0,01.
TEST_F(CliTest, ReportJsonHasOneObjectPerReduction) {
    const CliResult r = cli({"report", "--serial", "BE0001", "--from", "2017-01-12", "--to",
                             "2017-01-13", "--format", "json"});
    const Json out = Json::parse(r.out);
    // Parsed values are compared, so whitespace does not matter, but an additional or missing key
    // fails, and so does a different order of the two days.
    EXPECT_EQ(out["reductions"], Json::parse(R"([
        {"serial": "BE0001", "date": "2017-01-12", "differences": {"vendaBruta": "0",
         "cancelamentos": "0", "descontos": "0", "acrescimos": "0", "VendaLiquida": "0"},
         "status": "OK", "reductionsOfDay": 1, "iat": "arredondamento", "iatSource": "default"},
        {"serial": "BE0001", "date": "2017-01-13", "differences": {"vendaBruta": "0,01",
         "cancelamentos": "0", "descontos": "0", "acrescimos": "0", "VendaLiquida": "0,01"},
         "status": "DIFF", "reductionsOfDay": 1, "iat": "arredondamento",
         "iatSource": "default"}])"))
        << r.out;
    // One differing reduction is enough to make the whole report DIFF, although the 12th agrees.
    EXPECT_EQ(out["status"], "DIFF");
    EXPECT_EQ(r.status, 1);
}

// An item of DR0002's 12th whose gross no amount holds: the day cannot be summed in either mode,
// which its line says, and the report goes on with the printer's other day.
TEST_F(CliTest, ReportGivesADayItCannotSumAsAnErrorOfThatDayOnly) {
    // The quantity times the unit value is about 1.0E17. The row goes in before both runs below,
    // so the JSON and the text report meet the same failure.
    database.exec(
        "INSERT INTO itens (idMovimentacao, idProduto, qtde, valUn, valAcrecimo, valDesconto, "
        "cancelado) VALUES (6, 1, 999999999999, 99999, 0, 0, 'N')");
    const Args range{"report", "--serial", "DR0002", "--from", "2017-01-12", "--to", "2017-01-13"};
    const CliResult json = cli(range + Args{"--format", "json"});
    const Json out = Json::parse(json.out);
    // Asserted rather than expected because the lines below index elements 0 and 1 of a const
    // value, and an index past the end would be undefined behaviour.
    ASSERT_EQ(out["reductions"].size(), 2u) << json.out;
    EXPECT_EQ(out["reductions"][0]["status"], "ERROR");
    EXPECT_NE(out["reductions"][0]["error"].get<std::string>().find(
                  "os itens do dia não puderam ser somados em arredondamento"),
              std::string::npos);
    EXPECT_EQ(out["reductions"][1]["status"], "OK");
    // The failed day counts as a finding of the report, not as a failure of the run: the overall
    // status is DIFF, not ERROR, and the exit status is 1, not 2.
    EXPECT_EQ(out["status"], "DIFF");
    EXPECT_EQ(json.status, 1);

    const CliResult text = cli(range);
    // The serial is padded to its column of 15 and followed by two spaces. The printer's other day
    // shows 0,00, which needs a column of four, so four spaces straight after the date match a
    // line whose gross cell is blank.
    const std::size_t line = text.out.find("DR0002           12/01/2017    ");
    ASSERT_NE(line, std::string::npos) << text.out;
    // Cuts out this one line, so that the checks below cannot be met by text elsewhere in the
    // report. If no newline followed, the count would be too large and substr would stop at the
    // end of the text.
    const std::string shown = text.out.substr(line, text.out.find('\n', line) - line);
    // The spaces around the word tie the match to the status cell and not to a part of a longer
    // word.
    EXPECT_NE(shown.find(" erro "), std::string::npos) << shown;
    EXPECT_NE(shown.find("os itens do dia não puderam ser somados em arredondamento ("),
              std::string::npos)
        << shown;
    EXPECT_EQ(text.status, 1);
}

// GP0006 lacks CRZ 2 (before the range), 5 and 6 (inside it) and 8 (after it): each gap next to
// the range's reductions is a line of its own, and the report does not agree.
TEST_F(CliTest, ReportListsTheGapsOfEachPrintersCrzSequence) {
    // The range holds CRZ 3 on the 3rd, 4 on the 4th and 7 on the 7th. Their neighbours outside
    // it, on 1 and 10 April, are what reveal the gaps at its edges.
    const Args range{"report", "--serial", "GP0006", "--from", "2017-04-03", "--to", "2017-04-07"};
    const CliResult json = cli(range + Args{"--format", "json"});
    EXPECT_EQ(json.status, 1) << json.err;
    const Json out = Json::parse(json.out);
    EXPECT_EQ(out["reductions"].size(), 3u);
    // A gap is one object however many numbers it spans: between CRZ 4 and CRZ 7 it runs from
    // firstCrz 5 to lastCrz 6. The after and before dates are those of the reductions on either
    // side, which may lie outside the range asked for.
    EXPECT_EQ(out["missingReductions"], Json::parse(R"([
        {"serial": "GP0006", "firstCrz": 2, "lastCrz": 2, "after": "2017-04-01",
         "before": "2017-04-03", "status": "MISSING"},
        {"serial": "GP0006", "firstCrz": 5, "lastCrz": 6, "after": "2017-04-04",
         "before": "2017-04-07", "status": "MISSING"},
        {"serial": "GP0006", "firstCrz": 8, "lastCrz": 8, "after": "2017-04-07",
         "before": "2017-04-10", "status": "MISSING"}])"));
    // All three reductions agree, so the gaps alone make the report DIFF.
    EXPECT_EQ(out["status"], "DIFF");

    const CliResult csv = cli(range + Args{"--format", "csv", "--csv-separator", ","});
    EXPECT_EQ(csv.status, 1);
    // CSV has no separate list, so each gap stands among the reductions where its numbers belong.
    // Its date and amounts stay empty, and the neighbours' dates appear in the note as DD/MM/YYYY
    // while the date column uses YYYY-MM-DD.
    EXPECT_EQ(csv.out,
              "serial,date,vendaBruta_difference,cancelamentos_difference,descontos_difference,"
              "acrescimos_difference,VendaLiquida_difference,status,note,iat,iatSource,count\n"
              "GP0006,,,,,,,MISSING,CRZ 2 faltando entre 01/04/2017 e 03/04/2017,,,\n"
              "GP0006,2017-04-03,0,0,0,0,0,OK,,arredondamento,default,\n"
              "GP0006,2017-04-04,0,0,0,0,0,OK,,arredondamento,default,\n"
              "GP0006,,,,,,,MISSING,CRZ 5 a 6 faltando entre 04/04/2017 e 07/04/2017,,,\n"
              "GP0006,2017-04-07,0,0,0,0,0,OK,,arredondamento,default,\n"
              "GP0006,,,,,,,MISSING,CRZ 8 faltando entre 07/04/2017 e 10/04/2017,,,\n");

    // One day: CRZ 4 follows 3 and comes before 7, so only the gap after it is next to it.
    const CliResult day = cli({"report", "--serial", "GP0006", "--from", "2017-04-04", "--to",
                               "2017-04-04", "--format", "json"});
    EXPECT_EQ(Json::parse(day.out)["missingReductions"].size(), 1u);
}

// The silent printer and the silent range in the formats that programs read.
TEST_F(CliTest, ReportGivesTheSilentPrinterAndRangeToPrograms) {
    // BE0001's last reduction is on the 13th, so this range ends one day later. Without
    // --stale-after, that single day already makes the printer silent.
    const Args day{"report", "--serial", "BE0001", "--from", "2017-01-14", "--to", "2017-01-14"};
    const CliResult json = cli(day + Args{"--format", "json"});
    EXPECT_EQ(json.status, 1) << json.err;
    const Json out = Json::parse(json.out);
    // An empty list, not null or an absent key, so a reading program can loop over it without a
    // special case.
    EXPECT_EQ(out["reductions"], Json::array());
    EXPECT_EQ(out["stalePrinters"], Json::parse(R"([
        {"serial": "BE0001", "lastReduction": "2017-01-13", "status": "STALE"}])"));
    EXPECT_EQ(out["noReductionInRange"], true);
    // The silent printer still counts as one printer although no reduction was read.
    EXPECT_EQ(out["summary"], Json::parse(R"({"days": 1, "printers": 1, "reductions": 0,
        "differing": 0, "missingReductions": 0, "stalePrinters": 1})"));
    EXPECT_EQ(out["status"], "DIFF");

    const CliResult csv = cli(day + Args{"--format", "csv", "--csv-separator", ","});
    EXPECT_EQ(csv.status, 1);
    // In a STALE line the date column holds the last reduction, here the day before the range
    // starts. The NO_REDUCTION line speaks for the range, so it names no serial and no date.
    EXPECT_EQ(csv.out,
              "serial,date,vendaBruta_difference,cancelamentos_difference,descontos_difference,"
              "acrescimos_difference,VendaLiquida_difference,status,note,iat,iatSource,count\n"
              "BE0001,2017-01-13,,,,,,STALE,sem redução Z desde 13/01/2017,,,\n"
              ",,,,,,,NO_REDUCTION,nenhuma redução Z na faixa,,,\n");
}

// --problems-only keeps the lines that need a look, whatever the format; the counts stay whole.
TEST_F(CliTest, ReportProblemsOnlyInEveryFormat) {
    const Args range{"report", "--from", "2017-01-12", "--to", "2017-01-13", "--problems-only"};
    struct Case {
        const char* format;
        std::string out;
    };
    // Two of the four reductions differ, and only those two are listed, while the counts still say
    // 4 read. No --csv-separator is given here, so fields are split by semicolons and 0,01 needs
    // no quotes, unlike in the comma-separated tests.
    const Case cases[] = {
        {"text",
         "Reduções Z de 12/01/2017 a 13/01/2017, IAT arredondamento (padrão)\n"
         "Número de série  Data           VB  Cancelamentos  Descontos  Acréscimos  Líquido  "
         "Situação\n"
         "BE0001           13/01/2017   0,01           0,00       0,00        0,00     0,01  "
         "diferença\n"
         "DR0002           12/01/2017  -0,50           0,00       0,00        0,00    -0,50  "
         "diferença\n"
         "2 dias, 2 impressoras, 4 reduções, 2 com diferença (ECF menos itens)\n"},
        {"csv",
         "serial;date;vendaBruta_difference;cancelamentos_difference;descontos_difference;"
         "acrescimos_difference;VendaLiquida_difference;status;note;iat;iatSource;count\n"
         "BE0001;2017-01-13;0,01;0;0;0;0,01;DIFF;;arredondamento;default;\n"
         "DR0002;2017-01-12;-0,5;0;0;0;-0,5;DIFF;;arredondamento;default;\n"
         // The whole run's summary: what was read, so that nothing to look at is not nothing
         // read.
         ";;;;;;;SUMMARY;days;;;2\n"
         ";;;;;;;SUMMARY;printers;;;2\n"
         ";;;;;;;SUMMARY;reductions;;;4\n"
         ";;;;;;;SUMMARY;differing;;;2\n"
         ";;;;;;;SUMMARY;missingReductions;;;0\n"
         ";;;;;;;SUMMARY;stalePrinters;;;0\n"},
    };
    for (const Case& c : cases) {
        const CliResult r = cli(range + Args{"--format", c.format});
        EXPECT_EQ(r.status, 1) << c.format;
        EXPECT_EQ(r.out, c.out) << c.format;
    }
    const CliResult json = cli(range + Args{"--format", "json"});
    EXPECT_EQ(json.status, 1);
    const Json out = Json::parse(json.out);
    EXPECT_EQ(out["problemsOnly"], true);
    // The size is checked first because the loop below would pass without testing a thing if the
    // list were empty.
    ASSERT_EQ(out["reductions"].size(), 2u) << json.out;
    for (const Json& reduction : out["reductions"]) EXPECT_EQ(reduction["status"], "DIFF");
    // Counted before the filter: 4 reductions read, though the list above holds 2.
    EXPECT_EQ(out["summary"]["reductions"], 4);
    EXPECT_EQ(out["summary"]["differing"], 2);
    EXPECT_EQ(out["status"], "DIFF");
}

// --from and --to relative to a today that the test fixes (CONFEREZ_TODAY, a test hook).
TEST_F(CliTest, ReportTakesDatesRelativeToToday) {
    struct Case {
        const char* today;
        // Needs at least two elements, because the failure messages below print range[1].
        Args range;
        // The dates that the report must work out, compared with the from and to that its JSON
        // repeats.
        const char* from;
        const char* to;
    };
    // As --from, mes-passado means the first day of the previous month, as --to its last day, and
    // given alone it sets both ends. An explicit other end wins, as with 2016-12-20. Thirty days
    // before 1 March 2017 is 30 January, since 28 of them only reach 1 February. The January cases
    // cross into the previous year, and February 2016 ends on the 29th. A value such as -1 must be
    // read as a date and not as an option, whether it follows a space or an equals sign.
    const Case cases[] = {
        {"2017-01-13", {"--from", "ontem", "--to", "hoje"}, "2017-01-12", "2017-01-13"},
        {"2017-01-13", {"--from", "-1", "--to", "-0"}, "2017-01-12", "2017-01-13"},
        {"2017-03-01", {"--from=-30", "--to", "ontem"}, "2017-01-30", "2017-02-28"},
        {"2017-03-15", {"--from", "mes-passado"}, "2017-02-01", "2017-02-28"},
        {"2016-03-10", {"--to", "mes-passado"}, "2016-02-01", "2016-02-29"},
        {"2017-01-05", {"--from", "mes-passado", "--to", "ontem"}, "2016-12-01", "2017-01-04"},
        {"2017-01-05", {"--to", "mes-passado", "--from", "2016-12-20"}, "2016-12-20", "2016-12-31"},
    };
    for (const Case& c : cases) {
        const CliResult r =
            cli(Args{"report", "--format", "json"} + c.range, {{"CONFEREZ_TODAY", c.today}});
        // Whether a range has findings depends on the fixture and does not matter here, so 0 and 1
        // both pass. Status 2 would mean that the dates were refused, and the output could not be
        // relied on to parse as JSON.
        ASSERT_NE(r.status, 2) << c.today << " " << c.range[1] << ": " << r.err;
        const Json out = Json::parse(r.out);
        EXPECT_EQ(out["from"], c.from) << c.today << " " << c.range[1];
        EXPECT_EQ(out["to"], c.to) << c.today << " " << c.range[1];
    }
    // A word outside the accepted list stops the run, and the message must name the option, the
    // rejected value and the forms that are allowed.
    const CliResult refused =
        cli({"report", "--from", "anteontem", "--to", "hoje"}, {{"CONFEREZ_TODAY", "2017-01-13"}});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("--from: 'anteontem' não é uma data válida (AAAA-MM-DD, DD/MM/AAAA, "
                               "hoje, ontem, -N, mes-passado)"),
              std::string::npos)
        << refused.err;
}

// --csv-bom puts the byte-order mark a Portuguese Excel needs before the CSV, and only there.
TEST_F(CliTest, ReportCsvByteOrderMark) {
    const Args range{"report", "--from", "2017-01-12", "--to", "2017-01-13"};
    const std::string bom = "\xEF\xBB\xBF";
    const CliResult with = cli(range + Args{"--format", "csv", "--csv-bom"});
    // Three bytes of mark and the six letters of "serial", the first heading: nothing may stand
    // between them.
    EXPECT_EQ(with.rawOut.substr(0, bom.size() + 6), bom + "serial") << with.rawOut;
    const CliResult without = cli(range + Args{"--format", "csv"});
    EXPECT_EQ(without.rawOut.substr(0, 6), "serial");
    // With another format the option is accepted but has no effect, so the JSON still starts with
    // its brace.
    const CliResult json = cli(range + Args{"--format", "json", "--csv-bom"});
    EXPECT_EQ(json.rawOut.substr(0, 1), "{");
    // The two options contradict each other, and the run is refused rather than letting the last
    // one win.
    const CliResult both = cli(range + Args{"--format", "csv", "--csv-bom", "--no-csv-bom"});
    EXPECT_EQ(both.status, 2);
}

TEST_F(CliTest, ReportWritesTheMonthPageIntoAFile) {
    // The process id keeps test processes that run at the same time from writing the same file.
    const std::string page =
        ::testing::TempDir() + "conferez-month-" + std::to_string(::getpid()) + ".html";
    const CliResult r = cli({"report", "--from", "2017-04-01", "--to", "2017-04-10", "--serial",
                             "GP0006", "--format", "html", "--output", programPath(page)});
    EXPECT_EQ(r.status, 1) << r.err;
    // With --output the page goes to the file alone, and standard output stays empty.
    EXPECT_EQ(r.out, "");
    std::ifstream in(page);
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The page is already in memory, so the file can go before the checks and is not left behind
    // when one of them fails.
    std::remove(page.c_str());
    EXPECT_NE(html.find("data-date=\"2017-04-03\" data-status=\"agrees\""), std::string::npos);
    // A day without a reduction is marked when a missing CRZ can belong to it: CRZ 2 falls between
    // 1 and 3 April, hence the 2nd. The 5th and the 8th below come from the gaps between CRZ 4 and
    // 7 and between CRZ 7 and 9.
    EXPECT_NE(html.find("data-date=\"2017-04-02\" data-status=\"missing-reduction\""),
              std::string::npos);
    EXPECT_NE(html.find("data-date=\"2017-04-05\" data-status=\"missing-reduction\""),
              std::string::npos);
    EXPECT_NE(html.find("data-date=\"2017-04-08\" data-status=\"missing-reduction\""),
              std::string::npos);
    // The cell counts missing numbers, not gaps: three gaps, one of them two numbers long, make 4.
    EXPECT_NE(html.find("<td class=\"count\">4</td>"), std::string::npos)
        << "four reductions missing: 2, 5, 6 and 8";
    // These commands take the same printer and a date but have no month page, so --format html is
    // refused as a usage error.
    for (const char* other : {"verify", "correct", "explain"}) {
        const CliResult refused =
            cli({other, "GP0006", "--date", "2017-04-03", "--format", "html"});
        EXPECT_EQ(refused.status, 2);
    }
}

// The counterpart of the first test, which expects standard error to stay empty when it is not a
// terminal. The connection options and the password are supplied by hand here because the run goes
// through runCliOnTerminal and not through cli().
TEST_F(CliTest, ReportShowsProgressOnATerminal) {
    const test::ServerAddress& a = test::serverAddress();
    const CliResult r = runCliOnTerminal(
        Args{"report", "--from", "2017-01-12", "--to", "2017-01-13"} + connection(database.name()),
        {{"CONFEREZ_PASSWORD", a.password}}, "\n", "");
    // The total is known from the first line on: two printers with two days each make 4, counted
    // by serial and then by date, so BE0001's 12th comes first and DR0002's 13th last.
    EXPECT_NE(r.out.find("[1/4] BE0001 2017-01-12"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[4/4] DR0002 2017-01-13"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace conferez::testing
