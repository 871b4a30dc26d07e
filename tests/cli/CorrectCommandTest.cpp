// correct: the row written, the dry run, the closing verification.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CliFixture.h"

namespace conferez::testing {
namespace {

// Runs the correct command on the fixture's days and checks what it reports against what the
// database then holds. Most tests take a dump before the command and compare it afterwards, or
// read the one item that BE0001's correction on the 13th would change. Beside the plain correction
// they cover the dry run, totals no row can take, values the server refuses, a day without a
// reduction, the wrong IAT mode and a journal that cannot be written. Status 0 means the totals
// agree at the end, 1 that a difference remains, 2 an error and 3 that there was no reduction to
// check.
TEST_F(CliTest, CorrectWritesTheDifferenceAndShowsTheRowAndTheClosingVerification) {
    const std::string before = dump();
    const CliResult r = cli({"correct", "BE0001", "--date", "2017-01-13", "--format", "json"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0) << "the closing verification agrees";
    const Json out = Json::parse(r.out);
    // The printer's net sale is 0,01 above the items, so the unit price of item 4 goes from 89,99
    // to 90. Amounts in JSON are strings with a decimal comma and no trailing zeros.
    EXPECT_EQ(out["writes"], Json::parse(R"([{"idItem": "4", "idMovimentacao": "4",
        "column": "valUn", "old": "89,99", "new": "90"}])"));
    // Pair 4 is the net sale, the last of the five totals counted from 0. Printer and items both
    // stand at 185 once the cent is added.
    EXPECT_EQ(out["after"]["pairs"][4]["ecf"], "185");
    EXPECT_EQ(out["after"]["pairs"][4]["sales"], "185");
    EXPECT_EQ(out["status"], "OK");
    EXPECT_EQ(out["locking"], "transaction");

    // That one value, and nothing else, changed.
    EXPECT_EQ(database.queryScalar("SELECT valUn FROM itens WHERE idItem = 4"), "90.0000");
    // Puts the old price back by hand. If the dump then equals the first one, the correction
    // touched nothing but this value.
    database.exec("UPDATE itens SET valUn = 89.99 WHERE idItem = 4");
    EXPECT_EQ(dump(), before);
}

TEST_F(CliTest, DryRunReportsTheSameRowAndLeavesEveryTableUnchanged) {
    const std::string before = dump();
    // Text pads the new price to 90,00 while CSV and JSON give 90. The CSV line says would-change,
    // so a script can tell a dry run from a written change.
    const std::vector<std::pair<std::string, std::string>> formats{
        {"text", "       4               4  valUn      89,99  90,00\n"},
        {"csv", "correction;would-change;;;;;;;4;4;valUn;89,99;90\n"},
        {"json",
         R"([{"column":"valUn","idItem":"4","idMovimentacao":"4","new":"90","old":"89,99"}])"}};
    for (const auto& [format, changedRow] : formats) {
        SCOPED_TRACE(format);
        const CliResult r =
            cli({"correct", "BE0001", "--date", "2017-01-13", "--dry-run", "--format", format});
        // nlohmann::json sorts the keys of an object and dump() without an argument adds no
        // spaces, which is why the expected JSON runs column, idItem, idMovimentacao, new, old,
        // whatever order the command printed.
        const std::string shown =
            format == "json" ? nlohmann::json::parse(r.out)["writes"].dump() : r.out;
        EXPECT_NE(shown.find(changedRow), std::string::npos) << r.out;
        EXPECT_EQ(r.status, 1) << "nothing written, so the difference remains";
        // Checked after each format, so a write is blamed on the run that made it.
        EXPECT_EQ(dump(), before);
    }
}

// ND0004 on the 25th: its one sold item has no unit price, so no row can take the net sale's
// 10,00 (nor, then, the gross sale's, which is never corrected). Every format says which totals
// stay different, by how much and why, in a dry run as in a run.
TEST_F(CliTest, CorrectSaysWhichTotalNoRowCanTakeAndWhy) {
    const std::string why =
        "nenhum item vendido com quantidade 1 ou mais e valores preenchidos entre os cupons do dia";
    // In the JSON line the keys are in alphabetical order, as the parsed object is dumped again
    // before the comparison.
    const std::vector<std::pair<std::string, std::string>> formats{
        {"text", "  Líquido: 10,00 (" + why + ")\n"},
        {"csv", "correction;unresolved;VendaLiquida;;;10;;" + why + "\n"},
        {"json", R"({"difference":"10","message":")" + why +
                     R"(","reason":"no-sold-item","total":"VendaLiquida"}])"}};
    // The real run comes first and the dry run follows on the same database. Both can expect the
    // same lines because the real run finds no row to write.
    for (const Args& extra : {Args{}, Args{"--dry-run"}}) {
        for (const auto& [format, line] : formats) {
            SCOPED_TRACE(format + (extra.empty() ? "" : " --dry-run"));
            const CliResult r =
                cli(Args{"correct", "ND0004", "--date", "2017-01-25", "--format", format} + extra);
            const std::string shown =
                format == "json" ? nlohmann::json::parse(r.out)["unresolved"].dump() : r.out;
            EXPECT_NE(shown.find(line), std::string::npos) << r.out;
            // The total stays different in both kinds of run, so neither may end in 0.
            EXPECT_EQ(r.status, 1);
        }
    }
    EXPECT_NE(cli({"correct", "ND0004", "--date", "2017-01-25"})
                  .out.find("Totais que ficam diferentes depois da correção:\n"),
              std::string::npos);
}

