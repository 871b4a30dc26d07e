// The password never shows: not in the window's error boxes or texts, not in the command line
// front end's output, and not in anything that process writes (every write it makes is traced),
// on the wrong-password, unknown-database and server-down paths as on the ordinary one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLabel>
#include <QLineEdit>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "PrivateServer.h"
#include "Scenario.h"
#include "Spawn.h"
#include "WindowDriver.h"

namespace conferez::faults {
namespace {

// An unusual text, so that finding it in some output means a leak and not a coincidence.
const std::string kSecret = "Senha'Distinta\"\\;:9f2e";

struct Path {
    const char* name;
    std::string user;
    std::string database;  // empty: the fixture's database
    bool serverDown;
    bool fails;
};

// The private server's root logs in with an empty password, so sending it kSecret is what makes
// the second path fail.
const std::vector<Path> kPaths{
    {"ordinary", "secreto", "", false, false},
    {"wrong password", "root", "", false, true},
    {"unknown database", "secreto", "nao_existe_db", false, true},
    {"server down", "secreto", "", true, true},
};

class Secrets : public ::testing::Test {
  protected:
    Secrets() : server(PrivateServer::instance()), db(server.socket(), "secret") {
        if (!server.running())
            server.start();
        addOneItemDay(db.admin(), kSerial, "10.00", "10.25");
        AdminClient& admin = db.admin();
        // Accounts belong to the whole server and outlive the scratch database, so one left by an
        // aborted run is removed before it is created again.
        admin.run("DROP USER IF EXISTS 'secreto'@'localhost'");
        admin.run("CREATE USER 'secreto'@'localhost' IDENTIFIED BY " + admin.quote(kSecret));
        admin.run("GRANT ALL ON " + db.quotedName() + ".* TO 'secreto'@'localhost'");
        char folder[] = "/tmp/conferez-secrets.XXXXXX";
        home = ::mkdtemp(folder);
    }
    ~Secrets() override {
        std::filesystem::remove_all(home);
        try {
            db.admin().run("DROP USER IF EXISTS 'secreto'@'localhost'");
        } catch (...) {
        }
    }

    // A socket where nothing listens, for the server-down path.
    std::string socketFor(const Path& p) const {
        // No file of this name is ever made in the fixture's folder, so the connection fails while
        // the real server stays up for the cleanup.
        return p.serverDown ? home + "/nobody-listens.sock" : server.socket();
    }
    std::string databaseFor(const Path& p) const {
        return p.database.empty() ? db.name() : p.database;
    }

    PrivateServer& server;
    ScratchDatabase db;
    std::string home;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// How strace -xx shows bytes: every one as \xNN.
std::string asTraced(const std::string& bytes) {
    std::string out;
    // Four characters and the terminator. The loop takes unsigned char because a negative char
    // would be widened and print more than two digits.
    char hex[5];
    for (unsigned char c : bytes) {
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        out += hex;
    }
    return out;
}

TEST_F(Secrets, WindowShowsNoPasswordInAnyTextOrBox) {
    for (const Path& p : kPaths) {
        SCOPED_TRACE(p.name);
        WindowDriver window;
        window.connectTo(socketFor(p), p.user, kSecret, databaseFor(p));
        window.type("edtNumero", kSerial);
        window.filtrar();
        window.corrigir();
        // A failing path gives one error for each of the two buttons, so both messages are
        // searched for the password.
        EXPECT_EQ(window.boxes.errors().size(), p.fails ? 2 : 0);
        if (!p.fails) {
            // The fixture starts 0.25 apart, 10.25 against 10.00, so all zeros show that the
            // ordinary path really logged in and corrected the item.
            EXPECT_EQ(window.differences(), "0 | 0 | 0 | 0 | 0");
        }
        const QString secret = QString::fromStdString(kSecret);
        for (const auto& box : window.boxes.boxes) EXPECT_FALSE(box.text.contains(secret));
        for (QLineEdit* edit : window.form->findChildren<QLineEdit*>()) {
            // The password field does hold the secret, so it is checked for masked display instead
            // of for its text.
            if (edit->objectName() != QStringLiteral("edtSenhaDestino"))
                EXPECT_FALSE(edit->text().contains(secret)) << edit->objectName().toStdString();
            else
                EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        }
        for (QLabel* label : window.form->findChildren<QLabel*>())
            EXPECT_FALSE(label->text().contains(secret));
        EXPECT_FALSE(window.form->windowTitle().contains(secret));
    }
}

TEST_F(Secrets, CommandLineWritesNoPasswordAnywhere) {
    ASSERT_EQ(std::system("command -v strace >/dev/null"), 0) << "strace is not installed";
    for (const Path& p : kPaths) {
        for (const char* command : {"verify", "correct"}) {
            SCOPED_TRACE(std::string(p.name) + ", " + command);
            const std::string trace = home + "/trace";
            // The password goes in through the environment helper, not the arguments. The large -s
            // value matters because strace otherwise cuts strings short and could hide part of the
            // secret; -f follows child processes and threads, and -o keeps the trace out of the
            // captured stderr. The send calls are listed too, so what goes over the socket to the
            // server is searched as well.
            const Finished f =
                runProgram({"strace",
                            "-f",
                            "-qq",
                            "-xx",
                            "-s",
                            "1000000",
                            "-e",
                            "trace=write,writev,pwrite64,pwritev,pwritev2,sendto,sendmsg,sendmmsg",
                            "-o",
                            trace,
                            CONFEREZ_CLI_PATH,
                            command,
                            kSerial,
                            "--date",
                            "2017-01-13",
                            "--socket",
                            socketFor(p),
                            "--user",
                            p.user,
                            "--database",
                            databaseFor(p)},
                           cliEnvironment(home, kSecret));
            const std::string& stdoutText = f.out;
            const std::string& stderrText = f.err;
            const std::string traced = readFile(trace);
            if (p.fails) {
                // Status 2 marks a failed connection or query here; rfind from position 0 tests
                // that the text starts with the prefix.
                EXPECT_EQ(f.status, 2) << stderrText;
                EXPECT_EQ(stderrText.rfind("SQL Error: ", 0), 0u) << stderrText;
            } else {
                EXPECT_TRUE(f.status == 0 || f.status == 1) << stderrText;
            }
            // An empty trace would let the search below pass without proving anything.
            EXPECT_NE(traced.find("write("), std::string::npos) << "nothing was traced";
            EXPECT_EQ(stdoutText.find(kSecret), std::string::npos) << stdoutText;
            EXPECT_EQ(stderrText.find(kSecret), std::string::npos) << stderrText;
            // The trace holds hex escapes only, so a search for the plain password could not
            // match.
            EXPECT_EQ(traced.find(asTraced(kSecret)), std::string::npos);
            // Nor any file of its own: the settings folder stays as it was (absent).
            EXPECT_FALSE(std::filesystem::exists(home + "/settings"));
        }
    }
}

}  // namespace
}  // namespace conferez::faults
