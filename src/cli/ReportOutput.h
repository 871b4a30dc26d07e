#pragma once
// What `report` writes, for one server and for a chain's stores alike: one server's report is
// rendered as a chain of one store that has no name.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "cli/Output.h"
#include "reports/MonthPage.h"

namespace conferez::cli {

// What a run's lines add up to.
struct LineCounts {
    std::size_t reductions = 0, differing = 0, missing = 0, silent = 0;
    std::size_t printers = 0;  // the printers the lines name
    bool noneInRange = false;

    // Anything that is not clean: the exit status's difference.
    bool problems() const { return differing > 0 || missing > 0 || silent > 0 || noneInRange; }
    // A difference or a missing reduction, beside which silence is not all there is.
    bool differences() const { return differing > 0 || missing > 0; }
    void add(const LineCounts& c);
};

LineCounts countsOf(const std::vector<reports::ReportLine>& lines);

// What a store gave, as the renderers take it (one server's report: a store without a name).
struct StoreLines {
    std::string store;
    std::vector<reports::ReportLine> lines;
    std::optional<std::string> error;
    bool interrupted = false;

    // "OK", "DIFF", "ERROR" or "INTERRUPTED": the store's status word that programs read.
    const char* status() const;
    bool needsALook() const;
};

// The whole run's counts, kept as the stores go by.
struct ChainCounts {
    LineCounts lines;
    std::size_t stores = 0, failed = 0, withProblems = 0;
    // Of those with problems: with a difference or a missing reduction; with silence alone (a
    // store whose night's import did not come).
    std::size_t withDifferences = 0, silentOnly = 0;
    bool interrupted = false;

    void add(const StoreLines& store);
};

// A format's renderer, in three pieces written as soon as each is known: the head, each store in
// the file's order, and the end with the counts.
class ReportRenderer {
  public:
    // `named`: a chain's stores, each with its name, rather than one server.
    ReportRenderer(const Options& options, bool named) : options_(options), named_(named) {}
    virtual ~ReportRenderer() = default;

    virtual std::string head(std::size_t stores) = 0;
    // Nothing for a store that --problems-only leaves out.
    std::string store(const StoreLines& store);
    virtual std::string end(const ChainCounts& counts) = 0;

  protected:
    // The store with the lines of it that are shown.
    virtual std::string storeShown(const StoreLines& store,
                                   const std::vector<reports::ReportLine>& lines) = 0;
    // The store's name for the cells, when stores have names.
    const std::string* nameOf(const StoreLines& store) const {
        return named_ ? &store.store : nullptr;
    }

    const Options& options_;
    const bool named_;
};

// The renderer of the options' format; `stores`: a chain's stores, each with its name.
std::unique_ptr<ReportRenderer> reportRenderer(const Options& options, bool stores);

// "loja-norte: não foi lida: ..." (or "não foi lida até o fim: ..." when some of its lines were
// read): a failed store, named, and why.
std::string failedStoreText(const StoreLines& store);

// Opens --output for a report that writes it as it goes (a workbook is written whole, by its
// renderer: nothing to open); false, said on standard error, when it cannot be written.
bool openReportOutput(const Options& options, std::optional<OutputFile>& file);

// The number of days from `from` to `to`, both counted.
std::size_t daysOf(const Options& options);

// "1 dia, 2 impressoras, 6 reduções, 1 com diferença (ECF menos itens)...": what a run read and
// found.
std::string countsText(const LineCounts& counts, std::size_t days);

// The exit status of a report, one number for a task to read: 1 for anything to look at (a
// difference, a missing or silent reduction), 2 for a failure (a store not read, an error that
// cut the report short, an interruption), 3 for both.
int reportStatus(bool problems, bool failed);

// The day before which a printer's latest Z reduction makes it silent.
CalendarDate silentBefore(const Options& options);

// One line of standard error rewritten in place: a carriage return, and spaces over what the
// last text left, so that any terminal shows it (no escape sequences, which Windows 7's console
// prints as they are).
class ProgressLine {
  public:
    void show(const std::string& text);

  private:
    std::size_t shown_ = 0;
};

// `report --stores`: every store of the stores file, each on its own server.
int executeStores(const Options& options);

}  // namespace conferez::cli
