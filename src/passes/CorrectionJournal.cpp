#include "passes/CorrectionJournal.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <stdexcept>

#include "database/Query.h"
#include "passes/Reductions.h"
#include "passes/RowIdentity.h"
#include "platform/System.h"

namespace conferez {

namespace {

using journal::KeyValue;
using journal::StoreState;

KeyValue keyValue(const std::string& column, const Variant& v) {
    KeyValue k{column, KeyValue::Kind::Null, {}};
    switch (v.kind()) {
        case Variant::Kind::Null:
            k.kind = KeyValue::Kind::Null;
            break;
        case Variant::Kind::Integer:
            k.kind = KeyValue::Kind::Integer;
            k.value = std::to_string(v.integer());
            break;
        case Variant::Kind::Double: {
            // The shortest text that reads back to the same double, in the C form whatever the
            // locale: a DECIMAL(15,2) 5.49 journals as 5.49.
            char buf[32];
            const auto end = std::to_chars(buf, buf + sizeof buf, v.dbl());
            k.kind = KeyValue::Kind::Double;
            k.value.assign(buf, end.ptr);
            break;
        }
        case Variant::Kind::Currency:
            k.kind = KeyValue::Kind::Currency;
            k.value = std::to_string(v.currency().count());
            break;
        case Variant::Kind::Text:
            k.kind = KeyValue::Kind::Text;
            k.value = v.text();
            break;
    }
    return k;
}

// The primary key columns of `itens`, as the row store looks them up.
std::vector<std::string> itemKeyColumns(DatabaseObjects& db) {
    db::Query query(db.connection, "Diario");
    query.setSQL(
        "SELECT COLUMN_NAME FROM information_schema.KEY_COLUMN_USAGE WHERE TABLE_SCHEMA ="
        " DATABASE() AND TABLE_NAME = 'itens' AND CONSTRAINT_NAME = 'PRIMARY'"
        " ORDER BY ORDINAL_POSITION");
    query.open();
    std::vector<std::string> columns;
    for (query.first(); !query.eof(); query.next()) columns.push_back(query.asString(0));
    return columns;
}

// The identity the store's WHERE names: the primary key when the row read holds all of it, else
// every column read, the changed one with the value it had.
std::vector<KeyValue> storeIdentity(const ItemStore& store, const std::vector<std::string>& key) {
    const auto valueOf = [&](const std::string& column) -> const Variant* {
        for (const auto& [name, value] : store.row) {
            if (db::equalsIgnoreCase(name, column))
                return &value;
        }
        return nullptr;
    };
    std::vector<KeyValue> identity;
    for (const std::string& column : key) {
        const Variant* v = valueOf(column);
        if (!v) {
            identity.clear();
            break;
        }
        identity.push_back(keyValue(column, *v));
    }
    if (!key.empty() && !identity.empty())
        return identity;
    identity.clear();
    for (const auto& [name, value] : store.row) {
        identity.push_back(db::equalsIgnoreCase(name, store.change.column)
                               ? keyValue(name, Variant(store.change.oldValue))
                               : keyValue(name, value));
    }
    return identity;
}

// Journals the stores of one correction run, store by store.
class CorrectionRecorder {
  public:
    CorrectionRecorder(journal::Journal& journal, DatabaseObjects& db, const PassState& state,
                       std::optional<std::int64_t> batch)
        : journal_(journal), db_(db), state_(state), batch_(batch) {}

    std::optional<std::int64_t> run() const { return run_; }

    void before(const ItemStore& store) {
        if (!key_)
            key_ = itemKeyColumns(db_);
        if (!run_)
            run_ = journal_.beginRun(header());
        stores_.push_back(journal_.addPending(*run_, kCorrectedTable, storeIdentity(store, *key_),
                                              store.change.column, store.change.oldValue.count(),
                                              store.change.newValue.count(), store.oldText,
                                              store.newText));
    }

    // A store is journaled written only once the server confirmed it; one whose answer was
    // lost stays pending, for settling by reading its row.
    void outcome(std::size_t sent, StoreOutcome outcome, const std::string& error) {
        switch (outcome) {
            case StoreOutcome::Written:
                journal_.setState(stores_.at(sent), StoreState::Written);
                break;
            case StoreOutcome::NotWritten:
                journal_.setState(stores_.at(sent), StoreState::Failed, error);
                break;
            case StoreOutcome::Conflict:
                journal_.setState(stores_.at(sent), StoreState::ChangedByOthers, error);
                break;
            case StoreOutcome::Unknown:
                break;
        }
    }

