/*
 * Keeps the record of corrections in an SQLite file, written around each change to the shop's
 * database so that an interrupted one can be settled later. Opening makes the file private, takes
 * the write lock and brings the schema up to date in one transaction. A caller then takes a run
 * number from beginRun(), journals each store with addPending() before sending its UPDATE, and
 * reports the answer with setState(). Reading goes the other way, from rows to Run and Store
 * values, through column lists whose order the readers rely on. SQLite failures in the statements
 * become JournalError through Database::raise().
 */
#include "journal/Journal.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "platform/System.h"

namespace conferez::journal {

namespace {

// The schema's version, kept in PRAGMA user_version: 0 a journal of before versions were kept
// (no server identity, values in ten-thousandths only), 2 with them, 3 with the batches that
// group the runs of one step.
constexpr int kSchemaVersion = 3;

// These are the tables as version 0 had them, and they are run at every opening. IF NOT EXISTS
// leaves an existing table as it is, so a column added here would not reach older journals, and
// one that a later step also adds would make that step fail on a new file. New columns belong in a
// new kToVersion step.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS runs ("
    " id INTEGER PRIMARY KEY,"
    " when_utc TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),"
    " kind TEXT NOT NULL,"
    " undoes INTEGER REFERENCES runs(id),"
    " os_user TEXT NOT NULL, server TEXT NOT NULL, database_name TEXT NOT NULL,"
    " database_user TEXT NOT NULL, serial TEXT NOT NULL, movement_date TEXT NOT NULL,"
    " iat TEXT NOT NULL,"
    " ecf_totals TEXT NOT NULL, sales_totals TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS stores ("
    " id INTEGER PRIMARY KEY,"
    " run INTEGER NOT NULL REFERENCES runs(id),"
    " table_name TEXT NOT NULL, column_name TEXT NOT NULL,"
    " old_value INTEGER NOT NULL, new_value INTEGER NOT NULL,"
    " state TEXT NOT NULL, error TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE IF NOT EXISTS store_keys ("
    " store INTEGER NOT NULL REFERENCES stores(id), position INTEGER NOT NULL,"
    " column_name TEXT NOT NULL, kind TEXT NOT NULL, value TEXT NOT NULL,"
    " PRIMARY KEY (store, position));"
    "CREATE INDEX IF NOT EXISTS stores_by_run ON stores(run);"
    "CREATE INDEX IF NOT EXISTS stores_by_state ON stores(state);"
    "CREATE INDEX IF NOT EXISTS runs_by_serial ON runs(serial, movement_date);";

// What version 2 adds to the tables of a journal of version 0.
constexpr const char* kToVersion2 =
    "ALTER TABLE runs ADD COLUMN server_identity TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE stores ADD COLUMN old_text TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE stores ADD COLUMN new_text TEXT NOT NULL DEFAULT '';"
    "PRAGMA user_version = 2;";

// What version 3 adds: the batches, each the runs of one step (a month corrected, a month undone);
// a run journaled before has none.
constexpr const char* kToVersion3 =
    "CREATE TABLE IF NOT EXISTS batches ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " when_utc TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')));"
    "ALTER TABLE runs ADD COLUMN batch INTEGER REFERENCES batches(id);"
    "CREATE INDEX IF NOT EXISTS runs_by_batch ON runs(batch);"
    "PRAGMA user_version = 3;";

// Indexed by the value of StoreState, so the order here must be that of the enum. The names are
// stored in the file: renaming one makes older records unreadable to stateFromName(), and
// 'pending' is also written out in the SQL of addPending() and pendingStores().
constexpr const char* kStateNames[] = {"pending", "written", "failed", "not-written",
                                       "changed-by-others"};
// In the order of KeyValue::Kind, which indexes it; these names too are stored in the file.
constexpr const char* kKindNames[] = {"null", "integer", "double", "currency", "text"};

[[noreturn]] void fail(const std::filesystem::path& file, const std::string& why) {
    throw JournalError("Não foi possível gravar no diário de correções " +
                       platform::pathText(file) + ": " + why + ". Nenhum valor foi corrigido.");
}

// The five totals in one text: "a;b;c;d;e" (currency texts hold no ";").
std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    // The separator goes before each text but the first: "1,00" and "2,00" give "1,00;2,00".
    for (std::size_t k = 0; k < texts.size(); ++k) out += (k ? ";" : "") + texts[k];
    return out;
}

// Undoes joined(), keeping empty entries: "a;;b" gives "a", "" and "b". The result has at least
// one entry, so an empty text gives one empty string and not an empty list.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(';', start);
        // For the last entry end is npos, and end - start is then a count past the end of the
        // text, which substr cuts to what is there.
        out.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return out;
        start = end + 1;
    }
}

