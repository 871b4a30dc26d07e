/*
 * Wraps a correction pass so that each row it changes is on record in a journal before the change
 * goes out. Stores that earlier runs left pending are settled first, by reading their rows on the
 * same server. The recorder then hangs on the pass's three hooks: a store is added as pending, its
 * identity may be rewritten from the row read back, and its outcome sets its final state. The
 * recorder's list of store ids links these steps, so the hooks must come in the order the stores
 * are sent. The remaining functions build a run's header, judge whether a day can teach an IAT
 * mode, and word the messages for the operator.
 */
#include "passes/CorrectionJournal.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "database/Query.h"
#include "passes/Reductions.h"
#include "passes/RowIdentity.h"
#include "platform/System.h"

namespace conferez {

namespace {

using journal::KeyValue;
using journal::StoreState;

// The kind travels beside the text, so a null and an empty text, both with an empty `value`, stay
// distinct in the journal.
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
            // The raw count is kept instead of the decimal text, so reading it back needs no
            // parsing or rounding.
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
    // Columns come in key order, from the connection's current database; a table without a primary
    // key gives an empty list.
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
    // Names are compared without regard to case. The pointer leads into `store.row`, so it is good
    // only while the store lives; null means the column was not read.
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
        // One missing key column discards the whole key, since a part of a composite key could
        // match several rows.
        if (!v) {
            identity.clear();
            break;
        }
        identity.push_back(keyValue(column, *v));
    }
    if (!key.empty() && !identity.empty())
        return identity;
    identity.clear();
    // The old value comes from the change itself and so is journaled as a Currency, whatever kind
    // the row was read with.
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

    // The key columns and the run wait for the first store, so a correction that sends none leaves
    // no run in the journal. The key is read before the run begins, so a failure there leaves no
    // empty run either. The id is appended last: the position in `stores_` is the `sent` index
    // that the outcome later uses.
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

    // A row named by every column and read back once written is named as the server then held
    // it, and, for each column that a shop's trigger changed with the store, as it was before:
    // undo finds it as the store left it, settling either way. A key that cannot be journaled is
    // raised with the store's outcome, once that is journaled.
    void after(const ItemStore& store, std::exception_ptr failure) {
        // The identity journaled beforehand stands when the store failed or no row was read back.
        // Otherwise `stores_.back()` must be the store just sent, so this has to run before the
        // next store is journaled.
        if (failure || store.rowAfter.empty() || stores_.empty())
            return;
        try {
            journal_.setKey(stores_.back(), afterIdentity(store));
        } catch (...) {
            // The first error is the one kept; a later one would hide where the trouble began.
            if (!keyError_)
                keyError_ = std::current_exception();
        }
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
        // Exchanging clears the error before it is raised, so it is reported once and does not
        // spill into the next store's outcome.
        if (std::exception_ptr e = std::exchange(keyError_, nullptr))
            std::rethrow_exception(e);
    }

  private:
    // A column that changed along with the store appears twice, the value after it first: one
    // going from 1 to 2 gives an entry with 2, then one with 1. The corrected column appears once,
    // with its old value. Both rows are matched by position, so they must list their columns in
    // the same order.
    static std::vector<KeyValue> afterIdentity(const ItemStore& store) {
        std::vector<KeyValue> identity;
        for (std::size_t n = 0; n < store.rowAfter.size(); ++n) {
            const auto& [name, value] = store.rowAfter[n];
            if (db::equalsIgnoreCase(name, store.change.column)) {
                identity.push_back(keyValue(name, Variant(store.change.oldValue)));
                continue;
            }
            identity.push_back(keyValue(name, value));
            if (n < store.row.size()) {
                const KeyValue before = keyValue(name, store.row[n].second);
                if (before != identity.back())
                    identity.push_back(before);
            }
        }
        return identity;
    }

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
    // None means not read yet; an empty list means that `itens` has no primary key, and is not
    // looked up again.
    std::optional<std::vector<std::string>> key_;
    std::optional<std::int64_t> run_;
    std::vector<std::int64_t> stores_;  // in the order sent
    std::exception_ptr keyError_;
};

}  // namespace

std::filesystem::path defaultJournalFile() {
    return journal::Journal::defaultFile();
}

// The totals are stored as text in the order of the verification's pairs, so the two lists match
// index by index. A verification without a date gives an empty date text.
journal::RunHeader runHeader(journal::RunKind kind, const db::Connection& connection,
                             const VerificationResult& verification) {
    journal::RunHeader h;
    h.kind = kind;
    h.osUser = platform::userName();
    h.server = serverText(connection);
    h.database = connection.database();
    h.databaseUser = connection.user();
    h.serial = verification.serial;
    h.date = verification.date ? verification.date->isoText() : std::string();
    h.iat = iatName(verification.iatMode);
    for (const PairResult& p : verification.pairs) {
        h.ecfTotals.push_back(p.ecf.text());
        h.salesTotals.push_back(p.sales.text());
    }
    return h;
}

