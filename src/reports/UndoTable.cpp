/*
 * Turns journal runs and undo results into Portuguese texts for lists and messages, without
 * touching the database or the journal. runRows and undoRows keep the order they are given and
 * make one row for each entry; undoMessages picks out only what needs telling. Rows and messages
 * name a database row through storeRowText, so the same row reads alike in both.
 */
#include "reports/UndoTable.h"

#include "passes/CorrectionJournal.h"
#include "reports/Texts.h"

namespace conferez::reports {

namespace {

// A count of 12345678 is printed as "1.234,5678".
std::string amount(std::int64_t tenThousandths) {
    return amountText(Currency::fromCount(tenThousandths));
}

// "2017-01-13T10:11:12Z" as a person reads it.
std::string whenText(const std::string& utc) {
    // The text is cut by position and the time ends at character 19; anything shorter is shown as
    // it stands, since substr would throw on a start beyond the end.
    if (utc.size() < 19)
        return utc;
    return utc.substr(8, 2) + "/" + utc.substr(5, 2) + "/" + utc.substr(0, 4) + " " +
           utc.substr(11, 8);
}

}  // namespace

std::vector<RunRow> runRows(const DayRuns& runs) {
    std::vector<RunRow> rows;
    for (const journal::Run& r : runs.runs) {
        const journal::RunHeader& h = r.header;
        RunRow row;
        row.id = r.id;
        row.number = std::to_string(r.id);
        row.when = whenText(r.whenUtc);
        row.what = h.kind == journal::RunKind::Undo
                       ? "desfaz a execução " + std::to_string(h.undoes.value_or(0))
                       : std::string("correção");
        row.user = h.osUser;
        row.iat = h.iat;
        // When no run can be undone the optional is empty and equals no id, so every state stays
        // blank.
        if (runs.undoable == r.id)
            row.state = "a desfazer";
        rows.push_back(std::move(row));
    }
    return rows;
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

std::vector<UndoRow> undoRows(const UndoResult& undo) {
    std::vector<UndoRow> rows;
    for (const UndoneStore& u : undo.stores) {
        UndoRow row;
        row.row = storeRowText(u.store);
        row.column = u.store.column;
        row.backTo = amount(u.store.oldValue);
        // After a real undo the row holds the old value, so both columns show the same amount; in
        // a dry run it still holds the correction's value. A conflict gets a phrase in place of an
        // amount, as the row no longer holds what the correction wrote.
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
