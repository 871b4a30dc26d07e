// report --stores: a chain's stores, each on its own server connection, in one run.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "CliFixture.h"
#include "support/CommandOutput.h"

extern char** environ;

namespace conferez::testing {
namespace {

// A store's group of the stores file. The Windows build reaches the server as "localhost" with
// TLS, which the file's [client] group sets up (see storesFile).
struct Store {
    std::string name;
    std::string database;  // empty: the group names none
    std::string password = test::serverAddress().password;
    unsigned port = test::serverAddress().port;
    std::string user = test::serverAddress().user;
};

std::string groupText(const Store& s) {
    const test::ServerAddress& a = test::serverAddress();
    std::string text = "[" + s.name + "]\nhost = " + (windowsUnderTest() ? "localhost" : a.host) +
                       "\nport = " + std::to_string(s.port) + "\nuser = " + s.user +
                       "\npassword = " + s.password + "\nconnect-timeout = 20\n";
    if (!s.database.empty())
        text += "database = " + s.database + "\n";
    return text;
}

class StoresTest : public CliTest {
  protected:
    // A stores file of these groups, readable by its owner only unless `mode` says otherwise.
    std::string storesFile(const std::vector<Store>& stores, mode_t mode = 0600) {
        const std::string path = folder.path() + "/lojas.cnf";
        std::ofstream file(path, std::ios::trunc);
        if (windowsUnderTest()) {
            std::ifstream client(*environmentOf("CONFEREZ_WINDOWS_OPTION_FILE"));
            file << client.rdbuf() << "\n";
        }
        file << "# as lojas da rede\n";
        for (const Store& s : stores) file << groupText(s) << "\n";
        file.close();
        ::chmod(path.c_str(), mode);
        return path;
    }

    static std::optional<std::string> environmentOf(const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }

    CliResult report(const std::string& file, const Args& args) {
        return runCli(Args{"report", "--stores", programPath(file)} + args,
                      {{"CONFEREZ_JOURNAL", journalFile()}});
    }

    TempDir folder;
};

// The summary lines that end a chain's --problems-only CSV (separator ","), its counts in the order
// of JSON's "summary".
std::string summaryLines(const std::vector<int>& counts) {
    const char* const names[] = {"days",      "printers",          "reductions",
                                 "differing", "missingReductions", "stalePrinters",
                                 "stores",    "storesFailed",      "storesWithProblems"};
    std::string out;
    for (std::size_t n = 0; n < counts.size(); ++n)
        out +=
            ",,,,,,,,SUMMARY," + std::string(names[n]) + ",,," + std::to_string(counts[n]) + "\n";
    return out;
}

// What a line of standard error must be: the whole line, or how it starts (a server's own text
// follows).
enum Match { Whole, Starts };
struct ExpectedLine {
    std::string text;
    Match match;
};

// Standard error, line by line.
void expectLines(const std::string& err, const std::vector<ExpectedLine>& expected) {
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; start < err.size(); start = end + 1) {
        end = err.find('\n', start);
        if (end == std::string::npos)
            end = err.size();
        lines.push_back(err.substr(start, end - start));
    }
    ASSERT_EQ(lines.size(), expected.size()) << err;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        if (expected[n].match == Whole)
            EXPECT_EQ(lines[n], expected[n].text) << "line " << n + 1 << " of\n" << err;
        else
            EXPECT_TRUE(lines[n].starts_with(expected[n].text))
                << "line " << n + 1 << ": " << lines[n] << "\nexpected to start with "
                << expected[n].text;
    }
}

// The fixture's lines of 12 and 13 January 2017 in CSV, under a store's name.
std::string januaryLines(const std::string& store) {
    return store + ",BE0001,2017-01-12,0,0,0,0,0,OK,,arredondamento,default,\n" + store +
           ",BE0001,2017-01-13,\"0,01\",0,0,0,\"0,01\",DIFF,,arredondamento,default,\n" + store +
           ",DR0002,2017-01-12,\"-0,5\",0,0,0,\"-0,5\",DIFF,,arredondamento,default,\n" + store +
           ",DR0002,2017-01-13,0,0,0,0,0,OK,,arredondamento,default,\n";
}

