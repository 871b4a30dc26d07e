#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "passes/StoreLedger.h"

namespace conferez::testing {
namespace {

using Finality = StoreLedger::Finality;
using Failure = StoreLedger::Failure;

// One event of a locked step, as the correction tells its ledger.
struct Event {
    enum class Kind { Sent, Answered, StoreFailed, Stopped, Committed, CommitFailed } kind;
    Failure how = Failure::Refused;
    bool released = true;
    std::string error = {};
};

Event sent() {
    return {.kind = Event::Kind::Sent};
}
Event answered() {
    return {.kind = Event::Kind::Answered};
}
Event storeFailed(Failure how) {
    return {.kind = Event::Kind::StoreFailed, .how = how};
}
Event stopped(Failure how, const std::string& error, bool released = true) {
    return {Event::Kind::Stopped, how, released, error};
}
Event committed() {
    return {.kind = Event::Kind::Committed};
}
Event commitFailed(Failure how, const std::string& error) {
    return {Event::Kind::CommitFailed, how, true, error};
}

struct LedgerCase {
    const char* name;
    Finality finality;
    std::vector<Event> events;
    // What the ledger reports, in order, interleaved with the events: "sent" for each store sent
    // (the first is store 0), and "<store> <outcome>[: <error>]" for each outcome as it settles.
    std::vector<std::string> log;
};

void PrintTo(const LedgerCase& c, std::ostream* out) {
    *out << c.name;
}

class StoreLedgerCase : public ::testing::TestWithParam<LedgerCase> {};

TEST_P(StoreLedgerCase, SettlesEachStoreOnceAsTheStepTellsIt) {
    const LedgerCase& c = GetParam();
    std::vector<std::string> log;
    std::vector<ItemCorrection> heardWritten;
    StoreLedger ledger(
        c.finality, [&](const ItemCorrection& change) { heardWritten.push_back(change); },
        [&](std::size_t n, StoreOutcome outcome, const std::string& error) {
            log.push_back(std::to_string(n) + " " + storeOutcomeName(outcome) +
                          (error.empty() ? "" : ": " + error));
        });
    std::vector<ItemCorrection> changes;
    for (const Event& e : c.events) {
        switch (e.kind) {
            case Event::Kind::Sent:
                changes.push_back({std::to_string(changes.size()), "1", "valUn", {}, {}});
                log.push_back("sent");
                ledger.sent(changes.back());
                break;
            case Event::Kind::Answered:
                ledger.answered();
                break;
            case Event::Kind::StoreFailed:
                ledger.storeFailed(e.how);
                break;
            case Event::Kind::Stopped:
                ledger.stopped(e.how, e.released, e.error);
                break;
            case Event::Kind::Committed:
                ledger.committed();
                break;
            case Event::Kind::CommitFailed:
                ledger.commitFailed(e.how, e.error);
                break;
        }
    }
    EXPECT_EQ(log, c.log);
    // Each store settled went into one of the two lists, in the order it settled.
    std::vector<std::string> expectedWritten, expectedUnwritten;
    for (const std::string& line : log) {
        if (line == "sent")
            continue;
        const std::string store = line.substr(0, line.find(' '));
        (line.find(" written") != std::string::npos ? expectedWritten : expectedUnwritten)
            .push_back(store);
    }
    std::vector<std::string> written, unwritten;
    for (const ItemCorrection& w : ledger.written()) written.push_back(w.idItem);
    for (const UnwrittenStore& u : ledger.unwritten()) unwritten.push_back(u.change.idItem);
    EXPECT_EQ(written, expectedWritten);
    EXPECT_EQ(unwritten, expectedUnwritten);
    EXPECT_EQ(heardWritten, ledger.written());
    EXPECT_FALSE(ledger.recordError());
}

INSTANTIATE_TEST_SUITE_P(
    , StoreLedgerCase,
    ::testing::Values(
        LedgerCase{"TransactionCommitted",
                   Finality::AtCommit,
                   {sent(), answered(), sent(), answered(), committed()},
                   {"sent", "sent", "0 written", "1 written"}},
        LedgerCase{"TransactionStoreFindsItsRowChanged",
                   Finality::AtCommit,
                   {sent(), answered(), sent(), storeFailed(Failure::Conflict),
                    stopped(Failure::Conflict, "mudou")},
                   {"sent", "sent", "0 not-written", "1 conflict: mudou"}},
        LedgerCase{"TransactionStoreRefused",
                   Finality::AtCommit,
                   {sent(), answered(), sent(), storeFailed(Failure::Refused),
                    stopped(Failure::Refused, "recusado")},
                   {"sent", "sent", "0 not-written", "1 not-written: recusado"}},
        LedgerCase{"TransactionStoresAnswerLost",
                   Finality::AtCommit,
                   {sent(), answered(), sent(), storeFailed(Failure::AnswerLost),
                    stopped(Failure::AnswerLost, "sem resposta")},
                   {"sent", "sent", "0 unknown", "1 unknown: sem resposta"}},
        LedgerCase{"TransactionStoppedByAnotherErrorRolledBack",
                   Finality::AtCommit,
                   {sent(), answered(), stopped(Failure::Refused, "diário")},
                   {"sent", "0 not-written"}},
        LedgerCase{"TransactionWhoseRollbackFailed",
                   Finality::AtCommit,
                   {sent(), answered(), sent(), storeFailed(Failure::Conflict),
                    stopped(Failure::Conflict, "mudou", /*released=*/false)},
                   {"sent", "sent", "0 unknown", "1 conflict: mudou"}},
        LedgerCase{
            "TransactionCommitRefused",
            Finality::AtCommit,
            {sent(), answered(), sent(), answered(), commitFailed(Failure::Refused, "deadlock")},
            {"sent", "sent", "0 not-written: deadlock", "1 not-written: deadlock"}},
        LedgerCase{"TransactionCommitAnswerLost",
                   Finality::AtCommit,
                   {sent(), answered(), commitFailed(Failure::AnswerLost, "sem resposta")},
                   {"sent", "0 unknown: sem resposta"}},
        LedgerCase{"EachAnswerFinalThenARowChanged",
                   Finality::EachStore,
                   {sent(), answered(), sent(), storeFailed(Failure::Conflict),
                    stopped(Failure::Conflict, "mudou")},
                   {"sent", "0 written", "sent", "1 conflict: mudou"}},
        LedgerCase{"EachAnswerFinalThenTheLineLost",
                   Finality::EachStore,
                   {sent(), answered(), sent(), storeFailed(Failure::AnswerLost),
                    stopped(Failure::AnswerLost, "sem resposta")},
                   {"sent", "0 written", "sent", "1 unknown: sem resposta"}},
        LedgerCase{
            "EachAnswerFinalAndUnlockTablesFails",
            Finality::EachStore,
            {sent(), answered(), sent(), answered(), commitFailed(Failure::Refused, "unlock")},
            {"sent", "0 written", "sent", "1 written"}},
        LedgerCase{"NothingSentSettlesNothing",
                   Finality::AtCommit,
                   {stopped(Failure::AnswerLost, "sem resposta")},
                   {}}),
    [](const ::testing::TestParamInfo<LedgerCase>& info) { return std::string(info.param.name); });

TEST(StoreLedger, AnOutcomeThatCannotBeRecordedHidesNoLaterOne) {
    std::vector<std::size_t> heard;
    StoreLedger ledger(Finality::AtCommit, nullptr,
                       [&](std::size_t n, StoreOutcome, const std::string&) {
                           heard.push_back(n);
                           throw std::runtime_error("disco cheio " + std::to_string(n));
                       });
    for (int n = 0; n < 3; ++n) {
        ledger.sent({std::to_string(n), "1", "valUn", {}, {}});
        ledger.answered();
    }
    ledger.committed();
    EXPECT_EQ(heard, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(ledger.written().size(), 3u);
    ASSERT_TRUE(ledger.recordError());
    try {
        std::rethrow_exception(ledger.recordError());
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "disco cheio 0");  // the first, kept
    }
}

}  // namespace
}  // namespace conferez::testing
