// report --stores over two servers at once: each store's group reaches its own server.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "PrivateServer.h"
#include "Spawn.h"
#include "support/TestServer.h"

namespace conferez::faults {
namespace {

// Each database holds one reduction under its own serial number, so a group sent to the wrong
// server would lose its row or show the other serial.
TEST(ChainStores, ReportsTwoStoresOnTwoServersInOneRun) {
    PrivateServer& server = PrivateServer::instance();
    ScratchDatabase first(server.socket(), "chain");
    // The empty socket selects the suite's shared server. The equal prefix does no harm, as
    // uniqueName() adds a counter.
    ScratchDatabase second("", "chain");
    const auto reduction = [](const std::string& serial) {
        // gt equals gtInicial, so the gross is 0, and no coupons are added: every difference comes
        // out 0.
        return "INSERT INTO reducoes (idReducao, idEcf, numFabricacao, dtMovimento, CRZ, COO, gt, "
               "gtInicial) VALUES (1, 1, '" +
               serial + "', '2017-01-12', 1, 10, 0.00, 0.00)";
    };
    first.admin().run(reduction("SN-A"));
    second.admin().run(reduction("SN-B"));

    char folder[] = "/tmp/conferez-chain.XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string home = folder;
    const std::string file = home + "/lojas.cnf";
    const test::ServerAddress& shared = test::serverAddress();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before chmod and the program use it.
    std::ofstream(file) << "[loja-a]\nsocket = " << server.socket()
                        << "\nuser = root\ndatabase = " << first.name()
                        << "\n\n[loja-b]\nsocket = " << shared.socket << "\nuser = " << shared.user
                        << "\npassword = " << shared.password << "\ndatabase = " << second.name()
                        << "\n";
    ::chmod(file.c_str(), 0600);

    const Finished f = runProgram({CONFEREZ_CLI_PATH, "report", "--stores", file, "--from",
                                   "2017-01-12", "--to", "2017-01-12", "--format", "csv"},
                                  cliEnvironment(home, ""));
    // The checks need only what f holds, so the folder, with the password in lojas.cnf, goes
    // first.
    std::filesystem::remove_all(home);
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.out,
              "store;serial;date;vendaBruta_difference;cancelamentos_difference;"
              "descontos_difference;acrescimos_difference;VendaLiquida_difference;status;note;"
              "iat;iatSource;count\n"
              "loja-a;SN-A;2017-01-12;0;0;0;0;0;OK;;arredondamento;default;\n"
              "loja-b;SN-B;2017-01-12;0;0;0;0;0;OK;;arredondamento;default;\n");
}

}  // namespace
}  // namespace conferez::faults
