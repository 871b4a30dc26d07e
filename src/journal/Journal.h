#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace conferez::journal {

// The journal could not be opened or written. what() is the text the operator reads; whoever
// meets it writes nothing more to the shop's database.
class JournalError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class RunKind { Correction, Undo };

// Where a store stands. A store is journaled Pending before its UPDATE is sent; Written or
// Failed once the server has answered. A Pending store left by a run that never heard the answer
// is settled later by reading the row: Written (it holds the new value), NotWritten (the old
// one) or ChangedByOthers (neither).
enum class StoreState { Pending, Written, Failed, NotWritten, ChangedByOthers };

const char* stateName(StoreState state);  // "pending", "written", ...: for programs

// One column of the row identity, exactly as the store's WHERE names it.
struct KeyValue {
    enum class Kind { Null, Integer, Double, Currency, Text };
    std::string column;
    Kind kind = Kind::Null;
    std::string value;  // the value as text: whole numbers, round-trip doubles, ten-thousandths
                        // for currency amounts, the text itself for texts
    friend bool operator==(const KeyValue&, const KeyValue&) = default;
};

const char* kindName(KeyValue::Kind kind);  // "null", "integer", ...: as the journal keeps it

// What a run started from: who, where, which printer and day, and the totals.
struct RunHeader {
    RunKind kind = RunKind::Correction;
    std::optional<std::int64_t> undoes;  // the run an undo takes back
    std::string osUser;
    std::string server;  // host and port, or the socket: the address used
    // What the server says of itself: "@@hostname:@@port", then " " and @@server_uuid where the
    // server has one. Empty in runs journaled before it was kept.
    std::string serverIdentity;
    std::string database;
    std::string databaseUser;
    std::string serial;
    std::string date;                      // YYYY-MM-DD
    std::string iat;                       // "arredondamento" or "truncamento"
    std::vector<std::string> ecfTotals;    // the five, as currency texts
    std::vector<std::string> salesTotals;  // the five, as currency texts
    // The step this run is one day of (a month corrected or undone as one); none for a run of its
    // own and for every run journaled before batches were kept.
    std::optional<std::int64_t> batch;
};

struct Run {
    std::int64_t id = 0;
    std::string whenUtc;  // YYYY-MM-DDTHH:MM:SSZ
    RunHeader header;
};

struct Store {
    std::int64_t id = 0;
    std::int64_t run = 0;
    std::string table;
    std::vector<KeyValue> key;
    std::string column;
    std::int64_t oldValue = 0;  // ten-thousandths
    std::int64_t newValue = 0;  // ten-thousandths
    // The values as the server holds them, at the column's full scale ("10.12345", a double's
    // shortest exact text); empty in stores journaled before they were kept.
    std::string oldText;
    std::string newText;
    StoreState state = StoreState::Pending;
    std::string error;  // the server's text for a failed store
};

// The value of the store's key column of that name, as the server names columns, in any case
// (`IDITEM` is `idItem`); none where the key has no such column or holds null in it.
std::optional<std::string> keyValueOf(const Store& store, std::string_view column);

struct RunFilter {
    std::optional<std::string> serial;
    std::optional<std::string> from;  // YYYY-MM-DD, movement dates
    std::optional<std::string> to;
};

// The local record of every correction: one SQLite file for the user, created readable by its
// owner only (0600, in a 0700 folder), never through a symbolic link; a file others may read is
// refused. Its schema version is SQLite's user_version: an older journal is brought up to date, a
// newer one is refused and left untouched. Every write is durable when the call returns.
class Journal {
  public:
    // Opens the file, creating it and its folder when missing. Raises JournalError.
    explicit Journal(const std::filesystem::path& file);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // $CONFEREZ_JOURNAL when set and not empty, else $XDG_DATA_HOME/conferez/journal.sqlite3,
    // else $HOME/.local/share/conferez/journal.sqlite3; on Windows, else
    // %LOCALAPPDATA%\conferez\journal.sqlite3.
    static std::filesystem::path defaultFile();

    const std::filesystem::path& file() const { return file_; }

    // A new batch number, for the runs of one step to share.
    std::int64_t beginBatch();
    std::int64_t beginRun(const RunHeader& header);
    std::int64_t addPending(std::int64_t run, const std::string& table,
                            const std::vector<KeyValue>& key, const std::string& column,
                            std::int64_t oldValue, std::int64_t newValue,
                            const std::string& oldText = {}, const std::string& newText = {});
    void setState(std::int64_t store, StoreState state, const std::string& error = {});
    // Names a store's row anew (once it was read back after the store): replaces its key.
    void setKey(std::int64_t store, const std::vector<KeyValue>& key);

    std::vector<Run> runs(const RunFilter& filter = {}) const;
    std::optional<Run> run(std::int64_t id) const;
    std::vector<Run> batchRuns(std::int64_t batch) const;  // oldest first
    std::vector<Store> stores(std::int64_t run) const;
    std::vector<Store> pendingStores() const;

  private:
    struct Database;
    std::vector<Store> readStores(const std::string& sql, std::int64_t parameter) const;
    void insertKey(std::int64_t store, const std::vector<KeyValue>& key);
    std::filesystem::path file_;
    std::unique_ptr<Database> db_;
};

}  // namespace conferez::journal
