#include "passes/RowIdentity.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "database/Query.h"
#include "passes/CorrectionPass.h"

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
    return ourName(column, correctionItemColumns());
}

[[noreturn]] void refuseStore(const journal::Store& store) {
    throw std::runtime_error("O registro " + std::to_string(store.id) +
                             " do diário de correções não é de uma correção de itens; nada foi "
                             "alterado por ele.");
}

}  // namespace

StoredColumns::StoredColumns(DatabaseObjects& db) : columns_(db.connection, "Diario") {
    std::string sql;
    for (const char* column : kStoredColumns)
        sql += (sql.empty() ? "" : ", ") + std::string(column);
    columns_.setSQL("SELECT " + sql + " FROM itens WHERE 1 = 0");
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

// A later store of the same run into the same row of a table without a primary key, which
// wrote `column`: both identities name every column, and they agree on all but the two changed.
static const journal::Store* laterStoreOfRow(const journal::Store& store, const std::string& column,
                                             const std::vector<journal::Store>& runStores) {
    if (!identityIsWholeRow(store))
        return nullptr;
    for (const journal::Store& later : runStores) {
        if (later.run != store.run || later.id <= store.id || later.table != store.table ||
            !db::equalsIgnoreCase(later.column, column) || !identityIsWholeRow(later) ||
            later.key.size() != store.key.size())
            continue;
        const bool sameRow =
            std::all_of(store.key.begin(), store.key.end(), [&](const KeyValue& k) {
                if (db::equalsIgnoreCase(k.column, store.column) ||
                    db::equalsIgnoreCase(k.column, later.column))
                    return true;
                return std::any_of(later.key.begin(), later.key.end(), [&](const KeyValue& l) {
                    return db::equalsIgnoreCase(l.column, k.column) && l.kind == k.kind &&
                           l.value == k.value;
                });
            });
        if (sameRow)
            return &later;
    }
    return nullptr;
}

std::string identityCondition(const journal::Store& store, std::vector<Variant>& values,
                              const StoredColumns& columns,
                              const std::vector<journal::Store>& runStores) {
    (void)storedColumnName(store);
    std::string sql;
    values.clear();
    for (const KeyValue& k : store.key) {
        const std::string column = itemColumn(k.column);
        if (column.empty())
            refuseStore(store);
        if (db::equalsIgnoreCase(column, store.column))
            continue;
        if (!sql.empty())
            sql += " AND ";
        const journal::Store* later = laterStoreOfRow(store, column, runStores);
        if (later)
            sql += "(";
        if (k.kind == KeyValue::Kind::Null) {
            sql += "`" + column + "` IS NULL";
        } else {
            sql += "`" + column + "` = :k" + std::to_string(values.size());
            values.push_back(variantOf(k));
        }
        if (later) {
            // As the later store left it (the row as the run left it), or as before it (once
            // an undo put it back).
            sql += " OR `" + column + "` = :k" + std::to_string(values.size()) + ")";
            values.push_back(columns.held(column, Currency::fromCount(newCount(*later))));
        }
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
    db::Query query(db.connection, "Diario");
    // A locking read waits for a store still in flight (a transaction whose client is gone, an
    // UPDATE still queued behind another writer's lock) before it says what the row holds.
    query.setSQL("SELECT `" + column + "` FROM itens WHERE " + condition + " LOCK IN SHARE MODE");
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