  private:
    journal::RunHeader header() const {
        journal::RunHeader h =
            runHeader(journal::RunKind::Correction, db_.connection, state_.verification);
        h.serverIdentity = serverIdentity(db_);
        h.batch = batch_;
        return h;
    }

    journal::Journal& journal_;
    DatabaseObjects& db_;
    const PassState& state_;
    std::optional<std::int64_t> batch_;
    std::optional<std::vector<std::string>> key_;
    std::optional<std::int64_t> run_;
    std::vector<std::int64_t> stores_;  // in the order sent
};

}  // namespace

std::filesystem::path defaultJournalFile() {
    return journal::Journal::defaultFile();
}

std::string serverText(const db::Connection& connection) {
    const db::HostAndPort target = db::splitHostName(connection.hostName());
    const std::string& host = target.host;
    // The client library takes the socket for "localhost" (or no host) only, and never when
    // the host name gives a port.
    if (!target.port && !connection.socket().empty() && (host.empty() || host == "localhost"))
        return "localhost:" + connection.socket();
    // The port as the server was reached, an option file's included.
    const unsigned port = target.port               ? *target.port
                          : connection.openedPort() ? connection.openedPort()
                          : connection.port()       ? connection.port()
                                                    : db::kDefaultPort;
    const std::string shown = host.empty()                          ? std::string("localhost")
                              : host.find(':') != std::string::npos ? "[" + host + "]"
                                                                    : host;
    return shown + ":" + std::to_string(port);
}

namespace {

// What a server variable holds, or empty where the server has no such variable.
std::string variableOrEmpty(db::Query& query, const char* variable) {
    try {
        query.setSQL(std::string("SELECT @@") + variable);
        query.open();
        return query.asString(0);
    } catch (const db::DatabaseError& e) {
        if (e.kind() == db::DatabaseError::Kind::AnswerLost)
            throw;
        return {};
    }
}

// A server's identity as journaled, in its parts.
struct ServerParts {
    std::string nameAndPort;  // "@@hostname:@@port"
    std::string uuid;         // MySQL's @@server_uuid: the server itself
    std::string uid;          // MariaDB's @@server_uid: its machine's address and its port
};

constexpr const char* kUidMark = "server_uid=";

ServerParts partsOf(const std::string& identity) {
    ServerParts parts;
    std::size_t at = identity.find(' ');
    parts.nameAndPort = identity.substr(0, at);
    while (at != std::string::npos) {
        const std::size_t from = at + 1;
        at = identity.find(' ', from);
        const std::string word = identity.substr(from, at == std::string::npos ? at : at - from);
        if (word.rfind(kUidMark, 0) == 0)
            parts.uid = word.substr(std::char_traits<char>::length(kUidMark));
        else if (!word.empty())
            parts.uuid = word;
    }
    return parts;
}

}  // namespace

std::string serverIdentity(DatabaseObjects& db) {
    db::Query query(db.connection, "Diario");
    query.setSQL("SELECT @@hostname, @@port");
    query.open();
    std::string identity = query.asString(0) + ":" + query.asString(1);
    // MySQL 5.6 and later name each server by a number drawn when its data folder was made.
    const std::string uuid = variableOrEmpty(query, "server_uuid");
    if (!uuid.empty())
        return identity + " " + uuid;
    // MariaDB names none; its server_uid comes from its machine's network address and its port,
    // which tells two machines apart but not two servers of one machine.
    const std::string uid = variableOrEmpty(query, "server_uid");
    if (!uid.empty() && uid.find(' ') == std::string::npos)
        identity += " " + std::string(kUidMark) + uid;
    return identity;
}

bool sameServer(const journal::RunHeader& run, DatabaseObjects& db) {
    const db::Connection& c = db.connection;
    if (run.database != c.database())
        return false;
    // Runs journaled before the identity was kept know only the address used.
    if (run.serverIdentity.empty())
        return run.server == serverText(c);
    const ServerParts then = partsOf(run.serverIdentity);
    const ServerParts now = partsOf(serverIdentity(db));
    if (then.nameAndPort != now.nameAndPort)
        return false;
    // A server that names itself is that server, whichever way it is reached.
    if (!then.uuid.empty() || !now.uuid.empty())
        return then.uuid == now.uuid;
    if (!then.uid.empty() && !now.uid.empty() && then.uid != now.uid)
        return false;
    // Nothing the server says tells it from another installed from the same image (the same
    // name, port and database; two servers of one machine on two addresses): the address used
    // must be the journaled one as well. The same server reached by socket and by TCP is then
    // refused, which is the safe side.
    return run.server == serverText(c);
}

std::string journaledServerText(const journal::RunHeader& run) {
    std::string text = "no banco " + run.database + " do servidor " + run.server;
    const ServerParts parts = partsOf(run.serverIdentity);
    if (!parts.nameAndPort.empty())
        text += " (que se identifica como " + parts.nameAndPort + ")";
    return text;
}

journal::RunHeader runHeader(journal::RunKind kind, const db::Connection& connection,
                             const VerificationResult& verification) {
    journal::RunHeader h;
    h.kind = kind;
    h.osUser = platform::userName();
    h.server = serverText(connection);
    h.database = connection.database();
    h.databaseUser = connection.user();
    h.serial = verification.serial;
    h.date = verification.date.isoText();
    h.iat = iatName(verification.iatMode);
    for (const PairResult& p : verification.pairs) {
        h.ecfTotals.push_back(p.ecf.text());
        h.salesTotals.push_back(p.sales.text());
    }
    return h;
}

std::vector<journal::Store> settlePending(journal::Journal& journal, DatabaseObjects& db) {
    std::vector<journal::Store> settled;
    if (!db.connection.isOpen())
        return settled;
    for (journal::Store store : journal.pendingStores()) {
        const std::optional<journal::Run> run = journal.run(store.run);
        if (!run || !sameServer(run->header, db))
            continue;
        store.state = rowState(db, store, journal.stores(store.run));
        journal.setState(store.id, store.state);
        settled.push_back(std::move(store));
    }
    return settled;
}

std::string changedByOthersText(const journal::Store& store) {
    std::string identity;
    for (const KeyValue& k : store.key) {
        if (db::equalsIgnoreCase(k.column, store.column))
            continue;
        identity += (identity.empty() ? "" : ", ") + k.column + " " +
                    (k.kind == KeyValue::Kind::Null ? std::string("nulo") : k.value);
    }
    return "O valor " + store.column + " do item (" + identity + ") gravado pela execução " +
           std::to_string(store.run) +
           " do diário não foi confirmado e a linha foi alterada por outro usuário desde então: "
           "não tem nem o valor anterior nem o novo.";
}

JournaledCorrection runJournaledCorrection(WindowPort& window, DatabaseObjects& db,
                                           PassState& state,
                                           const std::filesystem::path& journalFile,
                                           CorrectionOptions options,
                                           std::optional<std::int64_t> batch) {
    JournaledCorrection result;
    if (options.dryRun) {
        result.correction = runCorrection(window, db, state, options);
        return result;
    }
    std::optional<journal::Journal> journal;
    try {
        journal.emplace(journalFile);
        result.settled = settlePending(*journal, db);
    } catch (...) {
        // Nothing is written without a journal: the pass does not start.
        result.correction.error = std::current_exception();
        return result;
    }
    CorrectionRecorder recorder(*journal, db, state, batch);
    auto before = options.beforeStore;
    options.beforeStore = [&, before](const ItemStore& store) {
        recorder.before(store);
        if (before)
            before(store);
    };
    auto outcome = options.onOutcome;
    options.onOutcome = [&, outcome](std::size_t sent, StoreOutcome o, const std::string& error) {
        if (outcome)
            outcome(sent, o, error);
        recorder.outcome(sent, o, error);
    };
    result.correction = runCorrection(window, db, state, options);
    result.run = recorder.run();
    return result;
}

void runJournaledCorrectionPass(WindowPort& window, DatabaseObjects& db, PassState& state,
                                const std::filesystem::path& journalFile,
                                const CorrectionOptions& options) {
    const JournaledCorrection result =
        runJournaledCorrection(window, db, state, journalFile, options);
    for (const journal::Store& s : result.settled) {
        if (s.state == StoreState::ChangedByOthers)
            window.showMessage(changedByOthersText(s));
    }
    if (result.correction.guardedOnly())
        window.showMessage(kGuardOnly);
    if (result.correction.error)
        std::rethrow_exception(result.correction.error);
}

}  // namespace conferez
