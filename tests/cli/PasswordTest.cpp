// Where the password comes from, and that it appears in no output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "settings/DefaultPassword.h"

#include "CliFixture.h"

namespace conferez::testing {
namespace {

// It is placed between single quotes in the SQL below, so it must contain neither a quote nor a
// backslash. It should also stay unlike any ordinary output, since the tests search whole outputs
// for it.
constexpr const char* kSecret = "Zq8-s3cret,pw";

// A user of its own with a password, allowed into the fixture's database only.
class PasswordTest : public CliTest {
  protected:
    // MySQL accounts are pairs of user and host, so the user is created for both names under which
    // a local connection can arrive.
    PasswordTest() {
        for (const char* host : {"localhost", "127.0.0.1"}) {
            database.exec("CREATE USER '" + user + "'@'" + host + "' IDENTIFIED BY '" + kSecret +
                          "'");
            database.exec("GRANT ALL ON `" + database.name() + "`.* TO '" + user + "'@'" + host +
                          "'");
        }
    }
    // Accounts belong to the server and outlive the database, so they are dropped here. An
    // exception leaving a destructor would end the program; with the try inside the loop, a
    // failure on one host doesn't keep the other from being tried.
    ~PasswordTest() override {
        for (const char* host : {"localhost", "127.0.0.1"}) {
            try {
                database.exec("DROP USER IF EXISTS '" + user + "'@'" + host + "'");
            } catch (...) {
            }
        }
    }

    Args asUser(const Args& command) {
        Args args = command + connection(database.name());
        // Replaces the value that follows --user in the fixture's own connection arguments. The
        // bound of k + 1 keeps a last argument from being read as an option with a value.
        for (std::size_t k = 0; k + 1 < args.size(); ++k) {
            if (args[k] == "--user")
                args[k + 1] = user;
        }
        return args;
    }

    // A run as the test's user; a correction goes to the test's own journal, never the run's.
    CliResult runAsUser(const Args& command, Environment environment) {
        // try_emplace leaves a journal named by the caller alone. The environment is a copy, so
        // the caller's isn't changed.
        environment.try_emplace("CONFEREZ_JOURNAL", journalFile());
        return runCli(asUser(command), environment);
    }

    // A settings folder whose default password is `password`.
    void storeDefaultPassword(const TempDir& folder, const std::string& password) {
        // The value is copied at once because setenv may invalidate the pointer; later old is only
        // tested for null. The variable is set in this process because writeDefaultPassword runs
        // here, not in the program under test.
        const char* old = std::getenv("CONFEREZ_SETTINGS_DIR");
        const std::string saved = old ? old : "";
        setenv("CONFEREZ_SETTINGS_DIR", folder.path().c_str(), 1);
        settings::writeDefaultPassword(password);
        if (old) {
            setenv("CONFEREZ_SETTINGS_DIR", saved.c_str(), 1);
        } else {
            // A variable that wasn't set must be removed again, as an empty value isn't the same
            // as none.
            unsetenv("CONFEREZ_SETTINGS_DIR");
        }
    }

    // The process number separates test programs running at the same time on one server, and the
    // counter separates the tests within one.
    const std::string user = "cli" + std::to_string(getpid()) + "_" + std::to_string(++count_);

  private:
    static inline int count_ = 0;
};

TEST_F(PasswordTest, ComesFromTheEnvironmentElseTheDefaultSetting) {
    TempDir rightSetting;
    storeDefaultPassword(rightSetting, kSecret);
    TempDir wrongSetting;
    storeDefaultPassword(wrongSetting, "not-it");

    // A status of 1 stands for a run that got in and came to its result, 2 for one that was
    // refused. In "environment before setting" the stored password is wrong, so the run gets in
    // only if the environment is preferred.
    struct Case {
        const char* name;
        Environment environment;
        int status;
        std::string err;  // how standard error starts when the run is refused
    };
    // Stops after the user's name, because the server's message goes on with the host, which can
    // vary.
    const std::string denied = "SQL Error: Access denied for user '" + user + "'";
    const std::vector<Case> cases{
        {"environment", {{"CONFEREZ_PASSWORD", kSecret}}, 1, ""},
        {"setting", {{"CONFEREZ_SETTINGS_DIR", rightSetting.path()}}, 1, ""},
        {"environment before setting",
         {{"CONFEREZ_PASSWORD", kSecret}, {"CONFEREZ_SETTINGS_DIR", wrongSetting.path()}},
         1,
         ""},
        {"wrong environment", {{"CONFEREZ_PASSWORD", "wrong"}}, 2, denied},
        {"wrong setting", {{"CONFEREZ_SETTINGS_DIR", wrongSetting.path()}}, 2, denied},
        {"an empty password chosen", {{"CONFEREZ_PASSWORD", ""}}, 2, denied},
        // A scheduled run: never an empty password that nobody chose.
        {"nothing, no terminal", {}, 2, "Sem senha: não há terminal para pedi-la"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult r = runAsUser({"verify", "BE0001", "--date", "2017-01-13"}, c.environment);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 2) {
            // rfind from position 0 can match only at the very start, so this asks whether the
            // error begins with the expected text.
            EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        }
    }
}

TEST_F(PasswordTest, NeverAppearsInAnyOutput) {
    const Environment environment{{"CONFEREZ_PASSWORD", kSecret}};
    for (const char* format : {"text", "csv", "json"}) {
        // The last command has an unknown option, to cover the error messages too. The correction
        // of ND0004 is a real one, so the csv and json runs find the day as the text run left it.
        for (const Args& command : {Args{"verify", "BE0001", "--date", "2017-01-13", "--missing"},
                                    Args{"correct", "BE0001", "--date", "2017-01-13", "--dry-run"},
                                    Args{"correct", "ND0004", "--date", "2017-01-25"},
                                    Args{"report", "--from", "2017-01-01", "--to", "2017-12-31"},
                                    Args{"verify", "BE0001", "--date", "2017-01-13", "--bogus"}}) {
            const CliResult r = runAsUser(command + Args{"--format", format}, environment);
            EXPECT_EQ(r.out.find(kSecret), std::string::npos) << r.out;
            EXPECT_EQ(r.err.find(kSecret), std::string::npos) << r.err;
        }
    }
    const CliResult denied =
        runAsUser({"verify", "BE0001", "--date", "2017-01-13"}, {{"CONFEREZ_PASSWORD", "x"}});
    EXPECT_EQ(denied.status, 2);
    TempDir setting;
    storeDefaultPassword(setting, kSecret);
    const CliResult fromSetting =
        runAsUser({"report", "--from", "2017-01-01", "--to", "2017-12-31"},
                  {{"CONFEREZ_SETTINGS_DIR", setting.path()}});
    // This status shows that the stored password was really used to log in; after a refused login,
    // its absence from the output would prove little.
    EXPECT_EQ(fromSetting.status, 1);
    EXPECT_EQ((fromSetting.out + fromSetting.err).find(kSecret), std::string::npos);
}

TEST_F(PasswordTest, IsAskedForOnATerminalWithoutEcho) {
    // With no password in the environment the program has to ask. The secret is typed once the
    // prompt appears, and since the output is what the terminal showed, an echo would put it
    // there.
    const CliResult r = runCliOnTerminal(asUser({"verify", "BE0001", "--date", "2017-01-12"}), {},
                                         "Senha de " + user + "@", std::string(kSecret) + "\n");
    EXPECT_NE(r.out.find("Situação: confere"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(kSecret), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace conferez::testing
