// Serial numbers, user names, passwords and database names full of quotes, backslashes, binary
// bytes or 64 KiB long reach the server only as bound values or connection settings: the server's
// general log shows the same fixed statement texts whatever they hold, the rows they name are
// found and corrected exactly, and too long ones give an error box, never a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "PrivateServer.h"
#include "Scenario.h"
#include "Spawn.h"
#include "WindowDriver.h"

namespace conferez::faults {
namespace {

class HostileInput : public ::testing::Test {
  protected:
    HostileInput() : server(PrivateServer::instance()), db(server.socket(), "hostile") {
        if (!server.running())
            server.start();
    }

    // The statement texts (Query and Prepare) that the program's connections sent while `run`
    // ran; the values that the server logs for an Execute are bound ones and left out.
    std::set<std::string> statementsDuring(const std::function<void()>& run) {
        AdminClient log(server.socket());
        log.run(
            "SET GLOBAL log_output = 'TABLE'; SET GLOBAL general_log = 1;"
            "TRUNCATE TABLE mysql.general_log");
        run();
        log.run("SET GLOBAL general_log = 0");
        std::set<std::string> texts;
        for (const auto& row :
             log.rows("SELECT argument FROM mysql.general_log WHERE command_type IN ('Query', "
                      "'Prepare') AND thread_id NOT IN (" +
                      std::to_string(log.id()) + ", " + std::to_string(db.admin().id()) + ")")) {
            texts.insert(row.at(0));
        }
        return texts;
    }

    // "Filtrar" then "Corrigir" for a printer whose net sale is 0,25 short on the items.
    std::set<std::string> verifyAndCorrect(WindowDriver& window, const std::string& serial) {
        window.type("edtNumero", serial);
        return statementsDuring([&] {
            window.filtrar();
            window.corrigir();
        });
    }

    // What a plain serial number and plain settings make the program send.
    const std::set<std::string>& plainStatements() {
        static const std::set<std::string> texts = [this] {
            addOneItemDay(db.admin(), "BE0000PLAIN", "10.00", "10.25");
            WindowDriver window;
            window.connectTo(server.socket(), "root", "", db.name());
            const auto seen = verifyAndCorrect(window, "BE0000PLAIN");
            EXPECT_TRUE(window.boxes.errors().isEmpty());
            EXPECT_EQ(window.differences(), "0 | 0 | 0 | 0 | 0");
            return seen;
        }();
        return texts;
    }

