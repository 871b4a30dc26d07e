// Two shops' servers installed from one image: the same port, the same database name, the same
// rows. A run journaled on one is undone and settled only there; the other refuses, saying where
// the run was journaled, and nothing changes on either.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <QDialog>
#include <filesystem>
#include <fstream>

#include "PrivateServer.h"
#include "Scenario.h"
#include "Spawn.h"
#include "WindowDriver.h"
#include "journal/Journal.h"
#include "passes/CorrectionJournal.h"
#include "support/ScopedEnv.h"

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

// Two servers of one machine reached by their sockets only (a shop's server and a restored copy
// of it): the same @@hostname, @@port and @@server_uid, the same database and rows. Only the
// socket tells them apart, whatever names it: the journal names the one the client went through.
enum class SocketFrom { Option, Environment, OptionFile, Window };

struct SocketCase {
    const char* name;
    SocketFrom from;
    bool sameServer;  // the undo and the settling reach the server the run was journaled on
};

void PrintTo(const SocketCase& c, std::ostream* out) {
    *out << c.name;
}

class SocketOnlyServers : public ::testing::TestWithParam<SocketCase> {
  public:
    static void SetUpTestSuite() {
        shop_ = new PrivateServer("127.0.0.1", 0, {"--skip-networking"});
        copy_ = new PrivateServer("127.0.0.1", 0, {"--skip-networking"});
    }
    static void TearDownTestSuite() {
        delete shop_;
        delete copy_;
        shop_ = copy_ = nullptr;
    }

  protected:
    SocketOnlyServers() {
        char folder[] = "/tmp/conferez-sockets.XXXXXX";
        home = ::mkdtemp(folder);
        journalFile = home + "/journal.sqlite3";
    }
    ~SocketOnlyServers() override { std::filesystem::remove_all(home); }

