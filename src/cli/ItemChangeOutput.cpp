/*
 * Turns corrected, unwritten and undone item values into table rows, CSV lines, sheet cells and
 * JSON. The row writers take the caller's leading fields, append the change's own and, for CSV,
 * the caller's trailing ones, so headings and rows match only if the caller uses the same lead for
 * both. Text meant for a person goes through amountText and Portuguese words, while CSV and JSON
 * use plain amounts and the outcome names.
 */
#include "cli/ItemChangeOutput.h"

#include <utility>

#include "reports/UndoTable.h"

namespace conferez::cli {

namespace {

// The line's own fields before the change's, the change's, then the line's own after them.
std::vector<std::string> around(std::vector<std::string> lead,
                                const std::vector<std::string>& fields,
                                const std::vector<std::string>& tail = {}) {
    // lead is taken by value and grown in place, so a caller that moves its vector in pays for no
    // copy of the leading fields.
    lead.insert(lead.end(), fields.begin(), fields.end());
    lead.insert(lead.end(), tail.begin(), tail.end());
    return lead;
}

// A journal store holds its values as integer counts, while ItemCorrection already holds Currency;
// only the undone writers need this step. A count of 254300 stands for 25.43.
std::string amount(std::int64_t tenThousandths) {
    return Currency::fromCount(tenThousandths).text();
}

// There is no default, so a compiler that warns about incomplete switches can point here when an
// outcome is added; until it has a case, its text would be empty.
std::string outcomeText(UndoOutcome outcome) {
    switch (outcome) {
        case UndoOutcome::Restored:
            return "restaurado";
        case UndoOutcome::WouldRestore:
            return "seria restaurado";
        case UndoOutcome::Conflict:
            return "conflito: a linha mudou desde a correção; deixada como está";
    }
    return {};
}

}  // namespace

void addChangeColumns(TextTable& table) {
    table.addColumn("idItem", TextTable::Align::Right);
    table.addColumn("idMovimentacao", TextTable::Align::Right);
    table.addColumn("Coluna", TextTable::Align::Left);
    table.addColumn("Anterior", TextTable::Align::Decimal);
    table.addColumn("Novo", TextTable::Align::Decimal);
}

std::vector<std::string> changeTextRow(std::vector<std::string> lead, const ItemCorrection& c) {
    return around(std::move(lead), {c.idItem, c.idMovimentacao, c.column, amountText(c.oldValue),
                                    amountText(c.newValue)});
}

// Writes no header: the caller's header must name its lead, these five fields and its tail in this
// order.
std::string changeCsvLine(std::vector<std::string> lead, const ItemCorrection& c,
                          const std::vector<std::string>& tail, char separator) {
    return csvLine(
        around(std::move(lead),
               {c.idItem, c.idMovimentacao, c.column, c.oldValue.text(), c.newValue.text()}, tail),
        separator);
}

// The last heading belongs to the outcome argument of changeSheetRow; a column added to one must
// be added to the other at the same place.
std::vector<std::string> changeSheetHeadings(std::vector<std::string> lead) {
    return around(std::move(lead),
                  {"idItem", "idMovimentacao", "Coluna", "Anterior", "Novo", "Situação"});
}

std::vector<Cell> changeSheetRow(std::vector<Cell> lead, const ItemCorrection& c,
                                 const std::string& outcome) {
    // The cells are put in a vector because the elements of an initializer list are const and
    // could not be moved from. The temporary lives until the loop ends.
    for (Cell& cell : std::vector<Cell>{wholeCell(c.idItem), wholeCell(c.idMovimentacao),
                                        textCell(c.column), amountCell(c.oldValue.text()),
                                        amountCell(c.newValue.text()), textCell(outcome)})
        lead.push_back(std::move(cell));
    return lead;
}

std::string unwrittenText(const std::vector<UnwrittenStore>& unwritten, const std::string& indent) {
    // Empty text for an empty list lets a caller append the result without testing first. Further
    // down, the indent goes before the rows, not before the heading.
    if (unwritten.empty())
        return {};
    std::string out = "Linhas não gravadas:\n";
    for (const UnwrittenStore& u : unwritten) {
        out += indent + u.change.column + " do item " + u.change.idItem + ": " +
               amountText(u.change.oldValue) + " -> " + amountText(u.change.newValue) + " (" +
               storeOutcomeWords(u.outcome) + ")\n";
    }
    return out;
}

Json unwrittenJson(const std::vector<UnwrittenStore>& unwritten) {
    Json out = Json::array();
    for (const UnwrittenStore& u : unwritten) {
        Json row = writtenRowJson(u.change);
        row["outcome"] = storeOutcomeName(u.outcome);
        out.push_back(std::move(row));
    }
    return out;
}

void addUndoneColumns(TextTable& table) {
    table.addColumn("Gravação", TextTable::Align::Right);
    table.addColumn("Linha", TextTable::Align::Left);
    table.addColumn("Coluna", TextTable::Align::Left);
    table.addColumn("Corrigido", TextTable::Align::Decimal);
    table.addColumn("Anterior", TextTable::Align::Decimal);
    table.addColumn("Resultado", TextTable::Align::Left);
}

std::vector<std::string> undoneTextRow(std::vector<std::string> lead, const UndoneStore& u) {
    return around(std::move(lead), {std::to_string(u.store.id), reports::storeRowText(u.store),
                                    u.store.column, amountText(amount(u.store.newValue)),
                                    amountText(amount(u.store.oldValue)), outcomeText(u.outcome)});
}

std::string undoneCsvLine(std::vector<std::string> lead, const UndoneStore& u,
                          const std::vector<std::string>& tail, char separator) {
    return csvLine(
        around(std::move(lead),
               {std::to_string(u.store.id), reports::storeRowText(u.store), u.store.column,
                amount(u.store.oldValue), amount(u.store.newValue), undoOutcomeName(u.outcome)},
               tail),
        separator);
}

// Starts from the same writtenRowJson as unwrittenJson, so both kinds of row differ from it by the
// added "outcome" alone.
Json undoneJson(const UndoneStore& u) {
    Json row = writtenRowJson(u.store);
    row["outcome"] = undoOutcomeName(u.outcome);
    return row;
}

}  // namespace conferez::cli
