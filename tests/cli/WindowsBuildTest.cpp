// conferez-cli.exe under Wine prints what the Linux build prints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CliFixture.h"

namespace conferez::testing {
namespace {

// Every line break of a text as "\r\n", and no other "\r".
bool endsLinesWithCrLf(const std::string& text) {
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\n' && (k == 0 || text[k - 1] != '\r'))
            return false;
        if (text[k] == '\r' && (k + 1 == text.size() || text[k + 1] != '\n'))
            return false;
    }
    return true;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The Windows build's TLS checks the server's name: the test certificate names "localhost", so
// the same server reached as 127.0.0.1 is refused before the login.
TEST_F(CliTest, TheWindowsBuildRefusesAServerThatItsCertificateDoesNotName) {
    if (!windowsUnderTest())
        GTEST_SKIP() << "the Windows build is not under test";
    const test::ServerAddress& a = test::serverAddress();
    const CliResult r =
        runCli({"verify", "BE0001", "--date", "2017-01-13", "--user", a.user, "--database",
                database.name(), "--host", "127.0.0.1", "--port", std::to_string(a.port)},
               {{"CONFEREZ_PASSWORD", a.password}});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("TLS/SSL error"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

// The same commands on the same fixture and journal print the same from both builds: the .exe
// under Wine over TCP with TLS, Linux's over the socket. Only the line ends differ ("\r\n", as
// Windows programs write them), and the journal's path, which each names in its own way.
TEST_F(CliTest, TheWindowsBuildPrintsWhatTheLinuxBuildPrints) {
    if (!windowsUnderTest())
        GTEST_SKIP() << "the Windows build is not under test";
    ASSERT_EQ(cli({"correct", "BE0001", "--date", "2017-01-13"}, {}, Build::Linux).status, 0);
    const std::string journalForWindows = programPath(journalFile());
    const std::string journalInJson = replaced(journalForWindows, "\\", "\\\\");
    for (const char* format : {"text", "csv", "json"}) {
        for (const Args& command :
             {Args{"verify", "DR0002", "--date", "2017-01-13", "--missing"},
              Args{"verify", "BE0001", "--date", "2017-01-12", "--iat", "truncamento"},
              Args{"correct", "DR0002", "--date", "2017-01-12", "--dry-run"},
              Args{"report", "--from", "2017-01-01", "--to", "2017-12-31"}, Args{"journal"}}) {
            const Args args = command + Args{"--format", format};
            SCOPED_TRACE(::testing::PrintToString(args));
            const CliResult linux = cli(args, {}, Build::Linux);
            const CliResult windows = cli(args);
            EXPECT_EQ(windows.status, linux.status);
            EXPECT_EQ(replaced(replaced(windows.out, journalInJson, journalFile()),
                               journalForWindows, journalFile()),
                      linux.out);
            EXPECT_EQ(windows.err, linux.err);
            EXPECT_TRUE(endsLinesWithCrLf(windows.rawOut)) << windows.rawOut;
            EXPECT_FALSE(linux.out.empty());
        }
    }
}

}  // namespace
}  // namespace conferez::testing