// A state this program does not know is an error: read as pending, a store would be settled
// (and its record rewritten) by rules that are not its own.
StoreState stateFromName(const std::string& name) {
    for (std::size_t k = 0; k < std::size(kStateNames); ++k) {
        if (name == kStateNames[k])
            return static_cast<StoreState>(k);
    }
    throw JournalError("O diário de correções tem uma gravação no estado desconhecido '" + name +
                       "'; ele foi escrito por outra versão do conferez. Nenhum valor foi "
                       "corrigido.");
}

// Unlike a state, a kind that is not in the list raises nothing: it is read as Text.
KeyValue::Kind kindFromName(const std::string& name) {
    for (std::size_t k = 0; k < std::size(kKindNames); ++k) {
        if (name == kKindNames[k])
            return static_cast<KeyValue::Kind>(k);
    }
    return KeyValue::Kind::Text;
}

// The folder and the file readable by their owner only, before SQLite opens the file (SQLite
// gives its own side files the database file's permissions).
void createPrivately(const std::filesystem::path& file) {
    // A link would send the record of the shop's corrections wherever it points.
    if (platform::isSymbolicLink(file))
        fail(file, "o caminho é um link simbólico, que o diário não segue");
    // A bare file name such as "journal.sqlite3" has no parent path, and so no folder to create.
    const std::filesystem::path folder = file.parent_path();
    if (!folder.empty()) {
        try {
            platform::createPrivateFolder(folder);
        } catch (const std::system_error& e) {
            fail(file, "a pasta não pôde ser criada (" + e.code().message() + ")");
        }
    }
    try {
        // The file has to exist after this step, since the constructor opens it without
        // SQLITE_OPEN_CREATE.
        platform::createPrivateFile(file);
    } catch (const std::system_error& e) {
        fail(file, "o arquivo não pôde ser aberto (" + e.code().message() + ")");
    }
    // Asked after the creation, so that it also covers a file that was there before, whose
    // permissions may be wider.
    if (auto why = platform::whyOthersMayReadOrWrite(file))
        fail(file, *why + "; torne-o privado (" + platform::kMakePrivateHint + ") e tente de novo");
}

}  // namespace

std::filesystem::path Journal::defaultFile() {
    if (auto file = platform::environmentVariable("CONFEREZ_JOURNAL"); file && !file->empty())
        return platform::pathFromText(*file);
    return platform::userDataFolder() / "conferez" / "journal.sqlite3";
}

const char* stateName(StoreState state) {
    return kStateNames[static_cast<int>(state)];
}

const char* kindName(KeyValue::Kind kind) {
    return kKindNames[static_cast<int>(kind)];
}

std::optional<std::string> keyValueOf(const Store& store, std::string_view column) {
    const auto sameName = [&](const std::string& name) {
        // The cast matters: std::tolower is defined for unsigned char values and EOF, and a byte
        // of an accented letter may be negative as a plain char.
        return std::ranges::equal(name, column, [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
        });
    };
    for (const KeyValue& k : store.key) {
        if (sameName(k.column) && k.kind != KeyValue::Kind::Null)
            return k.value;
    }
    return std::nullopt;
}

// Owns the connection. sqlite3_close_v2 accepts null, so this can be destroyed before the file was
// opened or after an opening that failed. The file path is kept for the error texts.
struct Journal::Database {
    sqlite3* handle = nullptr;
    std::filesystem::path file;
    ~Database() { sqlite3_close_v2(handle); }

    // sqlite3_errmsg tells of the latest call on this connection, so raise() must come straight
    // after the call that failed, before another one replaces the text.
    [[noreturn]] void raise() const { fail(file, sqlite3_errmsg(handle)); }

