#include "reports/DetailsTable.h"

#include <algorithm>
#include <charconv>

#include "reports/Texts.h"

namespace conferez::reports {

namespace {

struct Reason {
    ItemReason bit;
    const char* words;
};
// reasonText() walks this array from top to bottom, so the order here is the order of the words in
// a cell that has several reasons.
constexpr Reason kReasons[] = {
    {kModesDiffer, "arredondamento e truncamento diferem"},
    {kNullAmount, "valor nulo (soma 0)"},
    {kCancelledItemInSale, "item cancelado numa venda"},
    {kCouponNotASale, "cupom que não é venda"},
};

// The columns, in the order the cells are made.
// The reason stands next to the kind, where the eye lands first.
enum Column {
    // These values index both a row's cells and the column list in detailsTable(); a column added
    // or moved here must be added or moved there too. kFirstTotal must stay last: it is the number
    // of fixed columns and the position of the first total.
    kKind,
    kReason,
    kCcf,
    kCoo,
    kIdMovimentacao,
    kIdItem,
    kStMov,
    kTpNota,
    kCancelado,
    kItemCount,
    kQtde,
    kValUn,
    kValAcrecimo,
    kValDesconto,
    kFirstTotal,
};

// A number as the database or the arithmetic writes it, "." or "," before the decimals; the
// thousands dots of a person's amount are skipped when there is a comma.
SortKey numberKey(const std::string& text) {
    if (text.empty())
        return {};
    std::string plain;
    // The comma decides what a dot means: "1.234,50" loses its dot and becomes 1234.50, while
    // "0.5350" has no comma and keeps its dot as the decimal point.
    const bool comma = text.find(',') != std::string::npos;
    for (char c : text) {
        if (c == ',')
            plain += '.';
        else if (!(comma && c == '.'))
            plain += c;
    }
    // Whatever the process's locale says of the decimal point (the windows take the user's).
    double value = 0;
    const char* end = plain.data() + plain.size();
    const auto [stop, error] = std::from_chars(plain.data(), end, value);
    // The whole text must be a number. One that stops early, such as "12a", sorts as text instead
    // of by its leading 12.
    if (error != std::errc() || stop != end)
        return {SortKey::Kind::Text, 0, text};
    return {SortKey::Kind::Number, value, {}};
}

// An empty text gets the empty key, not a text key, so blank cells sort together ahead of the
// numbers too.
DetailsCell textCell(const std::string& text) {
    return {text, text.empty() ? SortKey{} : SortKey{SortKey::Kind::Text, 0, text}};
}

DetailsCell numberCell(const std::string& text) {
    return {text, numberKey(text)};
}

// The key comes from the amount's own text, not from the formatted one on display.
DetailsCell amountCell(const Currency& amount) {
    return {amountText(amount), numberKey(amount.text())};
}

// A value the database sent ("0.5350"; empty for a null) with the decimal comma; amounts with at
// least two decimals.
DetailsCell databaseCell(const std::string& value, bool amount) {
    if (value.empty())
        return {};
    std::string text = value;
    std::replace(text.begin(), text.end(), '.', ',');
    // The key is read from the value as it was sent, so sorting doesn't depend on how amountText()
    // formats the display.
    return {amount ? amountText(text) : text, numberKey(value)};
}

// A mode whose two-decimal operation failed has no totals to show: its cells stay empty.
void addTotals(std::vector<DetailsCell>& cells, const BothModes* totals) {
    // Blank cells are pushed even when there is nothing to show, so that the row keeps one cell
    // per column and a later mode's totals stay under their own titles.
    for (IatMode mode : kIatModes) {
        const bool shown = totals && !totals->failed(mode);
        for (int k = 0; k < kPairCount; ++k)
            cells.push_back(shown ? amountCell(totals->mode(mode)[k]) : DetailsCell{});
    }
}

// Counts the characters after the comma: "1.234,50" gives 2, and a text without a comma gives 0.
// It expects display text, where a dot is not the decimal mark.
int decimalsOf(const std::string& text) {
    const std::size_t comma = text.find(',');
    return comma == std::string::npos ? 0 : int(text.size() - comma - 1);
}

}  // namespace

// Several bits may be set at once. With none of the known bits set the result is empty, which
// textCell() turns into a blank cell.
std::string reasonText(unsigned reasons) {
    std::string out;
    for (const Reason& r : kReasons) {
        if (reasons & r.bit)
            out += (out.empty() ? "" : "; ") + std::string(r.words);
    }
    return out;
}

const char* rowKindText(DetailsRowKind kind) {
    switch (kind) {
        case DetailsRowKind::Coupon:
            return "Cupom";
        case DetailsRowKind::Item:
            return "Item";
        case DetailsRowKind::LeftOut:
            return "Fora dos totais";
    }
    // Reached only by a value that is none of the enumerators.
    return "";
}

namespace {

// The grid's columns: what each row is and why, where it comes from, its item's values, then the
// five totals under each IAT mode. Each title's hint is the database's column, or what it counts.
DetailsColumn itemColumn(const char* name, CellAlign align) {
    ColumnWords words = itemColumnWords(name);
    return {std::move(words.title), align, std::move(words.hint)};
}

std::vector<DetailsColumn> detailsColumns() {
    using enum CellAlign;
    std::vector<DetailsColumn> columns = {
        {"Tipo", Left, "Cupom, item ou movimento fora dos totais"},
        {"Motivo", Left, "Por que o item pode explicar uma diferença"},
        {"CCF", Right, "movimentacao.CCF"},
        {"COO", Right, "movimentacao.numNF"},
        {"Movimento", Right, "movimentacao.idMovimentacao"},
        itemColumn("idItem", Right),
        {"Situação", Left, "movimentacao.stMov"},
        {"Documento", Left, "movimentacao.tpNota"},
        itemColumn("cancelado", Left),
        {"Itens", Right, "Itens do cupom"},
        itemColumn("qtde", Decimal),
        itemColumn("valUn", Decimal),
        itemColumn("valAcrecimo", Decimal),
        itemColumn("valDesconto", Decimal),
    };
    for (IatMode mode : kIatModes) {
        for (const PairInfo& pair : kPairs)
            columns.push_back({std::string(pair.caption) + " " + iatAbbreviation(mode), Decimal,
                               std::string(pair.caption) + " dos itens, " + iatName(mode)});
    }
    return columns;
}

// The cells every row has: its kind, and the movement it belongs to (its CCF, COO, id and
// status); the others empty.
template <class Line>
std::vector<DetailsCell> rowCells(DetailsRowKind kind, const Line& line) {
    std::vector<DetailsCell> cells(kFirstTotal);
    cells[kKind] = textCell(rowKindText(kind));
    cells[kCcf] = line.ccfNull ? DetailsCell{} : numberCell(std::to_string(line.ccf));
    cells[kCoo] = numberCell(std::to_string(line.coo));
    cells[kIdMovimentacao] = numberCell(line.idMovimentacao);
    cells[kStMov] = textCell(line.stMov);
    return cells;
}

DetailsRow couponRow(const CouponLine& c) {
    std::vector<DetailsCell> cells = rowCells(DetailsRowKind::Coupon, c);
    cells[kItemCount] = numberCell(std::to_string(c.itemCount));
    addTotals(cells, &c.totals);
    return {DetailsRowKind::Coupon, false, std::move(cells)};
}

// An item that can explain a difference: highlighted, with its reason.
DetailsRow itemRow(const ItemLine& i) {
    std::vector<DetailsCell> cells = rowCells(DetailsRowKind::Item, i);
    cells[kIdItem] = numberCell(i.idItem);
    cells[kCancelado] = textCell(i.cancelado);
    cells[kQtde] = databaseCell(i.qtde, false);
    cells[kValUn] = databaseCell(i.valUn, true);
    cells[kValAcrecimo] = databaseCell(i.valAcrecimo, true);
    cells[kValDesconto] = databaseCell(i.valDesconto, true);
    cells[kReason] = textCell(reasonText(i.reasons));
    addTotals(cells, &i.amounts);
    return {DetailsRowKind::Item, true, std::move(cells)};
}

DetailsRow leftOutRow(const LeftOutMovement& m) {
    std::vector<DetailsCell> cells = rowCells(DetailsRowKind::LeftOut, m);
    cells[kTpNota] = textCell(m.tpNota);
    addTotals(cells, nullptr);
    return {DetailsRowKind::LeftOut, false, std::move(cells)};
}

// Each decimal column shows as many decimals as its longest amount, so that they line up.
void fitDecimals(DetailsTable& table) {
    for (std::size_t k = 0; k < table.columns.size(); ++k) {
        if (table.columns[k].align != CellAlign::Decimal)
            continue;
        for (const DetailsRow& row : table.rows)
            table.columns[k].decimals =
                std::max(table.columns[k].decimals, decimalsOf(row.cells[k].text));
    }
}

std::string summaryOf(const Explanation& e) {
    const VerificationResult& v = e.verification;
    const std::string situation = !v.complete  ? "verificação incompleta"
                                  : v.agrees() ? "os totais conferem"
                                               : "os totais diferem";
    return "Cupons: " + std::to_string(e.coupons.size()) +
           "; itens que podem explicar uma diferença: " + std::to_string(e.items.size()) +
           "; movimentos que nenhum total conta: " + std::to_string(e.leftOut.size()) + "; " +
           situation + ".";
}

}  // namespace

DetailsTable detailsTable(const Explanation& e) {
    const VerificationResult& v = e.verification;
    DetailsTable table;
    table.title = "Detalhes: impressora " + v.serial + ", " + displayDate(*v.date) + ", IAT " +
                  iatName(v.iatMode);
    table.columns = detailsColumns();
    if (!v.reductionFound) {
        table.summary = "Nenhuma redução Z do número de série " + v.serial + " em " +
                        displayDate(*v.date) + ".";
        return table;
    }
    for (const CouponLine& c : e.coupons) table.rows.push_back(couponRow(c));
    for (const ItemLine& i : e.items) table.rows.push_back(itemRow(i));
    for (const LeftOutMovement& m : e.leftOut) table.rows.push_back(leftOutRow(m));
    fitDecimals(table);
    table.summary = summaryOf(e);
    return table;
}

int compareKeys(const SortKey& a, const SortKey& b) {
    // Different kinds are ordered by the enumerators' declaration order in SortKey::Kind, so
    // reordering them changes the sorting.
    if (a.kind != b.kind)
        return a.kind < b.kind ? -1 : 1;
    switch (a.kind) {
        case SortKey::Kind::Empty:
            return 0;
        case SortKey::Kind::Number:
            return a.number < b.number ? -1 : b.number < a.number ? 1 : 0;
        case SortKey::Kind::Text:
            return a.text.compare(b.text) < 0 ? -1 : a.text == b.text ? 0 : 1;
    }
    return 0;
}

std::string alignedText(const DetailsTable& table, std::size_t row, std::size_t column) {
    const DetailsColumn& c = table.columns[column];
    std::string text = table.rows[row].cells[column].text;
    if (c.align != CellAlign::Decimal || text.empty())
        return text;
    // A text without a comma needs one more space, in the comma's place. In a column of 4
    // decimals, "1,50" gets 4 - 2 = 2 spaces and "2" gets 4 - 0 + 1 = 5. A column without decimals
    // adds none.
    const int decimals = decimalsOf(text);
    int missing =
        c.decimals - decimals + (text.find(',') == std::string::npos && c.decimals ? 1 : 0);
    for (; missing > 0; --missing) text += "\u2007";
    return text;
}

namespace {

// For example, 5"x becomes "5""x", while a decimal comma alone needs no quotes because the
// separator is ';'.
std::string field(const std::string& text) {
    if (text.find_first_of(";\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

}  // namespace

std::string clipboardText(const DetailsTable& table) {
    std::string out;
    for (std::size_t k = 0; k < table.columns.size(); ++k)
        out += (k ? ";" : "") + field(table.columns[k].title);
    out += "\r\n";
    for (const DetailsRow& row : table.rows) {
        // Blank cells still get their separator, which keeps later fields under their titles.
        for (std::size_t k = 0; k < row.cells.size(); ++k)
            out += (k ? ";" : "") + field(row.cells[k].text);
        out += "\r\n";
    }
    return out;
}

}  // namespace conferez::reports
