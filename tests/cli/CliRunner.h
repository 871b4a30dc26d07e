#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace conferez::testing {

struct CliResult {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;  // line breaks as "\n", whichever build wrote them
    std::string err;
    std::string rawOut;  // standard output as the program wrote it
};

// The build whose conferez-cli a run starts: the one under test (Linux's, or the Windows .exe
// under Wine when $CONFEREZ_CLI_WINDOWS names it), or Linux's whatever is under test.
enum class Build { UnderTest, Linux };

// Whether the build under test is the Windows one, run under Wine.
bool windowsUnderTest();

// A path of this machine as the program under test names it: itself on Linux, Z:\... under Wine.
std::string programPath(const std::string& path);

// The environment of a run: the test's own, without CONFEREZ_PASSWORD and with an empty settings
// folder of its own, then these changes (a nullopt value removes the variable).
using Environment = std::map<std::string, std::optional<std::string>>;

// Runs the built conferez-cli with standard input from /dev/null. Under Wine, the variables that
// name files (the journal, the settings folder, the option file) are given as Windows paths, the
// option file is $CONFEREZ_WINDOWS_OPTION_FILE unless the changes name one, and "\r\n" comes
// back as "\n" in `out` and `err`.
CliResult runCli(const std::vector<std::string>& args, const Environment& changes = {},
                 Build build = Build::UnderTest);

// Runs it on a new pseudo-terminal, typing `typed` once its output contains `waitFor`; returns
// everything the terminal showed (under Wine, as text: Wine's console draws with escape
// sequences, and takes "\r" for the Enter of each "\n" typed).
CliResult runCliOnTerminal(const std::vector<std::string>& args, const Environment& changes,
                           const std::string& waitFor, const std::string& typed);

// A folder of its own under the temporary folder, removed with the object.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace conferez::testing