    // An option file of the user's own that names the socket.
    std::string optionFileFor(const PrivateServer& server) {
        const std::string file = home + "/socket-" + std::to_string(++files) + ".cnf";
        std::ofstream(file) << "[client]\nsocket=" << server.socket() << "\n";
        std::filesystem::permissions(
            file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        return file;
    }

    // conferez-cli against `server`, its socket given the case's way (the window's: by
    // MYSQL_UNIX_PORT, as it is started).
    Finished cli(std::vector<std::string> args, const PrivateServer& server) {
        std::vector<std::string> environment = cliEnvironment(home, "");
        environment.push_back("CONFEREZ_JOURNAL=" + journalFile);
        args.insert(args.begin(), CONFEREZ_CLI_PATH);
        for (const char* a : {"--host", "localhost", "--user", "root", "--database"})
            args.push_back(a);
        args.push_back(name);
        switch (GetParam().from) {
            case SocketFrom::Option:
                args.push_back("--socket");
                args.push_back(server.socket());
                break;
            case SocketFrom::Environment:
            case SocketFrom::Window:
                environment.push_back("MYSQL_UNIX_PORT=" + server.socket());
                break;
            case SocketFrom::OptionFile:
                environment.push_back("CONFEREZ_OPTION_FILE=" + optionFileFor(server));
                break;
        }
        return runProgram(args, environment);
    }

    // The pending stores of the journal settled on `server`, reached the case's way.
    std::vector<journal::Store> settledOn(const PrivateServer& server) {
        std::optional<test::ScopedEnv> socket;
        DatabaseObjects objects;
        db::Connection& c = objects.connection;
        c.setHostName("localhost");
        c.setUser("root");
        c.setPassword("");
        c.setDatabase(name);
        switch (GetParam().from) {
            case SocketFrom::Option:
                c.setSocket(server.socket());
                break;
            case SocketFrom::Environment:
            case SocketFrom::Window:
                socket.emplace("MYSQL_UNIX_PORT", server.socket());
                break;
            case SocketFrom::OptionFile:
                c.setOptionFile(optionFileFor(server));
                break;
        }
        c.open();
        journal::Journal journal(journalFile);
        return settlePending(journal, objects);
    }

    static inline PrivateServer* shop_ = nullptr;
    static inline PrivateServer* copy_ = nullptr;
    const std::string name = uniqueName("socket");
    std::string home;
    std::string journalFile;
    int files = 0;
};

TEST_P(SocketOnlyServers, UndoAndSettleOnlyThroughTheSocketJournaled) {
    PrivateServer& shop = *shop_;
    PrivateServer& copy = *copy_;
    ScratchDatabase shopDb(shop.socket(), "", name);
    ScratchDatabase copyDb(copy.socket(), "", name);
    std::string item;
    for (ScratchDatabase* db : {&shopDb, &copyDb})
        item = addOneItemDay(db->admin(), kSerial, "10.00", "10.25");
    const std::string identity = "SELECT @@hostname, @@port, @@server_uid";
    ASSERT_EQ(shopDb.admin().rows(identity), copyDb.admin().rows(identity));
    const std::string valUn = "SELECT valUn FROM itens WHERE idItem = " + item;

    const Finished corrected = cli({"correct", kSerial, "--date", "2017-01-13"}, shop);
    ASSERT_EQ(corrected.status, 0) << corrected.out << corrected.err;
    ASSERT_EQ(shopDb.admin().scalar(valUn), "10.2500");
    {
        journal::Journal journal(journalFile);
        const std::optional<journal::Run> run = journal.run(1);
        ASSERT_TRUE(run);
        EXPECT_EQ(run->header.server, "localhost:" + shop.socket());
        // A store of the run left pending, its answer lost.
        const journal::Store s = journal.stores(1).at(0);
        journal.addPending(journal.beginRun(run->header), s.table, s.key, s.column, s.oldValue,
                           s.newValue, s.oldText, s.newText);
    }
    const std::string untouchedCopy = itemsChecksum(copyDb.admin());
    const bool same = GetParam().sameServer;
    PrivateServer& target = same ? shop : copy;

    const std::vector<journal::Store> settled = settledOn(target);
    EXPECT_EQ(settled.size(), same ? 1u : 0u);
    EXPECT_EQ(journal::Journal(journalFile).pendingStores().size(), same ? 0u : 1u);

    if (GetParam().from == SocketFrom::Window) {
        const test::ScopedEnv socket("MYSQL_UNIX_PORT", target.socket());
        const test::ScopedEnv journal("CONFEREZ_JOURNAL", journalFile);
        WindowDriver window;
        window.type("edtHostNameDestino", "localhost");
        window.type("edtUsuarioDestino", "root");
        window.type("edtSenhaDestino", "");
        window.type("edtDBDestino", name);
        window.type("edtNumero", kSerial);
        window.filtrar();
        ASSERT_TRUE(window.boxes.errors().isEmpty())
            << window.boxes.errors().join("\n").toStdString();
        // "Desfazer" offers only a run of the server the window reached.
        EXPECT_EQ(window.enabled(form::Role::Desfazer), same);
        window.boxes.dialogAnswer = QDialog::Accepted;
        window.desfazer();
        EXPECT_TRUE(window.boxes.errors().isEmpty())
            << window.boxes.errors().join("\n").toStdString();
    } else {
        const Finished undone = cli({"undo", "1"}, target);
        if (same) {
            EXPECT_EQ(undone.status, 0) << undone.out << undone.err;
        } else {
            EXPECT_EQ(undone.status, 2) << undone.out << undone.err;
            EXPECT_NE(undone.err.find("A execução 1 foi feita no banco " + name +
                                      " do servidor localhost:" + shop.socket() +
                                      " (que se identifica como "),
                      std::string::npos)
                << undone.err;
            EXPECT_NE(undone.err.find("Nenhum valor foi alterado."), std::string::npos)
                << undone.err;
        }
    }
    EXPECT_EQ(shopDb.admin().scalar(valUn), same ? "10.0000" : "10.2500");
    EXPECT_EQ(itemsChecksum(copyDb.admin()), untouchedCopy);
}

INSTANTIATE_TEST_SUITE_P(
    , SocketOnlyServers,
    ::testing::Values(SocketCase{"OptionSameServer", SocketFrom::Option, true},
                      SocketCase{"OptionOtherServer", SocketFrom::Option, false},
                      SocketCase{"EnvironmentSameServer", SocketFrom::Environment, true},
                      SocketCase{"EnvironmentOtherServer", SocketFrom::Environment, false},
                      SocketCase{"OptionFileSameServer", SocketFrom::OptionFile, true},
                      SocketCase{"OptionFileOtherServer", SocketFrom::OptionFile, false},
                      SocketCase{"WindowSameServer", SocketFrom::Window, true},
                      SocketCase{"WindowOtherServer", SocketFrom::Window, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace conferez::faults
