#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace conferez::testing {

struct CliResult {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

// The environment of a run: the test's own, without CONFEREZ_PASSWORD and with an empty settings
// folder of its own, then these changes (a nullopt value removes the variable).
using Environment = std::map<std::string, std::optional<std::string>>;

// Runs the built conferez-cli with standard input from /dev/null.
CliResult runCli(const std::vector<std::string>& args, const Environment& changes = {});

// Runs it on a new pseudo-terminal, typing `typed` once its output contains `waitFor`; returns
// everything the terminal showed.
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
