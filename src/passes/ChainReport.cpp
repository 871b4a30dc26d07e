#include "passes/ChainReport.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "database/Connection.h"
#include "database/OptionFiles.h"
#include "passes/ErrorText.h"
#include "passes/PassState.h"
#include "passes/QuietWindow.h"
#include "passes/Reductions.h"
#include "platform/System.h"

namespace conferez {

namespace {

// Groups that never become stores. Their lines still go through the parser, which is how [client]
// can supply the database for the others.
bool isSharedGroup(const std::string& group) {
    return group == "client" || group == "client-server" || group == "client-mariadb" ||
           group == "conferez";
}

constexpr const char* kStoresFile = "Arquivo de lojas";

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
    throw std::runtime_error(std::string(kStoresFile) + " " + path + ": " + why);
}

constexpr std::string_view kIatKey = "conferez-iat";

// The stores of a stores file's lines: every group that is not the client library's own, with
// the database and the IAT modes it names ("-" and "_" are the same in a key).
class StoresFileReader {
  public:
    explicit StoresFileReader(const std::string& path) : path_(path) {}

    void read(const db::OptionLine& line) {
        switch (line.kind) {
            case db::OptionLine::Kind::Group:
                startGroup(line.name);
                break;
            case db::OptionLine::Kind::UnclosedGroup:
                refuse(path_, "a linha '" + line.text + "' não fecha o nome do grupo");
            case db::OptionLine::Kind::Option:
                readOption(line);
                break;
            default:
                break;  // the includes, which the library reads and the file's check judged
        }
    }

    // Every store group, in the file's order; a database in [client] counts for each.
    std::vector<StoreOrigin> stores() && {
        for (StoreOrigin& s : stores_) s.hasDatabase = s.hasDatabase || clientHasDatabase_;
        return std::move(stores_);
    }

  private:
    // A printer's serial number is taken as written; the rest of a key as the library does.
    static std::string keyOf(const std::string& written) {
        std::string key = written;
        const bool iatKey = key.starts_with("conferez_iat") || key.starts_with(kIatKey);
        const std::size_t named = std::min(key.size(), iatKey ? kIatKey.size() + 1 : key.size());
        std::replace(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(named), '_', '-');
        return key;
    }

    // Every group that is not the client library's own is a store's, named once.
    void startGroup(const std::string& name) {
        group_ = name;
        if (!isSharedGroup(group_) && !store())
            stores_.push_back({group_, false, std::nullopt, {}});
    }

    void readOption(const db::OptionLine& line) {
        const std::string key = keyOf(line.name);
        if (key.starts_with(kIatKey) &&
            (key.size() == kIatKey.size() || key[kIatKey.size()] == '-'))
            readIatMode(line.text, key, line.value.value_or(""));
        else if (key == "database")
            readDatabase();
    }

    // "conferez-iat = modo" is the store's mode, "conferez-iat-SERIAL = modo" one printer's.
    void readIatMode(const std::string& line, const std::string& key, const std::string& value) {
        const std::optional<IatMode> mode = iatModeNamed(value);
        if (!mode)
            refuse(path_, "'" + line + "': o modo de IAT é arredondamento ou truncamento");
        StoreOrigin* store = this->store();
        if (!store)
            refuse(path_, "'" + line + "' vale só no grupo de uma loja, não em [" + group_ + "]");
        if (key.size() == kIatKey.size()) {
            store->iatMode = mode;
            return;
        }
        const std::string serial = key.substr(kIatKey.size() + 1);
        if (serial.empty())
            refuse(path_, "'" + line + "': falta o número de série depois de conferez-iat-");
        std::erase_if(store->printerIat, [&](const auto& p) { return p.first == serial; });
        store->printerIat.emplace_back(serial, *mode);
    }

    void readDatabase() {
        if (group_ == "client")
            clientHasDatabase_ = true;
        if (StoreOrigin* store = this->store())
            store->hasDatabase = true;
    }

    // The store of the group being read; null in a group of the client library's.
    StoreOrigin* store() {
        const auto found = std::find_if(stores_.begin(), stores_.end(),
                                        [&](const StoreOrigin& s) { return s.name == group_; });
        return found == stores_.end() ? nullptr : &*found;
    }