TEST_F(CliTest, CorrectWhenEverythingAgreesShowsDadosOkAndWritesNothing) {
    const std::string before = dump();
    for (const Args& extra : {Args{}, Args{"--dry-run"}}) {
        const CliResult r = cli(Args{"correct", "BE0001", "--date", "2017-01-12"} + extra);
        // Two checks in one text: the list of rows is empty and the message directly below it is
        // the one for agreement.
        EXPECT_NE(r.out.find("  (nenhuma linha)\n  mensagem: Dados Ok\n"), std::string::npos)
            << r.out;
        // Unlike the dry run on the 13th, this one ends in 0, since no difference is left to
        // correct.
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
    // The verification after the attempt is still printed, so the operator sees the totals as they
    // now stand.
    EXPECT_NE(r.out.find("Depois da correção:\n"), std::string::npos) << r.out;
    // The closing verdict is left out: after an error the output gives no overall state that could
    // be taken for a result.
    EXPECT_EQ(r.out.find("Situação:"), std::string::npos);
    EXPECT_EQ(r.err.rfind("SQL Error: itens bloqueados", 0), 0u) << r.err;
    EXPECT_EQ(database.queryScalar("SELECT valUn FROM itens WHERE idItem = 4"), before);
}

// A value the server refused (a trigger of the shop's) is listed in every output with its row,
// its column, both values and why it is not there, in each format's columns of a change: one
// day's and a range's, whose lines put the change's fields in other places.
struct RefusedCase {
    const char* name;
    // Kept apart from the format so that the same command can be run in each of the three formats.
    Args command;
    Args format;
    // Text that standard output must contain, line ends and indentation included.
    std::string listed;
};

// Makes GoogleTest show the case by its name in place of the bytes of the structure.
void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

class ARefusedValue : public CliTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(ARefusedValue, IsListedAsNotWritten) {
    const RefusedCase& c = GetParam();
    database.exec(
        "CREATE TRIGGER no_updates BEFORE UPDATE ON itens FOR EACH ROW "
        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'itens bloqueados'");
    const CliResult r = cli(c.command + c.format);
    // A refused value is an error, even though the command went on to list it.
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.out.find(c.listed), std::string::npos) << r.out;
    // The old price with the column's four decimals: the list of unwritten values has to match
    // what the table really holds.
    EXPECT_EQ(database.queryScalar("SELECT valUn FROM itens WHERE idItem = 4"), "89.9900");
}

const Args kDay{"correct", "BE0001", "--date", "2017-01-13"};
// The same single day and printer as kDay, written as a range, so both forms must report the same
// refused change.
const Args kRange{"correct", "--from", "2017-01-13", "--to", "2017-01-13", "--serial", "BE0001"};
// Stops at the opening bracket, because the reason given after it is not compared here.
const std::string kNotWrittenText = "Linhas não gravadas:\n  valUn do item 4: 89,99 -> 90,00 (";

// In CSV the day's line leaves seven fields empty before the ids, while the range's line carries
// the serial number, the date and the run. The JSON is compared as raw text, so its indentation
// counts: the range nests the list deeper, inside its day.
INSTANTIATE_TEST_SUITE_P(
    Formats, ARefusedValue,
    ::testing::Values(RefusedCase{"DayText", kDay, {}, kNotWrittenText},
                      RefusedCase{"DayCsv",
                                  kDay,
                                  {"--format", "csv"},
                                  "\ncorrection;not-written;;;;;;;4;4;valUn;89,99;90\n"},
                      RefusedCase{"DayJson",
                                  kDay,
                                  {"--format", "json"},
                                  R"("unwritten": [
    {
      "idItem": "4",
      "idMovimentacao": "4",
      "column": "valUn",
      "old": "89,99",
      "new": "90",
      "outcome": "not-written"
    }
  ])"},
                      RefusedCase{"RangeText", kRange, {}, kNotWrittenText},
                      RefusedCase{"RangeCsv",
                                  kRange,
                                  {"--format", "csv"},
                                  "\nnot-written;BE0001;2017-01-13;;;1;4;4;valUn;89,99;90;;;\n"},
                      RefusedCase{"RangeJson",
                                  kRange,
                                  {"--format", "json"},
                                  R"("unwritten": [
        {
          "idItem": "4",
          "idMovimentacao": "4",
          "column": "valUn",
          "old": "89,99",
          "new": "90",
          "outcome": "not-written"
        }
      ])"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// A serial number and date without a Z reduction is no printer in order.
class NoReduction : public CliTest, public ::testing::WithParamInterface<const char*> {};

// The parameter is the command's name, so verify and correct are held to the same status and the
// same text.
TEST_P(NoReduction, ExitsThreeAndSaysSo) {
    const CliResult r = cli({GetParam(), "BE0009", "--date", "2017-01-12", "--format", "json"});
    EXPECT_EQ(r.status, 3);
    // The date was typed as 2017-01-12 but the message for the operator shows it as 12/01/2017.
    const std::string text =
        "Nenhuma redução Z do número de série \"BE0009\" em 12/01/2017: nada foi verificado. "
        "Confira o número de série, letra por letra e sem espaço antes ou depois, e a data do "
        "movimento; a redução Z desse dia pode ainda não estar no banco.";
    // The whole of standard error is compared, so no second message may follow.
    EXPECT_EQ(r.err, text + "\n");
    // Standard output is still valid JSON, so a script can read the status without taking the
    // message apart.
    const Json out = nlohmann::json::parse(r.out);
    EXPECT_EQ(out["status"], "NO_REDUCTION") << r.out;
    // Only correct is asked for its messages and for the reason it refused to write.
    if (std::string(GetParam()) == "correct") {
        // Not "Dados Ok": zeros agree with nothing.
        EXPECT_EQ(out["messages"], Json::array({text}));
        EXPECT_EQ(out["refused"], "no-reduction");
    }
}

// With no name generator given, GoogleTest numbers these cases, 0 for verify and 1 for correct.
INSTANTIATE_TEST_SUITE_P(Commands, NoReduction, ::testing::Values("verify", "correct"));

// Every total agrees under rounding and not under the truncation chosen: the printer almost
// surely rounds, and the truncation's differences are written nowhere.
TEST_F(CliTest, CorrectInTheOtherIatModeWritesNothingAndSaysSo) {
    const std::string before = dump();
    const std::string warning =
        "Todos os totais conferem em arredondamento e não em truncamento: confira a "
        "configuração de IAT da impressora.";
    for (const Args& extra : {Args{}, Args{"--dry-run"}}) {
        // One mode can agree where the other does not: 3 x 0,3333 is 0,9999, which makes 1,00
        // rounded and 0,99 truncated.
        const CliResult r = cli(Args{"correct", "XX0003", "--date", "2017-01-20", "--iat",
                                     "truncamento", "--format", "json"} +
                                extra);
        EXPECT_EQ(r.status, 1) << "the totals still differ under truncation";
        // The warning goes to standard error as well as into the JSON messages, so it is seen even
        // when the output is sent to a file.
        EXPECT_EQ(r.err, warning + "\n");
        const Json out = Json::parse(r.out);
        EXPECT_EQ(out["writes"], Json::array());
        EXPECT_EQ(out["messages"], Json::array({warning}));
        // A fixed word for scripts beside the sentence for the operator. A day without a reduction
        // has no-reduction here.
        EXPECT_EQ(out["refused"], "iat-mode");
        EXPECT_EQ(out["status"], "DIFF");
    }
    EXPECT_EQ(dump(), before);
}

TEST_F(CliTest, CorrectWithAJournalThatCannotBeWrittenWritesNothingAndSaysWhy) {
    const std::string before = dump();
    // A plain file stands where the journal's path needs a folder, so the journal cannot be
    // created there, whatever rights the user running the tests has.
    std::ofstream(journalDir.path() + "/file") << "not a folder";
    const CliResult r = cli({"correct", "BE0001", "--date", "2017-01-13"},
                            {{"CONFEREZ_JOURNAL", journalDir.path() + "/file/journal.sqlite3"}});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Não foi possível gravar no diário de correções"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Nenhum valor foi corrigido."), std::string::npos) << r.err;
    // The database must be untouched: a correction that cannot be recorded in the journal could
    // not be undone from it later.
    EXPECT_EQ(dump(), before);
}

}  // namespace
}  // namespace conferez::testing
