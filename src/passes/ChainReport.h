#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "passes/BatchedReport.h"
#include "passes/CalendarDate.h"
#include "passes/IatMode.h"

namespace conferez {

// A store of a chain: a group of the stores file, which holds its whole connection.
struct StoreOrigin {
    std::string name;
    bool hasDatabase = false;  // the group (or the file's [client]) names a database
    // The IAT mode its group names: "conferez-iat = truncamento" for the store,
    // "conferez-iat-SERIAL = ..." for one printer; none: the run's.
    std::optional<IatMode> iatMode;
    std::vector<std::pair<std::string, IatMode>> printerIat;

    // The IAT mode the group names for one of its printers: the printer's, else the store's; none
    // when it names neither.
    std::optional<IatMode> iatOf(const std::string& serial) const;
};

// The stores of a stores file, in the file's order: every group but the client library's shared
// ones ([client], [client-server], [client-mariadb], [conferez]), or only the ones named. The
// file holds passwords: refused unless only its owner may read it, and so is every file it
// names in an "!include" line (by its full path; "!includedir" is refused). Raises
// std::runtime_error with the text a person reads (a file that cannot be read, one that others
// may read, a name that is no group of the file, a file without stores, an IAT mode that is
// none).
std::vector<StoreOrigin> readStoresFile(const std::string& path,
                                        const std::vector<std::string>& names);

// What a store gave, in the order the batched report gives it.
// A silent printer comes after every reduction and gap of the store.
using StoreEvent = std::variant<ReportedReduction, MissingReductions, SilentPrinter>;

struct StoreReport {
    std::string store;
    std::vector<StoreEvent> events;
    // Why the store was not read to the end (the events so far are kept), in Portuguese with the
    // server's text; none when it was.
    std::optional<std::string> error;
    bool interrupted = false;  // stopped by the operator
};

struct ChainRequest {
    std::string storesFile;
    std::vector<StoreOrigin> stores;
    std::optional<std::string> serial;
    CalendarDate from, to;
    // A printer whose latest Z reduction up to `to` is before this day is silent.
    CalendarDate silentBefore;
    unsigned jobs = 1;            // connections at once
    unsigned connectTimeout = 0;  // defaults for each store; its group may change them
    unsigned readTimeout = 0;
};

struct ChainProgress {
    std::size_t storesDone = 0;
    std::size_t stores = 0;
    std::size_t printersDone = 0;  // printers summed so far, in every store
};

// Reads every store of the request as `report` reads one database, `jobs` stores at once, each on
// its own connection and thread. On the calling thread: `onStore` gets each store in the
// request's order as soon as it and every store before it are done (so that at most the stores
// finished out of order wait in memory), and `onProgress` whenever a printer or a store is done.
// One store's failure is its report's error; the others go on. Once `stop` is set, the stores
// still open are cut off (their connections shut down and closed) and every store not yet given
// is given as interrupted.
void runChainReport(const ChainRequest& request, const std::function<void(StoreReport&&)>& onStore,
                    const std::function<void(const ChainProgress&)>& onProgress,
                    const std::atomic<bool>& stop);

}  // namespace conferez