    PrivateServer& server;
    ScratchDatabase db;
};

std::string allBytesButNul() {
    std::string bytes;
    for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

TEST_F(HostileInput, SerialNumbersAreComparedLiterallyAndNeverBecomeStatementText) {
    const std::set<std::string> plain = plainStatements();
    ASSERT_GE(plain.size(), 5u);  // the queries of both passes, the store among them

    const std::vector<std::string> stored{
        "BE'0001",        "BE\"0001",    "BE\\0001",     "BE;DROP TABLE itens;--",
        ":numFabricacao", "' OR '1'='1", "x` = 1 OR `1", "BE\\'0\"1;:a -- #/*"};
    // Another printer in the same database, whose rows must not be touched.
    const std::string decoy = addOneItemDay(db.admin(), "BE0001", "7.00", "7.50");
    for (const std::string& serial : stored) {
        SCOPED_TRACE(serial);
        db.admin().run("DELETE FROM reducoes WHERE numFabricacao <> 'BE0001'");
        const std::string item = addOneItemDay(db.admin(), serial, "10.00", "10.25");
        WindowDriver window;
        window.connectTo(server.socket(), "root", "", db.name());
        window.type("edtNumero", serial);
        window.filtrar();
        EXPECT_EQ(window.sales(), "10 | 0 | 0 | 0 | 10");
        EXPECT_EQ(window.differences(), "0,25 | 0 | 0 | 0 | 0,25");
        // A window of its own from its first connection, as the plain one was.
        WindowDriver fresh;
        fresh.connectTo(server.socket(), "root", "", db.name());
        EXPECT_EQ(verifyAndCorrect(fresh, serial), plain);
        EXPECT_TRUE(fresh.boxes.errors().isEmpty()) << fresh.boxes.errors().value(0).toStdString();
        EXPECT_EQ(fresh.differences(), "0 | 0 | 0 | 0 | 0");
        EXPECT_EQ(db.admin().scalar("SELECT valUn FROM itens WHERE idItem = " + item), "10.2500");
    }
    EXPECT_EQ(db.admin().scalar("SELECT valUn FROM itens WHERE idItem = " + decoy), "7.0000");

    // Texts that no printer has: found nowhere, every total 0, no error, and "Corrigir" says so
    // (not "Dados Ok").
    for (const std::string& serial : {allBytesButNul(), std::string(64 * 1024, '\'')}) {
        SCOPED_TRACE("length " + std::to_string(serial.size()));
        WindowDriver window;
        window.connectTo(server.socket(), "root", "", db.name());
        const std::set<std::string> seen = verifyAndCorrect(window, serial);
        EXPECT_TRUE(window.boxes.errors().isEmpty())
            << window.boxes.errors().value(0).toStdString();
        EXPECT_EQ(window.sales(), "0 | 0 | 0 | 0 | 0");
        ASSERT_FALSE(window.boxes.boxes.isEmpty());
        const VerificationResult& last = window.form->state().verification;
        EXPECT_EQ(window.boxes.boxes.back().text, QString::fromStdString(noReductionText(last)));
        for (const std::string& text : seen) EXPECT_TRUE(plain.contains(text)) << text;
    }
}

TEST_F(HostileInput, UserPasswordAndDatabaseAreConnectionSettingsOnly) {
    const std::set<std::string> plain = plainStatements();
    const std::string user = "us'er\"`\\;:x";
    const std::string password = "pw'\"`\\;:x -- ";
    ScratchDatabase odd(server.socket(), "db`'\";:x ");
    const std::string item = addOneItemDay(odd.admin(), kSerial, "10.00", "10.25");
    AdminClient& admin = db.admin();
    admin.run("DROP USER IF EXISTS " + admin.quote(user) + "@'localhost'");
    admin.run("CREATE USER " + admin.quote(user) + "@'localhost' IDENTIFIED BY " +
              admin.quote(password));
    admin.run("GRANT ALL ON " + odd.quotedName() + ".* TO " + admin.quote(user) + "@'localhost'");
    // information_schema shows the key of `itens` to a user with rights on the table.

    WindowDriver window;
    window.connectTo(server.socket(), user, password, odd.name());
    EXPECT_EQ(verifyAndCorrect(window, kSerial), plain);
    EXPECT_TRUE(window.boxes.errors().isEmpty()) << window.boxes.errors().value(0).toStdString();
    EXPECT_EQ(window.differences(), "0 | 0 | 0 | 0 | 0");
    EXPECT_EQ(odd.admin().scalar("SELECT valUn FROM itens WHERE idItem = " + item), "10.2500");

    // 64 KiB of each: an error box, never a crash; then the right settings work again.
    const std::string huge(64 * 1024, '\'');
    struct Case {
        const char* name;
        std::string user, password, database;
    };
    for (const Case& c :
         {Case{"user", huge, password, odd.name()}, Case{"password", user, huge, odd.name()},
          Case{"database", user, password, huge}}) {
        SCOPED_TRACE(c.name);
        WindowDriver w;
        w.connectTo(server.socket(), c.user, c.password, c.database);
        w.type("edtNumero", kSerial);
        w.filtrar();
        ASSERT_EQ(w.boxes.errors().size(), 1);
        EXPECT_TRUE(w.boxes.errors()[0].startsWith(QStringLiteral("SQL Error: ")));
        EXPECT_FALSE(w.boxes.errors()[0].contains(QString::fromStdString(c.password)));
        w.connectTo(server.socket(), user, password, odd.name());
        w.filtrar();
        EXPECT_EQ(w.boxes.errors().size(), 1);
        EXPECT_EQ(w.sales(), "10,25 | 0 | 0 | 0 | 10,25");
    }
    admin.run("DROP USER " + admin.quote(user) + "@'localhost'");
}

TEST_F(HostileInput, CommandLineSendsTheSameStatementsWhateverTheSerial) {
    char folder[] = "/tmp/conferez-hostile.XXXXXX";
    const std::string home = ::mkdtemp(folder);
    const std::string plain = "BE0000CLI", hostile = "BE\\'0\"1;:a -- #/*";
    std::map<std::string, std::set<std::string>> seen;
    for (const std::string& serial : {plain, hostile}) {
        SCOPED_TRACE(serial);
        db.admin().run("DELETE FROM reducoes");
        const std::string item = addOneItemDay(db.admin(), serial, "10.00", "10.25");
        const std::vector<std::string> connection{"--socket", server.socket(), "--user",
                                                  "root",     "--database",    db.name()};
        auto cli = [&](std::vector<std::string> args) {
            args.insert(args.begin(), CONFEREZ_CLI_PATH);
            args.insert(args.end(), connection.begin(), connection.end());
            return runProgram(args, cliEnvironment(home, ""));
        };
        Finished corrected, reported;
        seen[serial] = statementsDuring([&] {
            corrected = cli({"correct", serial, "--date", "2017-01-13"});
            reported =
                cli({"report", "--serial", serial, "--from", "2017-01-01", "--to", "2017-01-13"});
        });
        EXPECT_EQ(corrected.status, 0) << corrected.err;
        EXPECT_EQ(reported.status, 0) << reported.err;
        EXPECT_EQ(db.admin().scalar("SELECT valUn FROM itens WHERE idItem = " + item), "10.2500");
    }
    EXPECT_EQ(seen[plain], seen[hostile]);
    EXPECT_GE(seen[plain].size(), 6u);
    std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace conferez::faults