    void exec(const char* sql) const {
        if (sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            raise();
    }

    // A prepared statement, finalized when it goes out of scope.
    class Statement {
      public:
        // Only the first statement of the text is prepared; several in one text go through exec().
        // If this throws, the destructor does not run, but SQLite has then left stmt_ null and
        // there is nothing to finalize.
        Statement(const Database& db, const char* sql) : db_(db) {
            if (sqlite3_prepare_v2(db.handle, sql, -1, &stmt_, nullptr) != SQLITE_OK)
                db.raise();
        }
        ~Statement() { sqlite3_finalize(stmt_); }
        // A copy would finalize the same statement twice.
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

        // Parameters are counted from 1. SQLITE_TRANSIENT makes SQLite take its own copy, so a
        // temporary string may be bound and be gone by the time of step().
        Statement& bind(int index, const std::string& text) {
            check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                                    SQLITE_TRANSIENT));
            return *this;
        }
        Statement& bind(int index, std::int64_t value) {
            check(sqlite3_bind_int64(stmt_, index, value));
            return *this;
        }
        Statement& bindNull(int index) {
            check(sqlite3_bind_null(stmt_, index));
            return *this;
        }
        // Steps once: true while a row is there.
        bool step() {
            // An INSERT, UPDATE or DELETE without rows to return does all its work in this one
            // call and gives false. A SELECT gives true for each row and false after the last.
            const int rc = sqlite3_step(stmt_);
            if (rc == SQLITE_ROW)
                return true;
            if (rc != SQLITE_DONE)
                db_.raise();
            return false;
        }
        // Result columns are counted from 0, unlike parameters, and may be read only after step()
        // has given true.
        std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
        bool isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
        std::string text(int column) const {
            // The text is asked for before its length: sqlite3_column_text may convert the value,
            // and sqlite3_column_bytes then counts the converted bytes. A null reads as the empty
            // string, so a reader that must tell them apart asks isNull() first.
            const auto* p = sqlite3_column_text(stmt_, column);
            return p ? std::string(reinterpret_cast<const char*>(p),
                                   static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                     : std::string();
        }

      private:
        void check(int rc) const {
            if (rc != SQLITE_OK)
                db_.raise();
        }
        // The statement keeps a reference, so it must be gone before its Database is.
        const Database& db_;
        sqlite3_stmt* stmt_ = nullptr;
    };
};