    const std::string& path_;
    std::vector<StoreOrigin> stores_;
    std::string group_;
    bool clientHasDatabase_ = false;
};

// Only the stores named, in the file's order; a name the file lacks is refused.
void keepNamedStores(const std::string& path, std::vector<StoreOrigin>& stores,
                     const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (std::none_of(stores.begin(), stores.end(),
                         [&](const StoreOrigin& s) { return s.name == name; }))
            refuse(path, "não tem o grupo [" + name + "]");
    }
    std::erase_if(stores, [&](const StoreOrigin& s) {
        return std::find(names.begin(), names.end(), s.name) == names.end();
    });
}

}  // namespace

std::optional<IatMode> StoreOrigin::iatOf(const std::string& serial) const {
    for (const auto& [printer, index] : printerIat) {
        if (printer == serial)
            return index;
    }
    return iatMode;
}

std::vector<StoreOrigin> readStoresFile(const std::string& path,
                                        const std::vector<std::string>& names) {
    StoresFileReader reader(path);
    for (const db::OptionLine& line : db::privateOptionLines(path, kStoresFile)) reader.read(line);
    std::vector<StoreOrigin> stores = std::move(reader).stores();
    if (!names.empty())
        keepNamedStores(path, stores, names);
    if (stores.empty())
        refuse(path, "não tem nenhum grupo de loja ([loja-001] com host, database, user ...)");
    return stores;
}

namespace {

constexpr const char* kInterrupted =
    "Interrompido pelo operador (Ctrl+C): a loja não foi lida até o fim.";

// What the stores' threads and the calling thread share. Held by the threads too: one still
// connecting when the run is interrupted may outlive the call.
struct Shared {
    // One slot per store in both vectors, never resized: an index taken from `next` fits them and
    // `request.stores` alike.
    explicit Shared(const ChainRequest& r)
        : request(r), done(r.stores.size()), open(r.stores.size()) {}

