#include "passes/RowIdentity.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "database/Query.h"
#include "passes/Statements.h"

namespace conferez {

namespace {

using journal::KeyValue;
using journal::StoreState;

constexpr const char* kStoredColumns[] = {"valUn", "valDesconto", "valAcrecimo"};

// A journaled double: older journals hold 17 significant digits ("5.4900000000000002"), and a
// program that ran under a locale with the decimal comma wrote "10,5"; a journal's number has no
// thousands separator, so a comma can only be the decimal point.
double journaledDouble(std::string text) {
    std::replace(text.begin(), text.end(), ',', '.');
    const char* begin = text.data();
    if (!text.empty() && text.front() == '+')
        ++begin;
    double value = 0;
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        throw std::runtime_error("O diário de correções guarda um valor de chave ilegível: " +
                                 text + "; nada foi alterado por ele.");
    return value;
}

Variant variantOf(const KeyValue& k) {
    switch (k.kind) {
        case KeyValue::Kind::Null:
            return Variant();
        case KeyValue::Kind::Integer:
            return Variant(static_cast<std::int64_t>(std::stoll(k.value)));
        case KeyValue::Kind::Double:
            return Variant(journaledDouble(k.value));
        case KeyValue::Kind::Currency:
            return Variant(Currency::fromCount(std::stoll(k.value)));
        case KeyValue::Kind::Text:
            return Variant(k.value);
    }
    return Variant();
}

// The name a journaled column has in the statements: ours, never the journal's text. Empty when
// it is none of `candidates`.
template <typename Names>
std::string ourName(const std::string& column, const Names& candidates) {
    for (const auto& c : candidates) {
        if (db::equalsIgnoreCase(column, c))
            return c;
    }
    return {};
}

std::string storedColumn(const std::string& column) {
    return ourName(column, kStoredColumns);
}

std::string itemColumn(const std::string& column) {
    return ourName(column, sql::kItemColumns);
}

[[noreturn]] void refuseStore(const journal::Store& store) {
    throw std::runtime_error("O registro " + std::to_string(store.id) +
                             " do diário de correções não é de uma correção de itens; nada foi "
                             "alterado por ele.");
}

}  // namespace

StoredColumns::StoredColumns(DatabaseObjects& db) : columns_(db.connection, "DiarioColunas") {
    columns_.setSQL(sql::itemColumnsQuery(kStoredColumns));
    columns_.open();
}

int StoredColumns::indexOf(const std::string& column) const {
    return columns_.fieldIndex(column);
}

Variant StoredColumns::held(const std::string& column, Currency amount) const {
    const int index = indexOf(column);
    const std::string text = columns_.heldText(index, amount);
    switch (columns_.numberKind(index)) {
        case db::Query::NumberKind::Whole: {
            std::int64_t whole = 0;
            std::from_chars(text.data(), text.data() + text.size(), whole);
            return Variant(whole);
        }
        case db::Query::NumberKind::Exact:
            // At most four decimals, or zeros after them: an amount, bound as a decimal.
            return Variant(toCurrency(Variant(text)));
        case db::Query::NumberKind::Approximate: {
            double number = 0;
            std::from_chars(text.data(), text.data() + text.size(), number);
            return Variant(number);
        }
        case db::Query::NumberKind::Text:
            break;
    }
    return Variant(text);
}

bool StoredColumns::same(const std::string& column, Currency a, Currency b) const {
    const int index = indexOf(column);
    return columns_.heldText(index, a) == columns_.heldText(index, b);
}

std::int64_t newCount(const journal::Store& store) {
    return store.newText.empty() ? store.newValue : toCurrency(Variant(store.newText)).count();
}

bool identityIsWholeRow(const journal::Store& store) {
    return std::any_of(store.key.begin(), store.key.end(), [&](const KeyValue& k) {
        return db::equalsIgnoreCase(k.column, store.column);
    });
}

std::string storedColumnName(const journal::Store& store) {
    const std::string column = storedColumn(store.column);
    if (store.table != kCorrectedTable || column.empty())
        refuseStore(store);
    return column;
}

// The entries of a key that name `column`: one, or, where a shop's trigger changed the column with
// the store, its value after the store and then its value before.
static std::vector<const KeyValue*> entriesOf(const journal::Store& store,
                                              const std::string& column) {
    std::vector<const KeyValue*> entries;
    for (const KeyValue& k : store.key) {
        if (db::equalsIgnoreCase(k.column, column))
            entries.push_back(&k);
    }
    return entries;
}

// Whether `later`, a later store of the same run in a table without a primary key, wrote into the
// row as `earlier` left it: the row it names as before it is the one `earlier` names as after
// it, but for the columns the two stores changed (a changed column is named by its old value).
static bool follows(const journal::Store& earlier, const journal::Store& later) {
    if (later.run != earlier.run || later.id <= earlier.id || later.table != earlier.table ||
        !identityIsWholeRow(later))
        return false;
    for (const KeyValue& k : earlier.key) {
        if (db::equalsIgnoreCase(k.column, earlier.column) ||
            db::equalsIgnoreCase(k.column, later.column) || &k != entriesOf(earlier, k.column)[0])
            continue;
        const std::vector<const KeyValue*> before = entriesOf(later, k.column);
        if (before.empty() || before.back()->kind != k.kind || before.back()->value != k.value)
            return false;
    }
    return true;
}

// The later stores of the run into the same row, in the order they were made: each wrote into
// the row as the one before it left it.
static std::vector<const journal::Store*> laterStoresOfRow(
    const journal::Store& store, const std::vector<journal::Store>& runStores) {
    std::vector<const journal::Store*> later;
    if (!identityIsWholeRow(store))
        return later;
    std::vector<const journal::Store*> candidates;
    for (const journal::Store& s : runStores) candidates.push_back(&s);
    std::sort(candidates.begin(), candidates.end(),
              [](const journal::Store* a, const journal::Store* b) { return a->id < b->id; });
    const journal::Store* last = &store;
    for (const journal::Store* s : candidates) {
        if (follows(*last, *s)) {
            later.push_back(s);
            last = s;
        }
    }
    return later;
}

std::string identityCondition(const journal::Store& store, std::vector<Variant>& values,
                              const StoredColumns& columns,
                              const std::vector<journal::Store>& runStores) {
    (void)storedColumnName(store);
    std::string sql;
    values.clear();
    const std::vector<const journal::Store*> later = laterStoresOfRow(store, runStores);
    std::vector<std::string> named;
    for (const KeyValue& k : store.key) {
        const std::string column = itemColumn(k.column);
        if (column.empty())
            refuseStore(store);
        if (db::equalsIgnoreCase(column, store.column) ||
            std::find(named.begin(), named.end(), column) != named.end())
            continue;
        named.push_back(column);
        // What the column may hold: as the store left it or found it, and as each later store of
        // the run into the row found it or left it (the row as the run left it, or as an undo of
        // those later stores put it back).
        std::vector<Variant> held;
        bool null = false;
        const auto add = [&](const Variant& v) {
            if (v.isNull())
                null = true;
            else if (std::find(held.begin(), held.end(), v) == held.end())
                held.push_back(v);
        };
        for (const KeyValue* e : entriesOf(store, column)) add(variantOf(*e));
        for (const journal::Store* l : later) {
            if (db::equalsIgnoreCase(l->column, column)) {
                add(columns.held(column, Currency::fromCount(newCount(*l))));
                continue;
            }
            for (const KeyValue* e : entriesOf(*l, column)) add(variantOf(*e));
        }
        std::string alternatives;
        if (null)
            alternatives = "`" + column + "` IS NULL";
        for (const Variant& v : held) {
            alternatives += (alternatives.empty() ? "" : " OR ") + std::string("`") + column +
                            "` = :k" + std::to_string(values.size());
            values.push_back(v);
        }
        const bool several = held.size() + (null ? 1 : 0) > 1;
        sql += (sql.empty() ? "" : " AND ") + (several ? "(" + alternatives + ")" : alternatives);
    }
    if (sql.empty())
        refuseStore(store);
    return sql;
}

StoreState rowState(DatabaseObjects& db, const journal::Store& store, const StoredColumns& columns,
                    const std::vector<journal::Store>& runStores) {
    std::vector<Variant> values;
    const std::string condition = identityCondition(store, values, columns, runStores);
    const std::string column = storedColumnName(store);
    db::Query query(db.connection, "DiarioLinha");
    // A locking read waits for a store still in flight (a transaction whose client is gone, an
    // UPDATE still queued behind another writer's lock) before it says what the row holds.
    query.setSQL(sql::itemValueQuery(column, condition));
    for (std::size_t n = 0; n < values.size(); ++n)
        query.setParam("k" + std::to_string(n), values[n]);
    query.open();
    bool holdsOld = false;
    for (query.first(); !query.eof(); query.next()) {
        if (query.value(0).isNull())
            continue;
        const Currency now = query.asCurrency(0);
        if (columns.same(column, now, Currency::fromCount(newCount(store))))
            return StoreState::Written;
        if (columns.same(column, now, Currency::fromCount(store.oldValue)))
            holdsOld = true;
    }
    return holdsOld ? StoreState::NotWritten : StoreState::ChangedByOthers;
}

}  // namespace conferez
