// Two shops' servers installed from one image: the same port, the same database name, the same
// rows. A run journaled on one is undone and settled only there; the other refuses, saying where
// the run was journaled, and nothing changes on either.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "PrivateServer.h"
#include "Scenario.h"
#include "Spawn.h"
#include "journal/Journal.h"
#include "passes/CorrectionJournal.h"

namespace conferez::faults {
namespace {

std::string itemsChecksum(AdminClient& admin) {
    return admin.rows("CHECKSUM TABLE itens").at(0).at(1);
}

TEST(TwoServers, UndoAndSettleOnlyWhereTheRunWasJournaled) {
    // Started one after the other, each script returning once its server answers: the second
    // takes the first one's port on another loopback address.
    PrivateServer first("127.0.0.2");
    PrivateServer second("127.0.0.3", first.port());
    ASSERT_NE(first.port(), 0);
    ASSERT_EQ(second.port(), first.port());
    const std::string name = uniqueName("twin");
    ScratchDatabase shopA(first.socket(), "", name);
    ScratchDatabase shopB(second.socket(), "", name);
    std::string item;
    for (ScratchDatabase* shop : {&shopA, &shopB})
        item = addOneItemDay(shop->admin(), kSerial, "10.00", "10.25");
    const std::string untouchedB = itemsChecksum(shopB.admin());

    char folder[] = "/tmp/conferez-twin.XXXXXX";
    const std::string home = ::mkdtemp(folder);
    const std::string journalFile = home + "/journal.sqlite3";
    const auto cli = [&](std::vector<std::string> args, std::vector<std::string> where) {
        args.insert(args.begin(), CONFEREZ_CLI_PATH);
        args.insert(args.end(), where.begin(), where.end());
        for (const char* a : {"--user", "root", "--database"}) args.push_back(a);
        args.push_back(name);
        std::vector<std::string> environment = cliEnvironment(home, "");
        environment.push_back("CONFEREZ_JOURNAL=" + journalFile);
        return runProgram(args, environment);
    };
    const auto byTcp = [](const PrivateServer& s) {
        return std::vector<std::string>{"--host", s.address(), "--port", std::to_string(s.port())};
    };
    const std::string valUn = "SELECT valUn FROM itens WHERE idItem = " + item;

    const Finished corrected = cli({"correct", kSerial, "--date", "2017-01-13"}, byTcp(first));
    ASSERT_EQ(corrected.status, 0) << corrected.err;
    ASSERT_EQ(shopA.admin().scalar(valUn), "10.2500");

    // undo: refused where nothing proves the server is the one journaled.
    const std::string journaledOn = "foi feita no banco " + name +
                                    " do servidor 127.0.0.2:" + std::to_string(first.port()) +
                                    " (que se identifica como ";
    struct Refusal {
        const char* name;
        std::vector<std::string> where;
    };
    for (const Refusal& r : {Refusal{"the other server", byTcp(second)},
                             Refusal{"the same server by its socket",
                                     {"--host", "localhost", "--socket", first.socket()}}}) {
        SCOPED_TRACE(r.name);
        for (const char* dryRun : {"--dry-run", ""}) {
            std::vector<std::string> args{"undo", "1"};
            if (*dryRun)
                args.push_back(dryRun);
            const Finished f = cli(args, r.where);
            EXPECT_EQ(f.status, 2) << f.out << f.err;
            EXPECT_NE(f.err.find("A execução 1 " + journaledOn), std::string::npos) << f.err;
            EXPECT_NE(f.err.find("Nenhum valor foi alterado."), std::string::npos) << f.err;
        }
        EXPECT_EQ(itemsChecksum(shopB.admin()), untouchedB);
        EXPECT_EQ(shopA.admin().scalar(valUn), "10.2500");
    }

    // Settling: stores left pending by runs on the first server (their answer lost) are judged
    // by the first server's rows only, whatever the journal kept of the server: what it says
    // of itself now, its name and port alone (before its server_uid was kept), nothing (before
    // any identity was kept).
    std::vector<std::int64_t> pending;
    {
        journal::Journal journal(journalFile);
        const std::optional<journal::Run> run = journal.run(1);
        ASSERT_TRUE(run);
        const std::vector<journal::Store> stores = journal.stores(1);
        ASSERT_EQ(stores.size(), 1u);
        const journal::Store& s = stores[0];
        const std::string identity = run->header.serverIdentity;
        ASSERT_NE(identity.find(" server_uid="), std::string::npos) << identity;
        for (const std::string& kept :
             {identity, identity.substr(0, identity.find(' ')), std::string()}) {
            journal::RunHeader header = run->header;
            header.serverIdentity = kept;
            pending.push_back(journal.addPending(journal.beginRun(header), s.table, s.key, s.column,
                                                 s.oldValue, s.newValue, s.oldText, s.newText));
        }
    }
    const auto settledOn = [&](const PrivateServer& server) {
        DatabaseObjects objects;
        objects.connection.setHostName(server.address());
        objects.connection.setPort(unsigned(server.port()));
        objects.connection.setUser("root");
        objects.connection.setPassword("");
        objects.connection.setDatabase(name);
        objects.connection.open();
        journal::Journal journal(journalFile);
        return settlePending(journal, objects);
    };
    EXPECT_TRUE(settledOn(second).empty());
    EXPECT_EQ(journal::Journal(journalFile).pendingStores().size(), pending.size());
    const std::vector<journal::Store> settled = settledOn(first);
    ASSERT_EQ(settled.size(), pending.size());
    for (std::size_t k = 0; k < settled.size(); ++k) {
        EXPECT_EQ(settled[k].id, pending[k]);
        EXPECT_EQ(settled[k].state, journal::StoreState::Written);
    }

    // Where it was journaled, by the address journaled, the undo goes ahead.
    const Finished undone = cli({"undo", "1"}, byTcp(first));
    EXPECT_EQ(undone.status, 0) << undone.out << undone.err;
    EXPECT_EQ(shopA.admin().scalar(valUn), "10.0000");
    EXPECT_EQ(itemsChecksum(shopB.admin()), untouchedB);
    std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace conferez::faults