    // A copy, because a thread that outlives the call still reads it after the caller's request
    // may be gone.
    const ChainRequest request;
    std::mutex lock;
    std::condition_variable changed;
    // A slot is empty until its store's thread has finished with it.
    std::vector<std::optional<StoreReport>> done;
    std::vector<db::Connection*> open;  // the connection of each store being read
    std::size_t next = 0;               // the next store to start
    std::size_t printersDone = 0;
    std::size_t storesDone = 0;
    std::size_t threadsRunning = 0;
    // Set once by the calling thread and never cleared; read and written under `lock`.
    bool stopping = false;
};

void readStore(Shared& shared, std::size_t index, StoreReport& report) {
    const ChainRequest& request = shared.request;
    const StoreOrigin& origin = request.stores[index];
    report.store = origin.name;
    if (!origin.hasDatabase) {
        report.error = "O grupo [" + origin.name +
                       "] do arquivo de lojas não diz o banco de dados (database = ...).";
        return;
    }
    auto db = std::make_unique<DatabaseObjects>();
    db->connection.setOptionFile(request.storesFile);
    db->connection.setOptionGroup(origin.name);
    db->connection.setConnectTimeout(request.connectTimeout);
    db->connection.setReadTimeout(request.readTimeout);
    db->connection.setWriteTimeout(request.readTimeout);
    {
        const std::lock_guard lock(shared.lock);
        if (shared.stopping) {
            report.interrupted = true;
            return;
        }
        shared.open[index] = &db->connection;
    }
    try {
        // No settings of a window: the store's group holds its whole connection.
        QuietWindow window;
        const std::vector<ReductionKey> keys =
            listReductions(window, *db, request.serial, request.from, request.to);
        std::string printer;
        runBatchedReport(
            *db, keys,
            [&](const ReportedReduction& r) {
                if (r.serial != printer) {
                    printer = r.serial;
                    const std::lock_guard lock(shared.lock);
                    ++shared.printersDone;
                    shared.changed.notify_all();
                }
                report.events.emplace_back(r);
            },
            [&](const MissingReductions& gap) { report.events.emplace_back(gap); });
        for (SilentPrinter& silent :
             silentPrinters(*db, request.serial, request.to, request.silentBefore))
            report.events.emplace_back(std::move(silent));
    } catch (const std::exception& e) {
        report.error = errorText(e.what());
    }
    db->connection.close();
    const std::lock_guard lock(shared.lock);
    shared.open[index] = nullptr;
    if (shared.stopping) {
        report.interrupted = true;
        report.error = kInterrupted;
    }
}

// Takes its share of the state by value, which keeps it alive for a thread that ends after
// runChainReport has returned.
void storeThread(std::shared_ptr<Shared> shared) {
    {
        // The enclosing braces end this object before the thread counts itself out below, so a
        // `threadsRunning` of zero means that no store thread still holds one.
        const db::ClientThread client;
        for (;;) {
            std::size_t index;
            {
                const std::lock_guard lock(shared->lock);
                if (shared->stopping || shared->next == shared->done.size())
                    break;
                index = shared->next++;
            }
            StoreReport report;
            readStore(*shared, index, report);
            const std::lock_guard lock(shared->lock);
            shared->done[index] = std::move(report);
            ++shared->storesDone;
            // Wakes the caller for the filled slot and also for the pointer that readStore
            // cleared, since readStore itself gives no notice of that.
            shared->changed.notify_all();
        }
    }
    const std::lock_guard lock(shared->lock);
    --shared->threadsRunning;
    shared->changed.notify_all();
}

// On a stop the stores open end at once, their sockets shut down, and are waited for; one still
// connecting is left to its thread, whose connection fails as soon as it connects.
void cutOffOpenStores(Shared& shared, std::unique_lock<std::mutex>& lock) {
    shared.stopping = true;
    std::vector<std::size_t> cutOff;
    for (std::size_t i = 0; i < shared.open.size(); ++i) {
        if (shared.open[i] && shared.open[i]->interrupt())
            cutOff.push_back(i);
    }
    shared.changed.wait(lock, [&] {
        return std::all_of(cutOff.begin(), cutOff.end(),
                           [&](std::size_t i) { return shared.open[i] == nullptr; });
    });
}

// After a stop every store not yet given is given: read whole if it ended before the stop,
// interrupted otherwise.
void giveTheRestInterrupted(Shared& shared, const ChainRequest& request, std::size_t& given,
                            const std::function<void(StoreReport&&)>& onStore,
                            std::unique_lock<std::mutex>& lock) {
    while (given < request.stores.size()) {
        StoreReport report;
        if (shared.done[given] && !shared.done[given]->interrupted) {
            report = std::move(*shared.done[given]);
        } else {
            report.store = request.stores[given].name;
            report.interrupted = true;
            report.error = kInterrupted;
        }
        ++given;
        lock.unlock();
        onStore(std::move(report));
        lock.lock();
    }
}

}  // namespace

void runChainReport(const ChainRequest& request, const std::function<void(StoreReport&&)>& onStore,
                    const std::function<void(const ChainProgress&)>& onProgress,
                    const std::atomic<bool>& stop) {
    db::initClientLibrary();
    auto shared = std::make_shared<Shared>(request);
    const std::size_t stores = request.stores.size();
    const std::size_t threads =
        std::clamp<std::size_t>(request.jobs, 1, std::max<std::size_t>(stores, 1));
    shared->threadsRunning = threads;
    for (std::size_t t = 0; t < threads; ++t) std::thread(storeThread, shared).detach();

    std::size_t given = 0;
    ChainProgress shown{0, stores, 0};
    std::unique_lock lock(shared->lock);
    while (given < stores) {
        // Ctrl+C comes as a flag a signal handler sets: looked at every 50 ms.
        shared->changed.wait_for(lock, std::chrono::milliseconds(50));
        if (stop && !shared->stopping)
            cutOffOpenStores(*shared, lock);
        if (shared->stopping) {
            giveTheRestInterrupted(*shared, request, given, onStore, lock);
            return;
        }
        while (given < stores && shared->done[given]) {
            StoreReport report = std::move(*shared->done[given]);
            shared->done[given].reset();
            ++given;
            lock.unlock();
            onStore(std::move(report));
            lock.lock();
        }
        const ChainProgress now{shared->storesDone, stores, shared->printersDone};
        if (now.storesDone != shown.storesDone || now.printersDone != shown.printersDone) {
            shown = now;
            lock.unlock();
            onProgress(now);
            lock.lock();
        }
    }
    // Every store is given; the threads end their use of the client library before the caller
    // may end the program.
    shared->changed.wait(lock, [&] { return shared->threadsRunning == 0; });
}

}  // namespace conferez