std::vector<journal::Store> settlePending(journal::Journal& journal, DatabaseObjects& db) {
    std::vector<journal::Store> settled;
    // Without a connection no row can be read, so every store stays pending for a later call.
    if (!db.connection.isOpen())
        return settled;
    std::optional<StoredColumns> columns;  // read once a store of this server is to be settled
    for (journal::Store store : journal.pendingStores()) {
        const std::optional<journal::Run> run = journal.run(store.run);
        // A store whose run is not found, or was made on another server, stays pending: this
        // connection's rows say nothing about it.
        if (!run || !sameServer(run->header, db))
            continue;
        if (!columns)
            columns.emplace(db);
        store.state = rowState(db, store, *columns, journal.stores(store.run));
        // Each state is journaled as soon as it is known, so an error on a later store does not
        // undo the ones already settled.
        journal.setState(store.id, store.state);
        settled.push_back(std::move(store));
    }
    return settled;
}

// The mode is withheld once the journal holds any run for that serial and day, because a run may
// have changed the figures that now agree. `verified.date` must be set when a mode is found and
// the journal exists.
std::optional<IatMode> modeTaughtBy(const VerificationResult& verified,
                                    const std::filesystem::path& journalFile) {
    const std::optional<IatMode> mode = verified.modeThatAloneAgrees();
    std::error_code ignored;
    // The error code overload does not throw: a path that cannot be examined counts as no journal,
    // and the mode is returned.
    if (!mode || !std::filesystem::exists(journalFile, ignored))
        return mode;
    journal::RunFilter day;
    day.serial = verified.serial;
    day.from = day.to = verified.date->isoText();
    if (!journal::Journal(journalFile).runs(day).empty())
        return std::nullopt;
    return mode;
}

std::string changedByOthersText(const journal::Store& store) {
    std::string identity;
    for (const KeyValue& k : store.key) {
        // The corrected column is left out because its value is the one in question. Key columns
        // idMovimentacao 7 and idItem 2 read as "idMovimentacao 7, idItem 2".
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

// Errors from opening the journal or settling come back in `correction.error` instead of being
// thrown. `options` is taken by value, so the hooks wrapped here never reach the caller's copy.
JournaledCorrection runJournaledCorrection(WindowPort& window, DatabaseObjects& db,
                                           PassState& state,
                                           const std::filesystem::path& journalFile,
                                           CorrectionOptions options,
                                           std::optional<std::int64_t> batch) {
    JournaledCorrection result;
    // A dry run writes nothing, so it neither opens the journal nor settles earlier stores.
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
    // The caller's hook is captured by value, since the member it came from is being replaced.
    // Journaling goes first: if it throws, the caller's hook does not run for that store.
    options.beforeStore = [&, before](const ItemStore& store) {
        recorder.before(store);
        if (before)
            before(store);
    };
    auto after = options.afterStore;
    options.afterStore = [&, after](const ItemStore& store, std::exception_ptr failure) {
        if (after)
            after(store, failure);
        recorder.after(store, failure);
    };
    auto outcome = options.onOutcome;
    // The caller hears the outcome first, because the recorder may raise a held key error here.
    options.onOutcome = [&, outcome](std::size_t sent, StoreOutcome o, const std::string& error) {
        if (outcome)
            outcome(sent, o, error);
        recorder.outcome(sent, o, error);
    };
    result.correction = runCorrection(window, db, state, options);
    // Stays none when the pass sent no store.
    result.run = recorder.run();
    return result;
}

JournaledCorrection runJournaledCorrectionPass(WindowPort& window, DatabaseObjects& db,
                                               PassState& state,
                                               const std::filesystem::path& journalFile,
                                               const CorrectionOptions& options) {
    JournaledCorrection result = runJournaledCorrection(window, db, state, journalFile, options);
    // Messages come before the rethrow, so the operator learns of rows changed by others even when
    // the pass itself failed.
    for (const journal::Store& s : result.settled) {
        if (s.state == StoreState::ChangedByOthers)
            window.showMessage(changedByOthersText(s));
    }
    if (result.correction.guardedOnly())
        window.showMessage(kGuardOnly);
    // The caller then gets the exception in place of the result, run id included.
    if (result.correction.error)
        std::rethrow_exception(result.correction.error);
    return result;
}

}  // namespace conferez