const Args kJanuary{"--from", "2017-01-12", "--to", "2017-01-13"};
const Args kCsv{"--format", "csv", "--csv-separator", ","};
const std::string kCsvHeading =
    "store,serial,date,vendaBruta_difference,cancelamentos_difference,descontos_difference,"
    "acrescimos_difference,VendaLiquida_difference,status,note,iat,iatSource,count\n";

struct FileCase {
    const char* name;
    std::string text;  // the file after its first store's group; "" for none more
    Args stores;       // --store options
    mode_t mode;
    int status;
    std::string out;  // the whole output, or "" when the run refuses the file
    std::string err;  // what standard error holds
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

class StoresFileTest : public StoresTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(StoresFileTest, ReadsTheGroupsOfTheFile) {
    const FileCase& c = GetParam();
    // Windows judges the file's access list, which Wine makes of its mode: the owner's and
    // Everyone's rights, never the group's.
    if ((c.mode & 0070) != 0 && windowsUnderTest())
        GTEST_SKIP() << "Wine keeps no access list entry for a file's group";
    std::string path = storesFile({{"loja-1", database.name()}}, c.mode);
    std::ofstream(path, std::ios::app) << c.text;
    const CliResult r = report(path, kJanuary + kCsv + c.stores);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Files, StoresFileTest,
    ::testing::Values(
        FileCase{"OneStore", "", {}, 0600, 1, kCsvHeading + januaryLines("loja-1"), ""},
        FileCase{"OnlyTheStoreNamed",
                 "[loja-2]\nhost = 127.0.0.1\nport = 1\ndatabase = x\n",
                 {"--store", "loja-1"},
                 0600,
                 1,
                 kCsvHeading + januaryLines("loja-1"),
                 ""},
        FileCase{"MissingGroup",
                 "",
                 {"--store", "loja-1", "--store", "loja-9"},
                 0600,
                 2,
                 "",
                 "não tem o grupo [loja-9]"},
        FileCase{"GroupWithoutDatabase",
                 "[loja-2]\nhost = 127.0.0.1\n",
                 {},
                 0600,
                 3,
                 kCsvHeading + januaryLines("loja-1") +
                     "loja-2,,,,,,,,ERROR,O grupo [loja-2] do arquivo de lojas não diz o banco de "
                     "dados (database = ...).,,,\n",
                 "1 loja não pôde ser lida."},
        FileCase{"WorldReadable", "", {}, 0604, 2, "", "outros usuários podem ler"},
        FileCase{"GroupReadable", "", {}, 0640, 2, "", "torne-o privado (chmod 600)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Two stores read in full around one that cannot be reached and one whose login is refused, two
// at a time: every store in the file's order, each failure on its own line, exit 2 at the end.
TEST_F(StoresTest, OneStoresFailureLeavesTheOthersReported) {
    test::TestDatabase second{test::Schema::Standard};
    second.runFile(CONFEREZ_CLI_FIXTURE);
    const std::string file = storesFile(
        {{"loja-1", database.name()},
         {"loja-fora", database.name(), test::serverAddress().password, test::closedLoopbackPort()},
         {"loja-senha", database.name(), "not-the-password"},
         {"loja-2", second.name()}});

    const CliResult csv = report(file, kJanuary + kCsv + Args{"--jobs", "2"});
    EXPECT_EQ(csv.status, 3) << "a failure and differences: 2 + 1";
    expectLines(csv.err, {{"loja-fora: não foi lida: SQL Error: ", Starts},
                          {"O servidor não respondeu neste endereço: ", Starts},
                          {"loja-senha: não foi lida: SQL Error: Access denied", Starts},
                          {"O servidor recusou o usuário ou a senha: ", Starts},
                          {"Lidas 2 de 4 lojas: 2 dias, 4 impressoras, 8 reduções, 4 com diferença "
                           "(ECF menos itens).",
                           Whole},
                          {"2 lojas não puderam ser lidas.", Whole},
                          {"2 lojas com diferença.", Whole}});
    const std::string head = kCsvHeading + januaryLines("loja-1") + "loja-fora,,,,,,,,ERROR,";
    EXPECT_EQ(csv.out.substr(0, head.size()), head) << csv.out;
    const std::string tail = januaryLines("loja-2");
    ASSERT_GE(csv.out.size(), tail.size());
    EXPECT_EQ(csv.out.substr(csv.out.size() - tail.size()), tail) << csv.out;

    const CliResult json = report(file, kJanuary + Args{"--format", "json"});
    EXPECT_EQ(json.status, 3);
    const Json out = Json::parse(json.out);
    struct Expected {
        const char* store;
        const char* status;
        std::size_t reductions;
        const char* error;
    };
    const Expected expected[] = {
        {"loja-1", "DIFF", 4, nullptr},
        {"loja-fora", "ERROR", 0, "O servidor não respondeu neste endereço"},
        {"loja-senha", "ERROR", 0, "O servidor recusou o usuário ou a senha"},
        {"loja-2", "DIFF", 4, nullptr}};
    ASSERT_EQ(out["stores"].size(), std::size(expected)) << json.out;
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Json& store = out["stores"][i];
        EXPECT_EQ(store["store"], expected[i].store);
        EXPECT_EQ(store["status"], expected[i].status);
        EXPECT_EQ(store["reductions"].size(), expected[i].reductions);
        for (const Json& reduction : store["reductions"])
            EXPECT_EQ(reduction["store"], expected[i].store);
        if (expected[i].error) {
            EXPECT_NE(store["error"].get<std::string>().find("SQL Error: "), std::string::npos);
            EXPECT_NE(store["error"].get<std::string>().find(expected[i].error), std::string::npos)
                << store["error"];
        } else {
            EXPECT_FALSE(store.contains("error"));
        }
    }
    EXPECT_EQ(out["status"], "ERROR");

    const CliResult text = report(file, kJanuary);
    EXPECT_NE(text.out.find("loja-senha: não foi lida: SQL Error: "), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("2 dias, 4 impressoras, 8 reduções, 4 com diferença (ECF menos itens); "
                            "4 lojas, 2 com erro"),
              std::string::npos)
        << text.out;
}

TEST_F(StoresTest, RefusesTheConnectionOptionsBesideTheStoresFile) {
    const std::string file = storesFile({{"loja-1", database.name()}});
    const CliResult r = report(file, kJanuary + Args{"--database", "x"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("a conexão de cada loja vem do seu grupo"), std::string::npos) << r.err;
    const CliResult jobs = cli(Args{"report", "--jobs", "2"} + kJanuary);
    EXPECT_EQ(jobs.status, 2);
    EXPECT_NE(jobs.err.find("--jobs: só com --stores"), std::string::npos) << jobs.err;
}

// A store's IAT mode comes from its group, for the store or for one printer, over --iat. XX0003
// agrees on 20/01/2017 when rounded and is 0,01 short when truncated.
TEST_F(StoresTest, TakesEachStoresModeFromItsGroup) {
    struct Case {
        const char* name;
        std::string lines;  // added to the store's group
        Args iat;
        int status;
        const char* mode;  // of the printer's line; nullptr when the file is refused
        const char* err;
    };
    const Case cases[] = {
        {"store", "conferez-iat = truncamento\n", {}, 1, "truncamento", ""},
        {"store over --iat",
         "conferez_iat = arredondamento\n",
         {"--iat", "truncamento"},
         0,
         "arredondamento",
         ""},
        {"printer over store",
         "conferez-iat = arredondamento\nconferez-iat-XX0003 = truncamento\n",
         {},
         1,
         "truncamento",
         ""},
        {"another printer", "conferez-iat-DR0002 = truncamento\n", {}, 0, "arredondamento", ""},
        {"no mode",
         "conferez-iat = truncado\n",
         {},
         2,
         nullptr,
         "o modo de IAT é arredondamento ou truncamento"},
        {"shared group",
         "[client]\nconferez-iat = truncamento\n",
         {},
         2,
         nullptr,
         "vale só no grupo de uma loja"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = storesFile({{"loja-1", database.name()}});
        std::ofstream(file, std::ios::app) << c.lines;
        const CliResult r = report(file, Args{"--from", "2017-01-20", "--to", "2017-01-20",
                                              "--serial", "XX0003", "--format", "json"} +
                                             c.iat);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        if (!c.mode)
            continue;
        const Json out = Json::parse(r.out);
        ASSERT_EQ(out["stores"][0]["reductions"].size(), 1u) << r.out;
        EXPECT_EQ(out["stores"][0]["reductions"][0]["iat"], c.mode);
    }
}

// A store gone silent, a failed store and a clean one, with --problems-only: only what needs a
// look is written, in every format, and the exit status keeps both the failure and the finding.
TEST_F(StoresTest, ProblemsOnlyWritesWhatNeedsALook) {
    test::TestDatabase second{test::Schema::Standard};
    second.runFile(CONFEREZ_CLI_FIXTURE);
    second.run(
        "DELETE FROM reducoes WHERE numFabricacao = 'DR0002' AND dtMovimento = '2017-01-13'");
    const std::string file = storesFile(
        {{"loja-1", database.name()},
         {"loja-fora", database.name(), test::serverAddress().password, test::closedLoopbackPort()},
         {"loja-2", second.name()}});
    const Args day{"--from",   "2017-01-13", "--to",           "2017-01-13",
                   "--serial", "DR0002",     "--problems-only"};

    const CliResult csv = report(file, day + kCsv);
    EXPECT_EQ(csv.status, 3) << csv.err;
    expectLines(csv.err, {{"loja-fora: não foi lida: SQL Error: ", Starts},
                          {"O servidor não respondeu neste endereço: ", Starts},
                          {"Lidas 2 de 3 lojas: 1 dia, 2 impressoras, 1 redução, 0 com diferença "
                           "(ECF menos itens), 1 impressora sem redução Z recente.",
                           Whole},
                          {"1 loja não pôde ser lida.", Whole},
                          {"1 loja sem redução Z recente.", Whole}});
    const std::string failed = "loja-fora,,,,,,,,ERROR,";
    ASSERT_EQ(csv.out.substr(0, kCsvHeading.size() + failed.size()), kCsvHeading + failed)
        << csv.out;
    const std::string silent =
        "loja-2,DR0002,2017-01-12,,,,,,STALE,sem redução Z desde 12/01/2017,,,\n"
        "loja-2,,,,,,,,NO_REDUCTION,nenhuma redução Z na faixa,,,\n";
    const std::string tail = silent + summaryLines({1, 2, 1, 0, 0, 1, 3, 1, 1});
    ASSERT_GE(csv.out.size(), tail.size());
    EXPECT_EQ(csv.out.substr(csv.out.size() - tail.size()), tail) << csv.out;
    EXPECT_EQ(csv.out.find("loja-1"), std::string::npos) << csv.out;

    const CliResult text = report(file, day);
    EXPECT_EQ(text.status, 3);
    EXPECT_EQ(text.out.find("loja-1"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("loja-2: Nenhuma redução Z de 13/01/2017 a 13/01/2017."),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("1 dia, 2 impressoras, 1 redução, 0 com diferença (ECF menos itens), "
                            "1 impressora sem redução Z recente; 3 lojas, 1 com erro"),
              std::string::npos)
        << text.out;

    const CliResult json = report(file, day + Args{"--format", "json"});
    EXPECT_EQ(json.status, 3);
    const Json out = Json::parse(json.out);
    ASSERT_EQ(out["stores"].size(), 2u) << json.out;
    EXPECT_EQ(out["stores"][0]["status"], "ERROR");
    const Json& store = out["stores"][1];
    EXPECT_EQ(store["store"], "loja-2");
    EXPECT_EQ(store["status"], "DIFF");
    EXPECT_EQ(store["stalePrinters"], Json::parse(R"([{"store": "loja-2", "serial": "DR0002",
        "lastReduction": "2017-01-12", "status": "STALE"}])"));
    EXPECT_EQ(store["noReductionInRange"], true);
    EXPECT_EQ(out["summary"]["stores"], 3);
    EXPECT_EQ(out["summary"]["storesFailed"], 1);
    EXPECT_EQ(out["summary"]["storesWithProblems"], 1);
    EXPECT_EQ(out["status"], "ERROR");

    // Without the failed store: the finding alone.
    const CliResult found =
        report(file, day + kCsv + Args{"--store", "loja-1", "--store", "loja-2"});
    EXPECT_EQ(found.status, 1);
    EXPECT_EQ(found.out, kCsvHeading + silent + summaryLines({1, 2, 1, 0, 0, 1, 2, 0, 1}));
    const CliResult clean = report(file, day + kCsv + Args{"--store", "loja-1"});
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.out, kCsvHeading + summaryLines({1, 1, 1, 0, 0, 0, 1, 0, 0}));
}

// A file the stores file includes holds passwords too: as private as the stores file, named by
// its full path.
TEST_F(StoresTest, AnIncludedFileMustBePrivateToo) {
    if (windowsUnderTest())
        GTEST_SKIP() << "Windows has no mode bits to make a file world-readable with";
    const std::string included = folder.path() + "/senhas.cnf";
    struct Case {
        const char* name;
        std::string line;
        mode_t mode;  // of the included file
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"private", "!include " + included, 0600, 1, ""},
        {"others may read it", "!include " + included, 0644, 2,
         "arquivo incluído " + included + ": outros usuários podem ler o arquivo"},
        {"relative path", "!include senhas.cnf", 0600, 2, "dê o caminho completo"},
        {"a folder", "!includedir " + folder.path(), 0600, 2, "'!includedir' não é aceito"},
        {"missing", "!include " + folder.path() + "/nenhum.cnf", 0600, 2, "não existe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(included, std::ios::trunc) << "[client]\nconnect-timeout = 20\n";
        ::chmod(included.c_str(), c.mode);
        const std::string file = storesFile({{"loja-1", database.name()}});
        std::ofstream(file, std::ios::app) << c.line << "\n";
        const CliResult r = report(file, kJanuary + kCsv);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        if (c.status == 1)
            EXPECT_EQ(r.out, kCsvHeading + januaryLines("loja-1"));
        else
            EXPECT_EQ(r.out, "");
    }
}

// The month page of a chain: one page, a row for each store in the file's order above its
// printers' days, a failed store's row followed by the reason, and the status of both.
TEST_F(StoresTest, WritesOneMonthPageWithARowForEachStore) {
    const std::string file =
        storesFile({{"loja-1", database.name()},
                    {"loja-fora", database.name(), test::serverAddress().password,
                     test::closedLoopbackPort()}});
    const CliResult r = report(file, kJanuary + Args{"--format", "html"});
    EXPECT_EQ(r.status, 3) << r.err;
    ASSERT_EQ(r.out.rfind("<!DOCTYPE html>", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("<!DOCTYPE html>", 1), std::string::npos) << "one page";
    const std::size_t first =
        r.out.find("<tr class=\"store\" data-store=\"loja-1\" data-status=\"read\"");
    const std::size_t printer = r.out.find("data-store=\"loja-1\" data-serial=\"BE0001\"");
    const std::size_t failed =
        r.out.find("<tr class=\"store\" data-store=\"loja-fora\" data-status=\"failed\"");
    const std::size_t why = r.out.find("<tr class=\"failure\" data-store=\"loja-fora\"");
    ASSERT_NE(first, std::string::npos) << r.out;
    EXPECT_LT(first, printer);
    EXPECT_LT(printer, failed);
    EXPECT_LT(failed, why);
    EXPECT_NE(why, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("</html>"), std::string::npos);
}

TEST_F(StoresTest, RefusesAnOutputThatIsTheStoresFile) {
    const std::string file = storesFile({{"loja-1", database.name()}});
    std::string before;
    {
        std::ifstream in(file);
        before.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (const std::string& output : {file, folder.path() + "/./lojas.cnf"}) {
        const CliResult r = report(file, kJanuary + Args{"--output", programPath(output)});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("é o arquivo de lojas (--stores)"), std::string::npos) << r.err;
        std::ifstream in(file);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                  before);
    }
}

// --- runs the test drives as they go (Linux: Wine's processes take no POSIX signal) ---

// conferez-cli started with its standard output on a pipe that the test reads as it comes.
class RunningCli {
  public:
    explicit RunningCli(const Args& args) {
        int pipes[2];
        if (::pipe(pipes) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipes[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipes[0]);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        std::vector<std::string> all{CONFEREZ_CLI_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, CONFEREZ_CLI_PATH, &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("posix_spawn");
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipes[1]);
        out_ = pipes[0];
    }
    ~RunningCli() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
    }

    // Reads standard output until it holds `text`; false when it ended first.
    bool readUntil(const std::string& text) {
        while (output.find(text) == std::string::npos) {
            if (!readSome())
                return false;
        }
        return true;
    }
    void interrupt() { ::kill(pid_, SIGINT); }
    // The rest of the output, then the exit status (-1 unless it exited).
    int wait() {
        while (readSome()) {
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string output;

  private:
    bool readSome() {
        char buffer[4096];
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        output.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    pid_t pid_ = -1;
    int out_ = -1;
};

// A loopback port that accepts connections and never says a word, as a server hung in the middle
// of its greeting would.
class SilentListener {
  public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on the loopback");
        port = ntohs(address.sin_port);
    }
    ~SilentListener() {
        for (int c : accepted_) ::close(c);
        ::close(fd_);
    }
    // Waits for the next client to connect.
    void accept() { accepted_.push_back(::accept(fd_, nullptr, nullptr)); }
    // Whether a client connected that was not accepted yet (the system accepts it for us).
    bool contacted() const {
        pollfd waiting{fd_, POLLIN, 0};
        return ::poll(&waiting, 1, 0) > 0;
    }

    unsigned port = 0;

  private:
    int fd_ = -1;
    std::vector<int> accepted_;
};

// A chain's workbook: a sheet for each store, in the file's order, and a summary sheet of the
// stores and the run's counts; a failed store's sheet says why.
TEST_F(StoresTest, AChainsWorkbookHasASheetPerStoreAndASummary) {
    const std::string file =
        storesFile({{"loja-1", database.name()},
                    {"loja-fora", database.name(), test::serverAddress().password,
                     test::closedLoopbackPort()}});
    const std::string output = folder.path() + "/rede.xlsx";
    const CliResult r =
        report(file, kJanuary + Args{"--format", "xlsx", "--output", programPath(output)});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.out, "");
    const Json book = Json::parse(
        test::commandOutput("/usr/bin/python3 " CONFEREZ_READ_XLSX " '" + output + "'"));
    ASSERT_EQ(book.size(), 3u) << book;
    EXPECT_EQ(book[0]["name"], "loja-1");
    EXPECT_EQ(book[1]["name"], "loja-fora");
    EXPECT_EQ(book[2]["name"], "Resumo");
    const Json& lines = book[0]["rows"];
    ASSERT_EQ(lines.size(), 5u) << "the heading and the four reductions";
    EXPECT_EQ(lines[2][0]["v"], "BE0001");
    EXPECT_EQ(lines[2][1]["v"], "2017-01-13T00:00:00");
    EXPECT_EQ(lines[2][2]["v"], "0.01");
    EXPECT_EQ(lines[2][2]["c"], "FFFF0000") << "the printer recorded more: red";
    EXPECT_EQ(lines[3][2]["v"], "-0.5");
    EXPECT_EQ(lines[3][2]["c"], "FFFFFF00") << "the printer recorded less: yellow";
    EXPECT_EQ(book[1]["rows"][1][0]["v"].get<std::string>().rfind("loja-fora: não foi lida: ", 0),
              0u)
        << book[1];
    const Json& summary = book[2]["rows"];
    EXPECT_EQ(summary[1][0]["v"], "loja-1");
    EXPECT_EQ(summary[1][1]["v"], "diferença");
    EXPECT_EQ(summary[1][3]["v"], "4") << "its reductions, a number";
    EXPECT_EQ(summary[2][0]["v"], "loja-fora");
    EXPECT_EQ(summary[2][1]["v"], "erro");
}

// --- the nightly run: what its log and its report say ---

// A night as cron runs it: one store read with a difference, one whose server is down, one whose
// printers sent nothing since the day before. Standard error, the log a scheduled run keeps, names
// the failed store and why, and says what was read; the report ends with the run's summary.
TEST_F(StoresTest, TheNightlyLogNamesEachFailedStoreAndSaysWhatWasRead) {
    test::TestDatabase stopped{test::Schema::Standard};
    stopped.runFile(CONFEREZ_CLI_FIXTURE);
    stopped.run("DELETE FROM reducoes WHERE dtMovimento = '2017-01-13'");
    const std::string file = storesFile(
        {{"loja-1", database.name()},
         {"loja-fora", database.name(), test::serverAddress().password, test::closedLoopbackPort()},
         {"loja-parada", stopped.name()}});
    const std::string output = folder.path() + "/relatorio.csv";

    const CliResult r =
        report(file, {"--from", "2017-01-13", "--to", "2017-01-13", "--problems-only", "--format",
                      "csv", "--output", programPath(output)});
    EXPECT_EQ(r.status, 3) << "a store not read (2) and findings in the others (1)";
    EXPECT_EQ(r.out, "");
    expectLines(r.err, {{"loja-fora: não foi lida: SQL Error: ", Starts},
                        {"O servidor não respondeu neste endereço: ", Starts},
                        {"Lidas 2 de 3 lojas: 1 dia, 4 impressoras, 2 reduções, 1 com diferença "
                         "(ECF menos itens), 2 impressoras sem redução Z recente.",
                         Whole},
                        {"1 loja não pôde ser lida.", Whole},
                        {"1 loja com diferença.", Whole},
                        {"1 loja sem redução Z recente.", Whole}});

    std::ifstream in(output, std::ios::binary);
    std::string csv(std::istreambuf_iterator<char>(in), {});
    if (csv.starts_with("\xEF\xBB\xBF"))  // Windows' default for CSV in a file
        csv.erase(0, 3);
    EXPECT_NE(csv.find("\nloja-1;BE0001;2017-01-13;0,01;0;0;0;0,01;DIFF;;arredondamento;default;\n"
                       "loja-fora;;;;;;;;ERROR;"),
              std::string::npos)
        << csv;
    const std::string tail =
        "loja-parada;BE0001;2017-01-12;;;;;;STALE;sem redução Z desde 12/01/2017;;;\n"
        "loja-parada;DR0002;2017-01-12;;;;;;STALE;sem redução Z desde 12/01/2017;;;\n"
        "loja-parada;;;;;;;;NO_REDUCTION;nenhuma redução Z na faixa;;;\n"
        ";;;;;;;;SUMMARY;days;;;1\n"
        ";;;;;;;;SUMMARY;printers;;;4\n"
        ";;;;;;;;SUMMARY;reductions;;;2\n"
        ";;;;;;;;SUMMARY;differing;;;1\n"
        ";;;;;;;;SUMMARY;missingReductions;;;0\n"
        ";;;;;;;;SUMMARY;stalePrinters;;;2\n"
        ";;;;;;;;SUMMARY;stores;;;3\n"
        ";;;;;;;;SUMMARY;storesFailed;;;1\n"
        ";;;;;;;;SUMMARY;storesWithProblems;;;2\n";
    ASSERT_GE(csv.size(), tail.size()) << csv;
    EXPECT_EQ(csv.substr(csv.size() - tail.size()), tail) << csv;
}

struct OutputCase {
    const char* name;
    std::string output;  // under the test's folder
    std::string why;     // as standard error says it (Linux)
};

void PrintTo(const OutputCase& c, std::ostream* os) {
    *os << c.name;
}

class UnwritableOutputTest : public StoresTest, public ::testing::WithParamInterface<OutputCase> {};

// An --output that cannot be written is found before any store is contacted, and said with its
// reason: status 2, nothing read. A store that would answer nothing shows that none was contacted.
TEST_P(UnwritableOutputTest, StopsTheRunBeforeAnyStoreIsContacted) {
    const OutputCase& c = GetParam();
    SilentListener silent;
    Store hung{"loja-muda", database.name()};
    hung.port = silent.port;
    const std::string file = storesFile({hung, {"loja-1", database.name()}});
    const std::string output = programPath(folder.path() + c.output);
    if (c.output == "/pasta")
        std::filesystem::create_directory(folder.path() + c.output);

    const Args range{"--from", "2017-01-13", "--to", "2017-01-13", "--output", output};
    const std::string said = "Não foi possível gravar em " + output + ": ";
    const CliResult chain = report(file, range);
    EXPECT_EQ(chain.status, 2);
    EXPECT_FALSE(silent.contacted()) << "a store was contacted";
    const CliResult one = cli(Args{"report"} + range);
    EXPECT_EQ(one.status, 2);
    for (const CliResult* r : {&chain, &one}) {
        EXPECT_EQ(r->out, "");
        if (windowsUnderTest())
            expectLines(r->err, {{said, Starts}});
        else
            expectLines(r->err, {{said + c.why + ".", Whole}});
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, UnwritableOutputTest,
                         ::testing::Values(OutputCase{"MissingFolder", "/nao-existe/relatorio.csv",
                                                      "a pasta não existe"},
                                           OutputCase{"AFolder", "/pasta", "é uma pasta"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ctrl+C while a store never answers: the stores done are printed in full, the others marked as
// interrupted, and the run ends at once with status 2.
TEST_F(StoresTest, CtrlCStopsARunHeldUpByAStoreThatNeverAnswers) {
    if (windowsUnderTest())
        GTEST_SKIP() << "the test sends SIGINT, which Wine does not turn into a console Ctrl+C";
    SilentListener silent;
    Store hung{"loja-muda", database.name()};
    hung.port = silent.port;
    const std::string file = storesFile({{"loja-1", database.name()}, hung});
    std::string contents;
    {
        std::ifstream in(file);
        contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A day-long wait for the greeting: only Ctrl+C can end this run.
    std::string::size_type at = contents.find("connect-timeout = 20", contents.find("[loja-muda]"));
    contents.replace(at, std::string("connect-timeout = 20").size(), "connect-timeout = 86400");
    std::ofstream(file, std::ios::trunc) << contents;

    RunningCli run(Args{"report", "--stores", file, "--jobs", "2"} + kJanuary + kCsv);
    silent.accept();
    ASSERT_TRUE(run.readUntil(januaryLines("loja-1"))) << run.output;
    run.interrupt();
    EXPECT_EQ(run.wait(), 3) << "interrupted (2), and loja-1's differences (1)";
    EXPECT_EQ(run.output, kCsvHeading + januaryLines("loja-1") +
                              "loja-muda,,,,,,,,INTERRUPTED,Interrompido pelo operador (Ctrl+C): a "
                              "loja não foi lida até o fim.,,,\n");
}

// Two at a time, the first store held up by a second session's lock until the second store is
// read and its connection closed: the output is still in the file's order.
TEST_F(StoresTest, WritesTheStoresInTheFilesOrderWhateverOrderTheyFinishIn) {
    if (windowsUnderTest())
        GTEST_SKIP() << "the test reads the output as the run goes, through a pipe of a Linux "
                        "process";
    test::TestDatabase second{test::Schema::Standard};
    second.runFile(CONFEREZ_CLI_FIXTURE);
    // The second store's own user, whose connections the server counts.
    const std::string user = "loja2_" + std::to_string(::getpid());
    second.run("SET GLOBAL userstat = 1; CREATE USER '" + user +
               "'@'%' IDENTIFIED BY 'senha2'; GRANT SELECT ON `" + second.name() + "`.* TO '" +
               user + "'@'%'");
    Store secondStore{"loja-2", second.name(), "senha2"};
    secondStore.user = user;
    const std::string file = storesFile({{"loja-1", database.name()}, secondStore});

    database.run("LOCK TABLES reducoes WRITE");
    RunningCli run(Args{"report", "--stores", file, "--jobs", "2"} + kJanuary + kCsv);
    const std::string done =
        "SELECT COUNT(*) FROM information_schema.USER_STATISTICS WHERE USER = '" + user +
        "' AND TOTAL_CONNECTIONS >= 1 AND NOT EXISTS (SELECT 1 FROM "
        "information_schema.PROCESSLIST WHERE USER = '" +
        user + "')";
    while (second.queryScalar(done) != "1")
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    database.run("UNLOCK TABLES");
    EXPECT_EQ(run.wait(), 1);
    EXPECT_EQ(run.output, kCsvHeading + januaryLines("loja-1") + januaryLines("loja-2"));
    second.run("DROP USER '" + user + "'@'%'");
}

}  // namespace
}  // namespace conferez::testing
