// journal and undo: the journal of a correction, and taking it back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iomanip>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "CliFixture.h"

namespace conferez::testing {
namespace {

// Runs the conferez commands correct, journal and undo through the fixture, then checks exit
// status, output and journal. Comparing dump() strings shows whether a command changed the data,
// so each snapshot's place in the order matters. A correction comes first where a test needs a run
// to list or undo, and undo names that run by its journal number. The first test follows one run
// through listing, filtering, dry run, undo and repeated undo; the others cover a row changed in
// between, an unknown run number and the local times of the text output.
TEST_F(CliTest, CorrectIsJournaledAndUndoPutsTheOldValueBackOnce) {
    const std::string before = dump();
    ASSERT_EQ(cli({"correct", "BE0001", "--date", "2017-01-13"}).status, 0);
    const std::string corrected = dump();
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
    // The two totals differ by 0,01, which is what raising valUn from 89,99 to 90 makes up. The
    // sales figure is thus the one from before the correction.
    EXPECT_EQ(run["ecf"]["VendaLiquida"], "185");
    EXPECT_EQ(run["sales"]["VendaLiquida"], "184,99");
    // The row as correct named it, with the journal's write number and key before it.
    EXPECT_EQ(run["writes"], Json::parse(R"([{"write": 1, "table": "itens",
        "key": [{"column": "idItem", "kind": "integer", "value": "4"}], "idItem": "4",
        "idMovimentacao": null, "column": "valUn", "old": "89,99", "new": "90",
        "state": "written", "error": ""}])"));
    // An empty password must skip this check: find("") returns 0, never npos, so the expectation
    // would fail with nothing leaked.
    if (!test::serverAddress().password.empty()) {
        EXPECT_EQ(journal.dump().find(test::serverAddress().password), std::string::npos)
            << "the password is never journaled";
    }

