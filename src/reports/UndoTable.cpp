#include "reports/UndoTable.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "passes/CorrectionJournal.h"
#include "reports/Texts.h"

namespace conferez::reports {

namespace {

// A count of 12345678 is printed as "1.234,5678".
std::string amount(std::int64_t tenThousandths) {
    return amountText(Currency::fromCount(tenThousandths));
}

// A journal's date (AAAA-MM-DD) as a person reads it.
std::string dayText(const std::string& iso) {
    const std::optional<CalendarDate> date = CalendarDate::fromIsoText(iso);
    return date ? displayDate(*date) : iso;
}

}  // namespace

std::vector<RunRow> runRows(const std::vector<journal::Run>& runs,
                            const std::function<std::string(const journal::Run&)>& stateOf) {
    std::vector<RunRow> rows;
    for (const journal::Run& r : runs) {
        const journal::RunHeader& h = r.header;
        RunRow row;
        row.id = r.id;
        row.number = std::to_string(r.id);
        row.serial = h.serial;
        row.date = dayText(h.date);
        row.when = localTimeText(r.whenUtc);
        row.what = h.kind == journal::RunKind::Undo
                       ? "desfaz a execução " + std::to_string(h.undoes.value_or(0))
                       : std::string("correção");
        row.user = h.osUser;
        row.iat = h.iat;
        row.state = stateOf(r);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<RunRow> runRows(const DayRuns& runs) {
    return runRows(runs.runs, [&](const journal::Run& r) {
        return runs.undoable == r.id ? std::string("a desfazer") : std::string();
    });
}

std::string storeRowText(const journal::Store& s) {
    std::string text;
    for (const journal::KeyValue& k : s.key) {
        // The changed column cannot identify the row, as its value is what the correction altered.
        // If it is the only key column, the text is empty.
        if (k.column == s.column)
            continue;
        if (!text.empty())
            text += "; ";
        // A null key is spelled out, so it cannot be mistaken for an empty value.
        text += k.column + "=" +
                (k.kind == journal::KeyValue::Kind::Null ? std::string("nulo") : k.value);
    }
    return text;
}

std::string storeItem(const journal::Store& s) {
    return journal::keyValueOf(s, "idItem").value_or("");
}

std::vector<UndoRow> undoRows(const UndoResult& undo, const ItemCoupons& coupons) {
    std::vector<UndoRow> rows;
    for (const UndoneStore& u : undo.stores) {
        UndoRow row;
        if (undo.original) {
            row.serial = undo.original->header.serial;
            row.date = dayText(undo.original->header.date);
        }
        const std::string item = storeItem(u.store);
        const auto coupon = coupons.find(item);
        row.row = item.empty()
                      ? storeRowText(u.store)
                      : itemText(item, coupon == coupons.end() ? std::nullopt
                                                               : std::optional(coupon->second));
        row.rowHint = storeRowText(u.store);
        const ColumnWords column = itemColumnWords(u.store.column);
        row.column = column.title;
        row.columnHint = column.hint;
        row.backTo = amount(u.store.oldValue);
        switch (u.outcome) {
            case UndoOutcome::Restored:
                row.now = row.backTo;
                row.outcome = "restaurado";
                break;
            case UndoOutcome::WouldRestore:
                row.now = amount(u.store.newValue);
                row.outcome = "será restaurado";
                break;
            case UndoOutcome::Conflict:
                row.now = "alterado desde a correção";
                row.outcome = "conflito: a linha mudou desde a correção; deixada como está";
                row.conflict = true;
                break;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<std::string> undoMessages(std::int64_t run, const UndoResult& undo) {
    std::vector<std::string> messages;
    const std::string subject = "A execução " + std::to_string(run);
    if (undo.nothingWritten)
        messages.push_back(subject + " não gravou nenhum valor; nada a desfazer.");
    if (undo.alreadyUndone)
        messages.push_back(subject + " já foi desfeita; nada foi alterado.");
    for (const UndoneStore& u : undo.stores) {
        if (u.outcome == UndoOutcome::Conflict)
            messages.push_back(
                "Conflito, deixado como está: " + u.store.column + " de " + storeRowText(u.store) +
                " mudou desde a correção (a correção gravou " + amount(u.store.newValue) + ").");
    }
    // Settled stores are a separate list from the undone ones; only those changed by others give a
    // message.
    for (const journal::Store& s : undo.settled) {
        if (s.state == journal::StoreState::ChangedByOthers)
            messages.push_back(changedByOthersText(s));
    }
    return messages;
}

}  // namespace conferez::reports
