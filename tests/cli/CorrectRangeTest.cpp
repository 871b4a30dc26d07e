// correct --from/--to and undo --batch: a range of days corrected as one batch and taken back as
// one; the printers' kept IAT modes.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "CliFixture.h"

namespace conferez::testing {
namespace {

// January of the fixture: BE0001 on the 13th (net sale short, one row to write), DR0002 on the
// 12th (the items above the printer) and ND0004 on the 25th (no row can take either difference);
// with BE0009, a second printer as BE0001.
const Args kJanuary{"correct", "--from", "2017-01-01", "--to", "2017-01-31"};
// What a correction says when only each UPDATE's check of the value it read kept other writers out.
constexpr const char* kGuardOnlyText =
    "Atenção: as tabelas não têm transações e o usuário do banco não tem permissão de travá-las "
    "(LOCK TABLES); a correção foi protegida apenas pela conferência de cada linha gravada. Outro "
    "programa pode ter alterado o dia entre a conferência e a gravação: clique em Filtrar e "
    "confira os totais.";
// Leaves out DR0002 and ND0004, whose days can't be corrected, so that the range can end in 0.
// Four reductions remain: two that agree and one short day for each printer.
const Args kTwoPrinters = kJanuary + Args{"--serial", "BE0001", "--serial", "BE0009"};

// Each test gets a fixture of its own, with the second printer added before its body runs. The
// tests count on a fresh journal: they expect the first correction to be batch 1.
class RangeTest : public CliTest {
  protected:
    RangeTest() { database.runFile(CONFEREZ_SECOND_SHORT_PRINTER); }
};

// One output format, with the pieces of text that the correction and its undo must print in it.
struct FormatCase {
    // Becomes the last part of the test's name, so it must be unique within the suite and hold
    // only letters, digits or underscores.
    const char* name;
    // Added to the dry run, the correction and the undo alike; empty for text, which is the
    // default.
    Args format;
    // Found in the output of the correction and of the undo.
    std::vector<std::string> corrected;
    std::vector<std::string> undone;
};

class RangeInEveryFormat : public RangeTest, public ::testing::WithParamInterface<FormatCase> {};

// The steps build on each other: the dry run leaves the data alone, the correction makes runs 1
// and 2 in batch 1, and the undo makes runs 3 and 4 in batch 2.
TEST_P(RangeInEveryFormat, IsCorrectedAsOneBatchAndUndoneExactly) {
    const FormatCase& c = GetParam();
    const std::string before = dump();

    // Ends in 1 because both short days still differ. It must not use up a batch number either,
    // since the correction that follows is expected to be batch 1.
    const CliResult dry = cli(kTwoPrinters + Args{"--dry-run"} + c.format);
    EXPECT_EQ(dry.status, 1) << dry.out << dry.err;
    EXPECT_EQ(dump(), before) << "a dry run writes nothing";

    const CliResult corrected = cli(kTwoPrinters + c.format);
    EXPECT_EQ(corrected.status, 0) << corrected.out << corrected.err;
    for (const std::string& text : c.corrected)
        EXPECT_NE(corrected.out.find(text), std::string::npos) << text << "\n" << corrected.out;
    // Stops the test if nothing was written, as the comparison after the undo would then prove
    // nothing.
    ASSERT_NE(dump(), before);

    // One run per day, every one in the same batch.
    const Json runs = Json::parse(cli({"journal", "--format", "json"}).out)["runs"];
    // Four reductions were looked at but only two runs are kept: a day that already agrees leaves
    // no run. The assertion also guards the indexing below.
    ASSERT_EQ(runs.size(), 2u) << runs.dump(2);
    EXPECT_EQ(runs[0]["serial"], "BE0001");
    EXPECT_EQ(runs[1]["serial"], "BE0009");
    EXPECT_EQ(runs[0]["batch"], 1);
    EXPECT_EQ(runs[1]["batch"], 1);
    const CliResult listing = cli({"journal"});
    EXPECT_NE(listing.out.find("Execução 1: correção, lote 1,"), std::string::npos) << listing.out;

    const CliResult undone = cli(Args{"undo", "--batch", "1"} + c.format);
    EXPECT_EQ(undone.status, 0) << undone.out << undone.err;
    for (const std::string& text : c.undone)
        EXPECT_NE(undone.out.find(text), std::string::npos) << text << "\n" << undone.out;
    // Compared with the dump from before the correction, so the undo must bring back the exact old
    // values and not merely totals that agree.
    EXPECT_EQ(dump(), before);

    // The undo runs: newest first, in a batch of their own.
    const Json all = Json::parse(cli({"journal", "--format", "json"}).out)["runs"];
    // An undo adds runs and removes none: two corrections and two undos make four. Run 3, at index
    // 2, takes back run 2, and run 4 takes back run 1.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[2]["undoes"], 2);
    EXPECT_EQ(all[3]["undoes"], 1);
    EXPECT_EQ(all[2]["batch"], 2);
    EXPECT_EQ(all[3]["batch"], 2);
}

INSTANTIATE_TEST_SUITE_P(
    , RangeInEveryFormat,
    ::testing::Values(
        FormatCase{"Text",
                   {},
                   {"BE0001      13/01/2017  arredondamento", "corrigido, confere",
                    "Resumo: 4 reduções Z, 2 já conferiam, 2 corrigido, confere.",
                    "Registrado no diário como o lote 1.", "Situação: confere"},
                   {"Desfazendo o lote 1:", "restaurado", "Registrado no diário como o lote 2."}},
        FormatCase{"Csv",
                   {"--format", "csv"},
                   {"day;BE0001;2017-01-13;arredondamento;corrected;1;;;;;;;;;default\n",
                    "change;BE0001;2017-01-13;;;1;4;4;valUn;89,99;90;;;\n",
                    "count;;;;reductions;;;;;;;;4;\n", "count;;;;agreeing;;;;;;;;2;\n",
                    "count;;;;corrected;;;;;;;;2;\n", "summary;;;;OK;;;;;;;;;1\n"},
                   {"write;2;BE0009;2017-01-13;", ";restored;\n", "summary;;;;;;;;;OK;batch=2\n"}},
        FormatCase{"Json",
                   {"--format", "json"},
                   {R"("batch": 1)", R"("outcome": "corrected")", R"("corrected": 2)",
                    R"("status": "OK")"},
                   {R"("undoBatch": 2)", R"("outcome": "restored")", R"("status": "OK")"}}),
    [](const auto& info) { return std::string(info.param.name); });

// One command line over a range or a batch, with the exit status it must give.
struct StatusCase {
    const char* name;
    Args args;
    int status;
    const char* err;  // in standard error; "" for none
};

class RangeStatus : public RangeTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(RangeStatus, SaysWhatBecameOfTheRange) {
    const StatusCase& c = GetParam();
    const std::string before = dump();
    const CliResult r = cli(c.args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    // Statuses 0 and 1 can follow real writes: the whole of January ends in 1 after two days were
    // corrected. Only the refusals, 2 and 3, must leave the data as it was.
    if (c.status != 0 && c.status != 1) {
        EXPECT_EQ(dump(), before);
    }
}

// The cases cover each status: 0 when there is nothing to do, 1 when a day is skipped, 3 when the
// range holds no reduction, and 2 for arguments that contradict each other or name an unknown
// batch.
INSTANTIATE_TEST_SUITE_P(
    , RangeStatus,
    ::testing::Values(
        StatusCase{"EveryDayAgreesAlready",
                   {"correct", "--from", "2017-01-12", "--to", "2017-01-12", "--serial", "BE0001"},
                   0,
                   ""},
        StatusCase{"ADaySkippedForWantOfARow", kJanuary, 1, ""},
        StatusCase{"NoReductionInTheRange",
                   {"correct", "--from", "2016-01-01", "--to", "2016-12-31"},
                   3,
                   "Nenhuma redução Z de 01/01/2016 a 31/12/2016"},
        StatusCase{"UnknownBatch", {"undo", "--batch", "9"}, 2, "O lote 9 não está no diário"},
        StatusCase{"SerialWithoutRange",
                   {"correct", "--serial", "BE0001", "--date", "2017-01-13"},
                   2,
                   "--serial: só com --from e --to"},
        StatusCase{"RunAndBatch", {"undo", "1", "--batch", "1"}, 2, "RUN ou --batch"},
        StatusCase{"RangeBackwards",
                   {"correct", "--from", "2017-01-31", "--to", "2017-01-01"},
                   2,
                   "é anterior a --from"}),
    [](const auto& info) { return std::string(info.param.name); });

// A journal changed by hand: run 1 (BE0001's) names its day in no form of a day. Undoing it, alone
// or with its batch, is refused with nothing written, and the run is shown with the journal's text
// for its day, never with a day made up for it.
struct NoDayCase {
    const char* name;
    Args correct;
    Args undo;
    const char* shown;  // in the undo's text
    std::size_t runs;   // the correction's runs, all the journal holds after the undo too
};

class UndoOfARunOfNoDay : public RangeTest, public ::testing::WithParamInterface<NoDayCase> {};

TEST_P(UndoOfARunOfNoDay, IsRefusedAndShowsTheJournalsText) {
    const NoDayCase& c = GetParam();
    ASSERT_EQ(cli(c.correct).status, 0);
    const std::string corrected = dump();
    sqlite3* journal = nullptr;
    ASSERT_EQ(sqlite3_open(journalFile().c_str(), &journal), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(journal, "UPDATE runs SET movement_date = '2017-13-45' WHERE id = 1",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(journal);

    const CliResult r = cli(c.undo);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("A execução 1 tem no diário a data '2017-13-45', que não é um dia"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
    EXPECT_EQ(dump(), corrected);
    EXPECT_EQ(Json::parse(cli({"journal", "--format", "json"}).out)["runs"].size(), c.runs);
}

INSTANTIATE_TEST_SUITE_P(, UndoOfARunOfNoDay,
                         ::testing::Values(NoDayCase{"Run",
                                                     {"correct", "BE0001", "--date", "2017-01-13"},
                                                     {"undo", "1"},
                                                     "Impressora BE0001  data 2017-13-45\n",
                                                     1},
                                           NoDayCase{
                                               "Batch",
                                               kTwoPrinters,
                                               {"undo", "--batch", "1"},
                                               "Execução 1 (BE0001 2017-13-45): não desfeita.\n",
                                               2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RangeTest, ADayWithoutARowIsSkippedAndTheOthersAreWritten) {
    const Json out = Json::parse(cli(kJanuary + Args{"--format", "json"}).out);
    ASSERT_EQ(out["days"].size(), 4u) << out.dump(2);
    std::vector<std::string> outcomes;
    for (const Json& day : out["days"])
        outcomes.push_back(day["serial"].get<std::string>() + " " +
                           day["outcome"].get<std::string>());
    EXPECT_EQ(outcomes, (std::vector<std::string>{"BE0001 corrected", "BE0009 corrected",
                                                  "DR0002 no-row", "ND0004 no-row"}));
    EXPECT_EQ(out["days"][3]["run"], nullptr);
    EXPECT_EQ(out["summary"]["no-row"], 2);
    EXPECT_EQ(out["status"], "DIFF");
    // Why: DR0002's one item would go to zero, ND0004's has no unit price; the gross sale, never
    // corrected, stays as different as the net sale.
    EXPECT_EQ(out["days"][2]["unresolved"][0]["reason"], "gross-not-corrected");
    EXPECT_EQ(out["days"][2]["unresolved"][1]["reason"], "below-zero");
    EXPECT_EQ(out["days"][3]["unresolved"][1]["reason"], "no-sold-item");
    EXPECT_EQ(out["summary"]["unresolved"], 2);
    EXPECT_EQ(out["summary"]["unresolvedTotals"], Json::parse(R"([
        {"total": "vendaBruta", "reason": "gross-not-corrected", "days": 2},
        {"total": "VendaLiquida", "reason": "no-sold-item", "days": 1},
        {"total": "VendaLiquida", "reason": "below-zero", "days": 1}])"));
    for (const Args& extra : {Args{}, Args{"--dry-run"}}) {
        const std::string text = cli(kJanuary + extra).out;
        EXPECT_NE(text.find(std::string("2 dias ") + (extra.empty() ? "ficaram" : "ficariam") +
                            " com total diferente depois da correção: VB em 2 dias (a venda "
                            "bruta não é corrigida"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("  ND0004      25/01/2017  Líquido"), std::string::npos) << text;
    }
}

// A trigger of the shop's deletes BE0001's reduction of the 13th with the correction's own store:
// the day's closing verification finds no reduction. The day is one not checked, in its own word
// in every format, and the range ends as verify does for a day without a reduction.
struct GoneCase {
    const char* name;
    Args format;
    std::vector<std::string> shown;
};

class ReductionGoneInEveryFormat : public RangeTest,
                                   public ::testing::WithParamInterface<GoneCase> {};

TEST_P(ReductionGoneInEveryFormat, IsADayNotChecked) {
    database.exec(
        "CREATE TRIGGER itens_apaga_reducao AFTER UPDATE ON itens FOR EACH ROW"
        " DELETE FROM reducoes WHERE idReducao = 2");
    const CliResult r = cli(kJanuary + Args{"--serial", "BE0001"} + GetParam().format);
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    for (const std::string& text : GetParam().shown)
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
    EXPECT_NE(r.err.find("não encontrou mais a sua redução Z"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    , ReductionGoneInEveryFormat,
    ::testing::Values(
        GoneCase{"Text",
                 {},
                 {"Resumo: 2 reduções Z, 1 já conferiam, 1 sem redução Z, não conferido.",
                  "Situação: sem redução Z"}},
        GoneCase{"Csv",
                 {"--format", "csv"},
                 {"day;BE0001;2017-01-13;arredondamento;no-reduction;1;",
                  "count;;;;no-reduction;;;;;;;;1;\n", "summary;;;;NO_REDUCTION;;;;;;;;;1\n"}},
        GoneCase{"Json",
                 {"--format", "json"},
                 {R"("outcome": "no-reduction")", R"("no-reduction": 1)",
                  R"("status": "NO_REDUCTION")"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Tables without transactions and a database user who may not lock them: the range's day is
// written with only each UPDATE's own check against other writers, and says so as one day's
// correct does.
TEST_F(RangeTest, ADayWrittenUnderTheRowsOwnChecksAloneSaysSo) {
    database.exec("ALTER TABLE itens ENGINE=MyISAM");
    const test::UserWithoutLocks user(database);
    Args asUser = connection(database.name());
    *std::next(std::find(asUser.begin(), asUser.end(), "--user")) = user.name();
    const Environment environment{{"CONFEREZ_PASSWORD", test::UserWithoutLocks::kPassword},
                                  {"CONFEREZ_JOURNAL", journalFile()},
                                  {"CONFEREZ_SETTINGS_DIR", settingsDir.path()}};
    const CliResult json =
        runCli(kJanuary + Args{"--serial", "BE0001", "--format", "json"} + asUser, environment);
    EXPECT_EQ(json.status, 0) << json.out << json.err;
    const Json out = Json::parse(json.out);
    ASSERT_EQ(out["days"].size(), 1u) << json.out;
    EXPECT_EQ(out["days"][0]["outcome"], "corrected");
    EXPECT_EQ(out["days"][0]["locking"], "guard-only");
    EXPECT_EQ(out["days"][0]["message"], kGuardOnlyText);

    database.exec("UPDATE itens SET valUn = 89.99 WHERE idItem = 4");
    const CliResult text = runCli(kJanuary + Args{"--serial", "BE0001"} + asUser, environment);
    EXPECT_NE(
        text.out.find(std::string("  mensagem: ") + kGuardOnlyText + " Dias: BE0001 13/01/2017.\n"),
        std::string::npos)
        << text.out;
}

// BE0001's reduction of the 13th kept with a time of day: verify, report and the range all find
// it, and the range corrects it.
TEST_F(RangeTest, ADayReducedAtATimeOfDayIsFoundAndCorrectedByEveryCommand) {
    database.exec("ALTER TABLE reducoes MODIFY dtMovimento DATETIME NULL");
    database.exec("UPDATE reducoes SET dtMovimento = '2017-01-13 18:30:00' WHERE idReducao = 2");
    EXPECT_EQ(cli({"verify", "BE0001", "--date", "2017-01-13"}).status, 1);
    const Json report = Json::parse(cli({"report", "--serial", "BE0001", "--from", "2017-01-13",
                                         "--to", "2017-01-13", "--format", "json"})
                                        .out);
    ASSERT_EQ(report["reductions"].size(), 1u) << report.dump(2);
    EXPECT_EQ(report["reductions"][0]["status"], "DIFF");
    const CliResult range = cli(kJanuary + Args{"--serial", "BE0001", "--format", "json"});
    EXPECT_EQ(range.status, 0) << range.out << range.err;
    const Json out = Json::parse(range.out);
    EXPECT_EQ(out["summary"]["corrected"], 1);
    EXPECT_EQ(cli({"verify", "BE0001", "--date", "2017-01-13"}).status, 0);
}

// A printer that truncates (3 x 0,3333 recorded as 0,99) beside XX0003, which rounds (1,00).
void addTruncatingPrinter(test::TestDatabase& database) {
    // gt grows from 0.00 to 0.99, the same amount as the truncated item below.
    database.exec(
        "INSERT INTO reducoes (idReducao, idEcf, numFabricacao, dtMovimento, CRZ, COO, gt,"
        " gtInicial) VALUES (20, 8, 'TR0007', '2017-01-20', 1, 10, 0.99, 0.00)");
    database.exec(
        "INSERT INTO movimentacao (idMovimentacao, CCF, stMov, tpNota, numFabricacao, numNF)"
        " VALUES (30, 1, 'E', 'CF', 'TR0007', 5)");
    // Belongs to movement 30 above. 3 x 0.3333 is 0.9999, so this printer agrees under truncation
    // (0,99) and is one cent off under rounding (1,00).
    database.exec(
        "INSERT INTO itens (idItem, idMovimentacao, idProduto, qtde, valUn, valAcrecimo,"
        " valDesconto, subTotal, cancelado) VALUES (50, 30, 1, 3, 0.3333, 0, 0, 0.99, 'N')");
}

// Maps each serial number to its status. A printer with several days would keep only its last
// line, so the callers ask for a single day.
std::map<std::string, std::string> reportStatuses(const Json& report) {
    std::map<std::string, std::string> out;
    for (const Json& line : report["reductions"])
        out[line["serial"].get<std::string>()] = line["status"].get<std::string>();
    return out;
}

TEST_F(CliTest, TwoPrintersKeptInTwoModesAreEachGreenInTheReport) {
    addTruncatingPrinter(database);
    const Args report{"report", "--from", "2017-01-20", "--to", "2017-01-20", "--format", "json"};
    using Statuses = std::map<std::string, std::string>;
    EXPECT_EQ(reportStatuses(Json::parse(cli(report).out)),
              (Statuses{{"TR0007", "DIFF"}, {"XX0003", "OK"}}));

    // Learned from a verified day that agrees in truncation alone; set by hand for the other.
    EXPECT_EQ(cli({"verify", "TR0007", "--date", "2017-01-20"}).status, 1);
    ASSERT_EQ(cli({"iat", "XX0003", "arredondamento"}).status, 0);
    const Json kept = Json::parse(cli({"iat", "--format", "json"}).out);
    EXPECT_EQ(kept["printers"], Json::parse(R"([{"serial": "TR0007", "iat": "truncamento"},
        {"serial": "XX0003", "iat": "arredondamento"}])"));

    // Without --iat, each printer in its own mode, and the text says which and why.
    const CliResult own = cli(report);
    EXPECT_EQ(Json::parse(own.out)["summary"]["differing"], 0) << own.out;
    EXPECT_EQ(reportStatuses(Json::parse(own.out)), (Statuses{{"TR0007", "OK"}, {"XX0003", "OK"}}));
    const CliResult text = cli({"report", "--from", "2017-01-20", "--to", "2017-01-20"});
    EXPECT_NE(text.out.find("truncamento (guardado)"), std::string::npos) << text.out;
    // --iat given wins over the kept modes: every printer in its mode.
    EXPECT_EQ(reportStatuses(Json::parse(cli(report + Args{"--iat", "arredondamento"}).out)),
              (Statuses{{"TR0007", "DIFF"}, {"XX0003", "OK"}}));
    EXPECT_EQ(reportStatuses(Json::parse(cli(report + Args{"--iat", "truncamento"}).out)),
              (Statuses{{"TR0007", "OK"}, {"XX0003", "DIFF"}}));

    // Forgotten, the printer is in the command's mode again.
    ASSERT_EQ(cli({"iat", "TR0007", "--clear"}).status, 0);
    EXPECT_EQ(reportStatuses(Json::parse(cli(report).out))["TR0007"], "DIFF");
    ASSERT_EQ(cli({"iat", "--clear"}).status, 0);
    EXPECT_EQ(cli({"iat"}).out, "Nenhuma impressora tem modo de IAT guardado.\n");
}

TEST_F(CliTest, ARangeCorrectsEachPrinterInItsKeptMode) {
    addTruncatingPrinter(database);
    ASSERT_EQ(cli({"iat", "TR0007", "truncamento"}).status, 0);
    const std::string before = dump();
    const CliResult r =
        cli({"correct", "--from", "2017-01-20", "--to", "2017-01-20", "--format", "json"});
    // No --iat is given. Under the default rounding TR0007 would differ by a cent, so 0 shows that
    // its kept mode was used.
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Json::parse(r.out)["summary"]["agreeing"], 2);
    EXPECT_EQ(dump(), before);
}

// One printer's day in one mode, whatever the command: TR0007 (a truncating printer, here
// recorded 0,02 short of its items in either mode) with its mode kept or not, and --iat given or
// not. Every command takes --iat when given, else the kept mode, else rounding, and says which
// and why.
struct ModeCommand {
    const char* name;
    Args args;
    const char* at;  // where the JSON says the mode of TR0007's day
};
struct ModeSetting {
    const char* name;
    bool kept;  // truncation kept for TR0007
    Args iat;
    const char* mode;
    const char* source;
};

class ModeRule : public CliTest,
                 public ::testing::WithParamInterface<std::tuple<ModeCommand, ModeSetting>> {};

TEST_P(ModeRule, IsOneForEveryCommand) {
    const auto& [command, setting] = GetParam();
    addTruncatingPrinter(database);
    database.exec("UPDATE reducoes SET gt = 0.97 WHERE idReducao = 20");
    if (setting.kept) {
        ASSERT_EQ(cli({"iat", "TR0007", "truncamento"}).status, 0);
    }
    const CliResult r = cli(command.args + setting.iat + Args{"--format", "json"});
    const Json out = Json::parse(r.out);
    const Json& day = out.at(Json::json_pointer(command.at));
    EXPECT_EQ(day["iat"], setting.mode) << r.out;
    EXPECT_EQ(day["iatSource"], setting.source) << r.out;
    const CliResult text = cli(command.args + setting.iat);
    EXPECT_NE(text.out.find(setting.mode), std::string::npos) << text.out;
}

INSTANTIATE_TEST_SUITE_P(
    , ModeRule,
    ::testing::Combine(
        ::testing::Values(
            ModeCommand{"Verify", {"verify", "TR0007", "--date", "2017-01-20"}, ""},
            ModeCommand{"Correct", {"correct", "TR0007", "--date", "2017-01-20", "--dry-run"}, ""},
            ModeCommand{"Explain", {"explain", "TR0007", "--date", "2017-01-20"}, ""},
            ModeCommand{
                "Report",
                {"report", "--serial", "TR0007", "--from", "2017-01-20", "--to", "2017-01-20"},
                "/reductions/0"},
            ModeCommand{"CorrectARange",
                        {"correct", "--serial", "TR0007", "--from", "2017-01-20", "--to",
                         "2017-01-20", "--dry-run"},
                        "/days/0"}),
        ::testing::Values(
            ModeSetting{"Kept", true, {}, "truncamento", "kept"},
            ModeSetting{
                "GivenOverKept", true, {"--iat", "arredondamento"}, "arredondamento", "given"},
            ModeSetting{"Given", false, {"--iat", "truncamento"}, "truncamento", "given"},
            ModeSetting{"Default", false, {}, "arredondamento", "default"})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

// A wrong use of the iat command and a piece of the message that must explain it.
struct IatUsageCase {
    const char* name;
    Args args;
    const char* err;
};

class IatUsage : public CliTest, public ::testing::WithParamInterface<IatUsageCase> {};

TEST_P(IatUsage, IsRefused) {
    const CliResult r = cli(GetParam().args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(GetParam().err), std::string::npos) << r.err;
    // A refused command must keep nothing, not even when a valid mode came with the argument that
    // spoiled it, as in ModeAndClear.
    EXPECT_EQ(cli({"iat"}).out, "Nenhuma impressora tem modo de IAT guardado.\n");
}

INSTANTIATE_TEST_SUITE_P(
    , IatUsage,
    ::testing::Values(IatUsageCase{"UnknownMode", {"iat", "TR0007", "meio"}, "não é um modo"},
                      IatUsageCase{"NoMode", {"iat", "TR0007"}, "falta o MODO"},
                      IatUsageCase{"ModeAndClear",
                                   {"iat", "TR0007", "truncamento", "--clear"},
                                   "--clear: não vai com MODO"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace conferez::testing
