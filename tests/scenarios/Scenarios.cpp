/*
 * Runs a row of the scenario table on whichever toolkit's window the caller can open. The run
 * function makes what the row's setting asks for, hands it to the row as a Stage, and turns failed
 * checks and stray exceptions into one list of failures. The readings below it put what a window
 * shows into plain strings that rows can compare, and HeldItem plays a second session that keeps a
 * record locked.
 */
#include "scenarios/Scenarios.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

#include "database/Connection.h"
#include "scenarios/Steps.h"

namespace conferez::scenarios {
namespace {

// The window's connection and the connection edits on the test database, as the operator would
// type them.
void connectTo(WindowDriver& window, const test::TestDatabase& database) {
    // The host typed is read back from the connection, because configure puts "localhost" there
    // when the server is reached by a socket.
    db::Connection& connection = window.form().database().connection;
    test::configure(connection, database);
    window.type(form::Role::HostName, connection.hostName());
    window.type(form::Role::User, test::serverAddress().user);
    window.type(form::Role::Password, test::serverAddress().password);
    window.type(form::Role::Database, database.name());
}

// The database is null for every setting but DemoDay. Connection and edits are filled before the
// window is shown, so it first appears in the state the scenario starts from.
void setUp(const Scenario& scenario, WindowDriver& window, test::TestDatabase* database) {
    if (database)
        openTheDemo(window, *database);
    if (scenario.setting == Setting::NoServer) {
        window.form().database().connection.setPort(test::closedLoopbackPort());
        window.type(form::Role::HostName, "127.0.0.1");
    }
    if (scenario.setting != Setting::NewWindow)
        window.show();
}

}  // namespace

TemporaryJournal::TemporaryJournal() {
    // Counts the journals of this process, shared by all threads. The first journal of process
    // 4711 gets the folder "conferez-scenario-4711-1", the next one "-2".
    static std::atomic<unsigned> count{0};
#ifdef _WIN32
    const int process = ::_getpid();
#else
    const int process = int(::getpid());
#endif
    folder_ = std::filesystem::temp_directory_path() /
              ("conferez-scenario-" + std::to_string(process) + "-" + std::to_string(++count));
    // With an error code, remove_all reports a failure there instead of throwing; a folder that
    // does not exist is no error at all.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);  // a folder a process of the same id left
}

TemporaryJournal::~TemporaryJournal() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

// The script runs first, so the tables are there before the window is pointed at them. Its path
// goes through the window, as a program under Wine names the machine's files differently.
void openTheDemo(WindowDriver& window, test::TestDatabase& database) {
    database.runFile(window.path(CONFEREZ_SOURCE_DIR "/demo/demo.sql"));
    connectTo(window, database);
    window.type(form::Role::Serial, kDemoSerial);
}

const std::vector<Scenario>& windowScenarios() {
    // The lambda runs once, on the first call. Later calls return the same vector, so references
    // to its rows stay good until the program ends.
    static const std::vector<Scenario> table = [] {
        std::vector<Scenario> rows;
        addFormScenarios(rows);
        addDayScenarios(rows);
        addMonthScenarios(rows);
        return rows;
    }();
    return table;
}

std::vector<Failure> run(const Scenario& scenario, const OpenWindow& open) {
    // Declared outside the try block, so failures noted before an exception are still returned.
    Checks check;
    try {
        // The window goes before its database is dropped and its journal removed.
        std::optional<test::TestDatabase> database;
        // Other settings leave this empty, and their Stage then carries a null database.
        if (scenario.setting == Setting::DemoDay)
            database.emplace();
        const TemporaryJournal journal;
        const std::unique_ptr<WindowDriver> window =
            open(scenario.setting == Setting::NewWindow ? "pw" : "");
        // Set before setUp, so that typing and showing already happen with the scenario's own
        // journal.
        window->form().setJournalFile(journal.file());
        test::TestDatabase* demo = database ? &*database : nullptr;
        setUp(scenario, *window, demo);
        Stage stage{*window, check, demo, open};
        scenario.run(stage);
    } catch (const Stopped&) {
    } catch (const std::exception& e) {
        check.fail(std::string("raised: ") + e.what());
    } catch (...) {
        check.fail("raised something that is no std::exception");
    }
    return check.failures();
}

Texts pairTexts(const WindowDriver& window, form::Role role) {
    Texts texts;
    for (int pair = 0; pair < kPairCount; ++pair) texts.push_back(window.text(role, pair));
    return texts;
}

Texts salesColours(const WindowDriver& window) {
    Texts colours;
    for (int pair = 0; pair < kPairCount; ++pair)
        colours.push_back(window.textColour(form::Role::SalesTotal, pair));
    return colours;
}

Texts boxLines(const WindowDriver& window) {
    Texts lines;
    for (const Box& box : window.boxes) lines.push_back(box.kind + " " + box.text);
    return lines;
}

// A row shorter than count comes back whole: two texts asked for five give two.
Texts first(const std::vector<std::string>& row, std::size_t count) {
    return {row.begin(), row.begin() + std::ptrdiff_t(std::min(count, row.size()))};
}

// Gives one part more than there are separators, empty ones included: "a;b;" split at ";" gives
// "a", "b" and "". The separator must not be empty, since the search moves on by its length.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos;
         start = at + separator.size())
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

std::string unpadded(std::string text) {
    // The figure space takes three bytes in UTF-8, so all three go at once; the blank below is a
    // single byte.
    for (std::size_t at; (at = text.find("\xE2\x80\x87")) != std::string::npos;) text.erase(at, 3);
    for (std::size_t at; (at = text.find(' ')) != std::string::npos;) text.erase(at, 1);
    return text;
}

std::string hexColour(unsigned int rgb) {
    // Room for "#", six digits and the closing null. The mask drops anything above 24 bits, which
    // would need more digits; 0xff gives "#0000ff".
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", rgb & 0xffffffu);
    return text;
}

HeldItem::HeldItem(test::TestDatabase& database) : database_(database) {
    // The row lock lasts as long as its transaction. Without one, autocommit would release it as
    // soon as the SELECT ended.
    database_.run("START TRANSACTION");
    (void)database_.queryRows("SELECT idItem FROM itens WHERE idItem = 13 FOR UPDATE");
}

HeldItem::~HeldItem() {
    try {
        database_.run("ROLLBACK");
    } catch (...) {
        // The database goes with the scenario anyway.
    }
}

// Looks for a statement with FOR UPDATE running in this database. This query contains those words
// itself, hence the exclusion of its own connection. Exactly one waiting session gives true; none
// or two give false.
bool HeldItem::waitedFor() const {
    return database_.queryScalar(
               "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = '" +
               database_.name() + "' AND ID <> CONNECTION_ID() AND INFO LIKE '%FOR UPDATE%'") ==
           "1";
}

}  // namespace conferez::scenarios
