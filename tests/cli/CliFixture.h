#pragma once

// The command line's tests run conferez-cli as a program against the private test server and the
// printers of fixture.sql; this is what they share.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CliRunner.h"
#include "support/TestServer.h"

namespace conferez::testing {

using Args = std::vector<std::string>;
using Json = nlohmann::ordered_json;

inline Args operator+(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// The fixture's printers in a database of their own, and the options that reach it.
class CliTest : public ::testing::Test {
  protected:
    CliTest() { database.runFile(CONFEREZ_CLI_FIXTURE); }

    // The Windows build reaches the server over TCP only, with TLS: its option file names the
    // test CA, whose certificate names the server "localhost".
    Args connection(const std::string& databaseName, bool overTcp = false,
                    Build build = Build::UnderTest) const {
        const test::ServerAddress& a = test::serverAddress();
        Args args{"--user", a.user, "--database", databaseName};
        if (build == Build::UnderTest && windowsUnderTest())
            return args + Args{"--host", "localhost", "--port", std::to_string(a.port)};
        if (!a.socket.empty() && !overTcp)
            return args + Args{"--socket", a.socket};
        return args + Args{"--host", a.host, "--port", std::to_string(a.port)};
    }

    // The server's own password travels as the operator's would, in the environment; the
    // correction journal is the test's own.
    CliResult cli(const Args& args, Environment environment = {}, Build build = Build::UnderTest) {
        environment.try_emplace("CONFEREZ_PASSWORD", test::serverAddress().password);
        environment.try_emplace("CONFEREZ_JOURNAL", journalFile());
        // The printers' kept IAT modes are the test's own too: one test's never reach another.
        environment.try_emplace("CONFEREZ_SETTINGS_DIR", settingsDir.path());
        return runCli(args + connection(database.name(), false, build), environment, build);
    }
    std::string journalFile() const { return journalDir.path() + "/journal.sqlite3"; }

    // Every row of the four tables, in key order.
    std::string dump() {
        std::string text;
        for (const char* table : {"reducoes", "totalizadores", "movimentacao", "itens"}) {
            text += std::string("-- ") + table + "\n";
            for (const auto& row :
                 database.queryRows(std::string("SELECT * FROM ") + table + " ORDER BY 1")) {
                for (const std::string& cell : row) text += cell + "|";
                text += "\n";
            }
        }
        return text;
    }

    test::TestDatabase database{test::Schema::Standard};
    TempDir journalDir;
    TempDir settingsDir;
};

}  // namespace conferez::testing
