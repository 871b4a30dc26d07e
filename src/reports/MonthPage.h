#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "passes/BatchedReport.h"
#include "passes/CalendarDate.h"
#include "passes/Pairs.h"
#include "passes/PassState.h"
#include "passes/Reductions.h"
#include "passes/WindowPort.h"

namespace conferez::reports {

// One line of a report: a Z reduction, Z reductions that the printer's CRZ sequence says are
// missing from the database, a printer gone silent, or the note that the range has no reduction.
struct ReportLine {
    std::string serial;
    // Of the reduction; of a gap, the day of the reduction after it, none when not known; of a
    // silent printer, the day of its latest reduction; none for the note of a range without one.
    std::optional<CalendarDate> date;
    std::array<std::string, kPairCount> differences;  // currency texts, printer minus items
    bool agrees = false;
    std::optional<MissingReductions> missing;
    bool silent = false;       // no Z reduction since `date`, older than the range allows
    bool noneInRange = false;  // no Z reduction at all in the range (no serial, no date)
    IatMode iatMode = IatMode::Rounding;     // of a reduction: the IAT mode it was judged in
    IatSource iatSource = IatSource::Given;  // and why
    // Of a reduction whose items that mode could not sum (the day's verification fails on them):
    // why, as a person reads it; its differences are then empty.
    std::optional<std::string> failure{};
    // Of a reduction: the printer's reductions that day, and the idReducao of the one used.
    int reductionsOfDay = 1;
    std::int64_t idReducao = 0;

    // "NO_REDUCTION", "STALE", "MISSING", "ERROR", "OK" or "DIFF": the status word that programs
    // read.
    const char* status() const {
        return noneInRange ? "NO_REDUCTION"
               : silent    ? "STALE"
               : missing   ? "MISSING"
               : failure   ? "ERROR"
               : agrees    ? "OK"
                           : "DIFF";
    }
    bool isReduction() const { return !missing && !silent && !noneInRange; }
    // Something to look at: a difference, a missing reduction, a silent printer or silent range.
    bool isProblem() const { return !isReduction() || !agrees; }
};

// Gathers a report's lines as the batched report hands them over, in printer and date order: a
// gap among its printer's lines, before the reduction that follows it; the silent printers, then
// the note of a range without reductions (end()), after them all.
class ReportLines {
  public:
    explicit ReportLines(IatMode iatMode)
        : iatOf_([iatMode](const std::string&) {
              return IatChoice{iatMode, IatSource::Given};
          }) {}
    // Each printer judged in its own IAT mode, for the reason given with it.
    explicit ReportLines(std::function<IatChoice(const std::string& serial)> iatOf)
        : iatOf_(std::move(iatOf)) {}

    void addReduction(const ReportedReduction& reduction);
    void addGap(const MissingReductions& gap);
    void addSilent(const SilentPrinter& printer);
    // After the last line: the note when there was no reduction at all.
    void end();

    const std::vector<ReportLine>& lines() const { return lines_; }
    std::vector<ReportLine>& lines() { return lines_; }

  private:
    std::function<IatChoice(const std::string&)> iatOf_;
    std::vector<ReportLine> lines_;
    std::size_t printerStart_ = 0;
    std::string printer_;
};

// How one printer's day stands.
enum class DayStatus {
    Agrees,            // a Z reduction whose five totals agree with the items
    Differs,           // a Z reduction with a difference
    MissingReduction,  // the CRZ sequence says a reduction was made and the database lacks it
    NoReduction,       // no reduction that day
};

// How a status looks, on the page and in the window's month view alike.
struct DayStatusLook {
    const char* name;         // for programs: the page cell's data-status
    const char* words;        // for a person
    const char* symbol;       // what the cell shows
    unsigned int background;  // 0xRRGGBB, the page's colour of the status
};
DayStatusLook dayStatusLook(DayStatus status);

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

// The same page in pieces, for a chain's stores given one after another: its head, each store's
// rows (a row with the store's name, its printers, and a row that says why when it could not be
// read to the end), and its end.
std::string htmlPageStart(const CalendarDate& from, const CalendarDate& to, const std::string& iat);
std::string htmlStoreRows(const CalendarDate& from, const CalendarDate& to,
                          const std::string& store, const std::vector<PrinterMonth>& printers,
                          const std::optional<std::string>& failure);
std::string htmlPageEnd();

// The page's printers and days of a report's lines: the days between the two neighbours of a gap
// that hold no reduction are where the missing ones were made; only those from `from` to `to`,
// the page's days, are marked.
std::vector<PrinterMonth> printerMonths(const std::vector<ReportLine>& lines,
                                        const CalendarDate& from, const CalendarDate& to);

// The page of every printer of the database from `from` to `to` under the IAT mode, read as
// `report` reads it, connecting from the window's settings first. Raises what the passes raise.
std::string monthPage(WindowPort& window, DatabaseObjects& db, const CalendarDate& from,
                      const CalendarDate& to, IatMode iatMode);

}  // namespace conferez::reports
