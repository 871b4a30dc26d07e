#pragma once

#include <string>
#include <vector>

#include "passes/Pairs.h"
#include "support/TestServer.h"

#include "scenarios/Scenarios.h"

// What the scenarios of the table share: the demo's names and the readings of a window that
// several of them make. Each group of rows is in a file of its own.
namespace conferez::scenarios {

using Texts = std::vector<std::string>;
using Rows = std::vector<std::vector<std::string>>;

inline const std::string kDemoSerial = "BE091210100011223344";
inline const std::string kSecondSerial = "DR0512BR000000054321";
inline const std::string kItems = "SELECT * FROM itens ORDER BY idItem";
inline const std::string kItems13And30 =
    "SELECT valUn FROM itens WHERE idItem IN (13, 30) ORDER BY idItem";

// The rows of each group: the window as it starts and its port; the demo day's buttons; the month.
void addFormScenarios(std::vector<Scenario>& table);
void addDayScenarios(std::vector<Scenario>& table);
void addMonthScenarios(std::vector<Scenario>& table);

// The five texts of a role of the pairs (the printer's totals, the sales totals, the
// differences), and the colours of the five sales totals.
Texts pairTexts(const WindowDriver& window, form::Role role);
Texts salesColours(const WindowDriver& window);
// Each box as "<kind> <text>".
Texts boxLines(const WindowDriver& window);
// The first `count` texts of a row.
Texts first(const std::vector<std::string>& row, std::size_t count);
std::vector<std::string> split(const std::string& text, const std::string& separator);
// A grid's amount as typed: without the figure spaces that line it up, nor blanks.
std::string unpadded(std::string text);
// "#rrggbb" of a colour held as 0xrrggbb.
std::string hexColour(unsigned int rgb);

// Another session of the test's own holds the demo day's item 13 locked until it goes, as a till
// writing its sales does; "SELECT ... FOR UPDATE" of the day then waits for it.
class HeldItem {
  public:
    explicit HeldItem(test::TestDatabase& database);
    ~HeldItem();
    HeldItem(const HeldItem&) = delete;
    HeldItem& operator=(const HeldItem&) = delete;
    // Whether the window's locking read of the day has reached the server and waits.
    bool waitedFor() const;

  private:
    test::TestDatabase& database_;
};

}  // namespace conferez::scenarios