    // The filters: another printer, a later day.
    for (const Args& filter :
         {Args{"--serial", "DR0002"}, Args{"--from", "2017-01-14"}, Args{"--to", "2017-01-12"}}) {
        // Each filter alone must exclude the only run, of 2017-01-13. The date bounds miss it by a
        // single day, so an off-by-one in either shows.
        const Json none = Json::parse(cli(Args{"journal", "--format", "json"} + filter).out);
        EXPECT_TRUE(none["runs"].empty()) << filter.front();
    }
    // The --from bound is inclusive: the run's own day still lists it.
    const CliResult text = cli({"journal", "--serial", "BE0001", "--from", "2017-01-13"});
    EXPECT_NE(text.out.find("Execução 1: correção"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("data 13/01/2017"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("idItem=4  valUn"), std::string::npos) << text.out;
    const CliResult csv = cli({"journal", "--format", "csv"});
    EXPECT_NE(csv.out.find(";1;itens;idItem=4;valUn;89,99;90;written;;\n"), std::string::npos)
        << csv.out;

    // A dry run shows what it would put back and writes nothing, not even into the journal.
    const CliResult dry = cli({"undo", "1", "--dry-run", "--format", "csv"});
    // The row keeps the correction's direction, old 89,99 and new 90, although undoing would write
    // 89,99.
    EXPECT_NE(dry.out.find("undo;write;;;;;;;1;idItem=4;valUn;89,99;90;would-restore\n"),
              std::string::npos)
        << dry.out;
    EXPECT_EQ(dump(), corrected);
    EXPECT_EQ(Json::parse(cli({"journal", "--format", "json"}).out)["runs"].size(), 1u);
    // Its verification is of the day as it stands, corrected: nothing was put back.
    const CliResult dryText = cli({"undo", "1", "--dry-run"});
    EXPECT_NE(dryText.out.find("Verificação do dia como está (simulação, nada foi desfeito):\n"),
              std::string::npos)
        << dryText.out;
    EXPECT_EQ(dryText.out.find("após desfazer"), std::string::npos) << dryText.out;

    // The dry run above must not have marked run 1 as undone, or this call would find nothing to
    // restore.
    const CliResult undo = cli({"undo", "1"});
    EXPECT_EQ(undo.err, "");
    // Every written value put back: 0, though the difference the correction took away is back.
    EXPECT_EQ(undo.status, 0);
    EXPECT_NE(undo.out.find("restaurado"), std::string::npos) << undo.out;
    EXPECT_NE(undo.out.find("Verificação após desfazer:\n"), std::string::npos) << undo.out;
    EXPECT_NE(undo.out.find("Situação: diferença\n"), std::string::npos) << undo.out;
    EXPECT_EQ(dump(), before);

    // Repeating an undo counts as success: status 0, a message and an empty list of writes.
    const CliResult again = cli({"undo", "1", "--format", "json"});
    EXPECT_EQ(again.status, 0);
    const Json second = Json::parse(again.out);
    EXPECT_EQ(second["alreadyUndone"], true);
    EXPECT_TRUE(second["writes"].empty());
    EXPECT_EQ(second["messages"][0], "A execução 1 já foi desfeita; nada foi alterado.");
    // The day is still verified when nothing is written, and shows the uncorrected total.
    EXPECT_EQ(second["after"]["pairs"][4]["sales"], "184,99");
    EXPECT_EQ(dump(), before);

    const Json runs = Json::parse(cli({"journal", "--format", "json"}).out)["runs"];
    // Two runs, not three or four: neither the dry run nor the repeated undo added one.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1]["kind"], "undo");
    EXPECT_EQ(runs[1]["undoes"], 1);
    EXPECT_EQ(runs[1]["writes"][0]["state"], "written");
    // The undo's own entry has the values swapped, since it took the row from 90 back to 89,99.
    EXPECT_EQ(runs[1]["writes"][0]["old"], "90");
    EXPECT_EQ(runs[1]["writes"][0]["new"], "89,99");
}

// Undo must not overwrite a later edit. The journal says the correction left 90, but the row now
// holds 95, so the write is reported as a conflict and the status is 1. The snapshot is taken
// after the UPDATE, so an equal dump proves that 95 survived.
TEST_F(CliTest, UndoLeavesARowChangedSinceTheCorrectionAlone) {
    ASSERT_EQ(cli({"correct", "BE0001", "--date", "2017-01-13"}).status, 0);
    database.exec("UPDATE itens SET valUn = 95 WHERE idItem = 4");
    const std::string changed = dump();
    const CliResult undo = cli({"undo", "1", "--format", "json"});
    const Json out = Json::parse(undo.out);
    EXPECT_EQ(out["writes"][0]["outcome"], "conflict") << undo.out;
    EXPECT_EQ(dump(), changed);
    EXPECT_EQ(undo.status, 1);
}

TEST_F(CliTest, UndoOfARunTheJournalDoesNotHoldSaysSo) {
    const CliResult r = cli({"undo", "7"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("A execução 7 não está no diário de correções"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
}

// A person reads when a run was made in the local time, the date first; a program reads the
// journal's UTC time with its offset.
TEST_F(CliTest, JournalTextShowsRunTimesInLocalTime) {
    ASSERT_EQ(cli({"correct", "BE0001", "--date", "2017-01-13"}).status, 0);
    const std::string when =
        Json::parse(cli({"journal", "--format", "json"}).out)["runs"][0]["when"];
    // The parsing below relies on this exact form, so a mismatch ends the test here.
    ASSERT_TRUE(std::regex_match(when, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"))) << when;

    // Three hours behind UTC, with no summer time: Brasília's time.
    const CliResult text = cli({"journal"}, {{"TZ", "<-03>3"}});
    std::smatch shown;
    ASSERT_TRUE(std::regex_search(
        text.out, shown, std::regex(R"(Execução 1: correção, (\d\d/\d\d/\d{4} \d\d:\d\d:\d\d), )")))
        << text.out;
    EXPECT_EQ(text.out.find("UTC"), std::string::npos) << text.out;
    if (windowsUnderTest())
        return;  // Wine takes its time zone from the machine, not from TZ
    // get_time only fills the fields and converts no zone, so they remain UTC whatever the
    // machine's own setting.
    std::tm utc{};
    std::istringstream(when) >> std::get_time(&utc, "%Y-%m-%dT%H:%M:%SZ");
    // tm counts years from 1900 and months from 0, hence the additions. The hour may go negative
    // and chrono carries it into the date: 01:30 on 1 March gives -2 hours and 30 minutes, which
    // is 22:30 on the last day of February.
    const std::chrono::sys_seconds local =
        std::chrono::sys_days{std::chrono::year{utc.tm_year + 1900} / (utc.tm_mon + 1) /
                              utc.tm_mday} +
        std::chrono::hours{utc.tm_hour - 3} + std::chrono::minutes{utc.tm_min} +
        std::chrono::seconds{utc.tm_sec};
    // Flooring to the day leaves a remainder from 0 up to 24 hours, which hh_mm_ss splits into the
    // clock time.
    const auto day = std::chrono::floor<std::chrono::days>(local);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss time{local - day};
    // The text takes 19 characters plus the terminator, so 32 is enough.
    char expected[32];
    std::snprintf(expected, sizeof expected, "%02u/%02u/%04d %02ld:%02ld:%02lld",
                  static_cast<unsigned>(date.day()), static_cast<unsigned>(date.month()),
                  static_cast<int>(date.year()), static_cast<long>(time.hours().count()),
                  static_cast<long>(time.minutes().count()),
                  static_cast<long long>(time.seconds().count()));
    EXPECT_EQ(shown[1].str(), expected);
}

}  // namespace
}  // namespace conferez::testing