// db_ is filled before the body runs, so if a later step throws, its destructor closes the
// connection although ~Journal() is not called.
Journal::Journal(const std::filesystem::path& file) : file_(file), db_(new Database) {
    db_->file = file;
    createPrivately(file);
    if (sqlite3_open_v2(platform::pathText(file).c_str(), &db_->handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK) {
        // A failed opening usually still gives a handle, which holds the error text. It is null
        // when SQLite could not allocate it, and then there is none to ask.
        if (!db_->handle)
            fail(file, "sem memória");
        db_->raise();
    }
    // Another conferez of the same user (the window and a script) may be writing: wait for it.
    sqlite3_busy_timeout(db_->handle, 10000);
    // A pending store must be on the disk before its UPDATE leaves for the server.
    db_->exec("PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON;");
    // The write lock is taken before the version is read. With two programs opening an old journal
    // at once, the second waits here, then reads the version the first one left and does not add
    // the same columns again.
    db_->exec("BEGIN IMMEDIATE");
    try {
        int version = 0;
        {
            // The block finalizes this statement before the schema is changed.
            Database::Statement pragma(*db_, "PRAGMA user_version");
            if (pragma.step())
                version = static_cast<int>(pragma.integer(0));
        }
        // A newer journal holds what this program cannot read rightly: it is left as it is.
        if (version > kSchemaVersion) {
            // Thrown inside the try, so the transaction is rolled back with nothing written.
            fail(file, "ele é de uma versão mais nova do conferez (esquema " +
                           std::to_string(version) + "; esta versão conhece até o " +
                           std::to_string(kSchemaVersion) + ") e não foi alterado");
        }
        db_->exec(kSchema);
        // A new file has version 0 and goes through both steps; one of version 2 gets only the
        // second; one of version 3 gets neither. Each step sets user_version itself, within this
        // transaction, so a failure brings back the old tables and the old number together.
        if (version < 2)
            db_->exec(kToVersion2);
        if (version < 3)
            db_->exec(kToVersion3);
        db_->exec("COMMIT");
    } catch (...) {
        // Called directly and its result ignored: exec() could throw here and hide the error that
        // led to the rollback, and SQLite may already have rolled back by itself.
        sqlite3_exec(db_->handle, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Defined here because unique_ptr needs the complete Database to delete it, and the header only
// declares it.
Journal::~Journal() = default;

// A single INSERT outside a transaction, which SQLite commits by itself when step() ends. The
// placeholders are bound by position, so the column list and the numbers below must change
// together.
std::int64_t Journal::beginRun(const RunHeader& h) {
    Database::Statement insert(
        *db_,
        "INSERT INTO runs (kind, undoes, os_user, server, database_name, database_user, serial,"
        " movement_date, iat, ecf_totals, sales_totals, server_identity, batch)"
        " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)");
    insert.bind(1, std::string(h.kind == RunKind::Undo ? "undo" : "correction"));
    // No undone run is stored as null and not as 0, which the foreign key would look for among the
    // runs.
    if (h.undoes)
        insert.bind(2, *h.undoes);
    else
        insert.bindNull(2);
    insert.bind(3, h.osUser).bind(4, h.server).bind(5, h.database).bind(6, h.databaseUser);
    insert.bind(7, h.serial).bind(8, h.date).bind(9, h.iat);
    insert.bind(10, joined(h.ecfTotals)).bind(11, joined(h.salesTotals));
    insert.bind(12, h.serverIdentity);
    if (h.batch)
        insert.bind(13, *h.batch);
    else
        insert.bindNull(13);
    insert.step();
    // The number belongs to this connection, so an insert by another program does not change it.
    return sqlite3_last_insert_rowid(db_->handle);
}

// The store and its key go in together: a pending store found without its key could not be matched
// to a row when it is settled. The run must exist already, as foreign keys are enforced.
std::int64_t Journal::addPending(std::int64_t run, const std::string& table,
                                 const std::vector<KeyValue>& key, const std::string& column,
                                 std::int64_t oldValue, std::int64_t newValue,
                                 const std::string& oldText, const std::string& newText) {
    db_->exec("BEGIN IMMEDIATE");
    try {
        Database::Statement insert(*db_,
                                   "INSERT INTO stores (run, table_name, column_name, old_value,"
                                   " new_value, state, old_text, new_text)"
                                   " VALUES (?,?,?,?,?,'pending',?,?)");
        insert.bind(1, run).bind(2, table).bind(3, column).bind(4, oldValue).bind(5, newValue);
        insert.bind(6, oldText).bind(7, newText);
        insert.step();
        const std::int64_t store = sqlite3_last_insert_rowid(db_->handle);
        insertKey(store, key);
        db_->exec("COMMIT");
        return store;
    } catch (...) {
        sqlite3_exec(db_->handle, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Opens no transaction, so the caller must have one open. The position keeps the order of the key,
// and with the store it is the primary key, so a store that already has key rows needs them
// deleted first, as setKey() does.
void Journal::insertKey(std::int64_t store, const std::vector<KeyValue>& key) {
    for (std::size_t k = 0; k < key.size(); ++k) {
        Database::Statement part(*db_,
                                 "INSERT INTO store_keys (store, position, column_name, kind,"
                                 " value) VALUES (?,?,?,?,?)");
        part.bind(1, store).bind(2, static_cast<std::int64_t>(k)).bind(3, key[k].column);
        part.bind(4, std::string(kindName(key[k].kind)));
        part.bind(5, key[k].value);
        part.step();
    }
}

// Deletion and insertion share a transaction, so after a failure the store still has its former
// key.
void Journal::setKey(std::int64_t store, const std::vector<KeyValue>& key) {
    db_->exec("BEGIN IMMEDIATE");
    try {
        Database::Statement remove(*db_, "DELETE FROM store_keys WHERE store = ?");
        remove.bind(1, store);
        remove.step();
        insertKey(store, key);
        db_->exec("COMMIT");
    } catch (...) {
        sqlite3_exec(db_->handle, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// The error text is replaced along with the state, so a call without one clears what was there.
void Journal::setState(std::int64_t store, StoreState state, const std::string& error) {
    Database::Statement update(*db_, "UPDATE stores SET state = ?, error = ? WHERE id = ?");
    update.bind(1, std::string(stateName(state))).bind(2, error).bind(3, store);
    update.step();
}

namespace {

// readRun() reads these by position, so a new column goes at the end and its index there.
constexpr const char* kRunColumns =
    "SELECT id, when_utc, kind, undoes, os_user, server, database_name, database_user, serial,"
    " movement_date, iat, ecf_totals, sales_totals, server_identity, batch FROM runs";

// A template because Journal::Database is private and this free function cannot name its
// Statement.
template <typename Statement>
Run readRun(const Statement& row) {
    Run run;
    run.id = row.integer(0);
    run.whenUtc = row.text(1);
    RunHeader& h = run.header;
    h.kind = row.text(2) == "undo" ? RunKind::Undo : RunKind::Correction;
    // integer() gives 0 for a null, which would pass for the number of a run; batch below is
    // tested for the same reason.
    if (!row.isNull(3))
        h.undoes = row.integer(3);
    h.osUser = row.text(4);
    h.server = row.text(5);
    h.database = row.text(6);
    h.databaseUser = row.text(7);
    h.serial = row.text(8);
    h.date = row.text(9);
    h.iat = row.text(10);
    h.ecfTotals = split(row.text(11));
    h.salesTotals = split(row.text(12));
    h.serverIdentity = row.text(13);
    if (!row.isNull(14))
        h.batch = row.integer(14);
    return run;
}

}  // namespace

// An unset filter is bound as null, which makes its condition true for all runs. Each numbered
// parameter appears twice but is bound once. Dates are compared as text, which agrees with the
// calendar for YYYY-MM-DD, and both ends are included: from 2024-03-01 to 2024-03-31 takes in the
// 31st.
std::vector<Run> Journal::runs(const RunFilter& filter) const {
    const std::string sql = std::string(kRunColumns) +
                            " WHERE (?1 IS NULL OR serial = ?1) AND (?2 IS NULL OR"
                            " movement_date >= ?2) AND (?3 IS NULL OR movement_date <= ?3)"
                            " ORDER BY id";
    Database::Statement select(*db_, sql.c_str());
    const auto bindOptional = [&](int index, const std::optional<std::string>& value) {
        if (value)
            select.bind(index, *value);
        else
            select.bindNull(index);
    };
    bindOptional(1, filter.serial);
    bindOptional(2, filter.from);
    bindOptional(3, filter.to);
    std::vector<Run> found;
    while (select.step()) found.push_back(readRun(select));
    return found;
}

// AUTOINCREMENT keeps a number from being given again, even if its row was deleted. The row is
// committed at once, so a batch may exist with no runs.
std::int64_t Journal::beginBatch() {
    db_->exec("INSERT INTO batches DEFAULT VALUES");
    return sqlite3_last_insert_rowid(db_->handle);
}

std::vector<Run> Journal::batchRuns(std::int64_t batch) const {
    const std::string sql = std::string(kRunColumns) + " WHERE batch = ? ORDER BY id";
    Database::Statement select(*db_, sql.c_str());
    select.bind(1, batch);
    std::vector<Run> found;
    while (select.step()) found.push_back(readRun(select));
    return found;
}

std::optional<Run> Journal::run(std::int64_t id) const {
    const std::string sql = std::string(kRunColumns) + " WHERE id = ?";
    Database::Statement select(*db_, sql.c_str());
    select.bind(1, id);
    if (!select.step())
        return std::nullopt;
    return readRun(select);
}

namespace {

// In the order readStores() reads them by index.
constexpr const char* kStoreColumns =
    "SELECT id, run, table_name, column_name, old_value, new_value, state, error, old_text,"
    " new_text FROM stores";

}  // namespace

std::vector<Store> Journal::stores(std::int64_t run) const {
    return readStores(std::string(kStoreColumns) + " WHERE run = ? ORDER BY id", run);
}

std::vector<Store> Journal::pendingStores() const {
    // readStores() binds exactly one parameter, and this query needs none, so "AND ?" with 1 adds
    // a condition that is true.
    return readStores(std::string(kStoreColumns) + " WHERE state = 'pending' AND ? ORDER BY id", 1);
}

// The query must select kStoreColumns and take one parameter. One store in an unknown state makes
// the whole read raise, so callers get no partial list.
std::vector<Store> Journal::readStores(const std::string& sql, std::int64_t parameter) const {
    const Database& db = *db_;
    std::vector<Store> found;
    {
        Database::Statement select(db, sql.c_str());
        select.bind(1, parameter);
        while (select.step()) {
            Store s;
            s.id = select.integer(0);
            s.run = select.integer(1);
            s.table = select.text(2);
            s.column = select.text(3);
            s.oldValue = select.integer(4);
            s.newValue = select.integer(5);
            s.state = stateFromName(select.text(6));
            s.error = select.text(7);
            s.oldText = select.text(8);
            s.newText = select.text(9);
            found.push_back(std::move(s));
        }
    }
    // The keys are read in a second pass, one query for each store, after the first statement is
    // finalized. The stores keep the order of the first query.
    for (Store& s : found) {
        Database::Statement key(
            db,
            "SELECT column_name, kind, value FROM store_keys WHERE store = ? ORDER BY position");
        key.bind(1, s.id);
        while (key.step()) s.key.push_back({key.text(0), kindFromName(key.text(1)), key.text(2)});
    }
    return found;
}

}  // namespace conferez::journal
