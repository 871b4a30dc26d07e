#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "passes/CalendarDate.h"
#include "passes/Pairs.h"

namespace conferez::cli {

// How one printer's day stands.
enum class DayStatus {
    Agrees,            // a Z reduction whose five totals agree with the items
    Differs,           // a Z reduction with a difference
    MissingReduction,  // the CRZ sequence says a reduction was made and the database lacks it
    NoReduction,       // no reduction that day
};

struct DayCell {
    DayStatus status = DayStatus::NoReduction;
    std::array<std::string, kPairCount> differences;  // currency texts, printer minus items
};

struct PrinterMonth {
    std::string serial;
    std::map<std::string, DayCell> days;  // by YYYY-MM-DD; a day not there had no reduction
    int missingReductions = 0;            // CRZ gaps, whether or not a day shows them
};

// One self-contained page (no outside resources): printers down, days from `from` to `to`
// across, each cell coloured by its status with the five differences in its title and on hover,
// and a count for each printer; in Portuguese, dates as DD/MM/AAAA.
std::string htmlReport(const CalendarDate& from, const CalendarDate& to, const std::string& iat,
                       const std::vector<PrinterMonth>& printers);

}  // namespace conferez::cli
