// The breakdown's table as both windows show it: row kinds, sorting keys, the decimal comma
// alignment and the spreadsheet text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reports/DetailsTable.h"

namespace conferez::reports {
namespace {

Explanation sample() {
    Explanation e;
    e.verification.serial = "BE1;\"x\"";
    e.verification.date = {2017, 3, 1};
    e.verification.reductionFound = true;
    e.verification.complete = true;
    CouponLine coupon;
    coupon.idMovimentacao = "13";
    coupon.ccf = 9;
    coupon.coo = 10;
    coupon.stMov = "E";
    coupon.itemCount = 2;
    coupon.totals.rounding[kGrossSale] = Currency::fromCount(123456789);  // 12.345,6789
    coupon.totals.truncation[kGrossSale] = Currency::fromCount(5000);     // 0,50
    e.coupons.push_back(coupon);
    coupon.ccf = 10;
    coupon.totals.truncationFailed = true;
    e.coupons.push_back(coupon);
    ItemLine item;
    item.idItem = "7";
    item.ccf = 10;
    item.ccfNull = false;
    item.coo = 11;
    item.qtde = "0.535";
    item.valUn = "";  // null
    item.valAcrecimo = "1.2";
    item.reasons = kNullAmount | kModesDiffer;
    e.items.push_back(item);
    LeftOutMovement left;
    left.ccf = 0;
    left.coo = 12;
    left.tpNota = "D2";
    e.leftOut.push_back(left);
    return e;
}

// Finds a column by its title, so that most checks do not depend on the column order. An unknown
// title is recorded as a failure but does not stop the test: the caller goes on with column 0.
std::size_t column(const DetailsTable& t, const std::string& title) {
    for (std::size_t k = 0; k < t.columns.size(); ++k) {
        if (t.columns[k].title == title)
            return k;
    }
    ADD_FAILURE() << "no column " << title;
    return 0;
}

TEST(DetailsTable, RowsKeepTheirKindAndTheItemsAreHighlighted) {
    const DetailsTable t = detailsTable(sample());
    // This has to stop the test on a mismatch: the loop below indexes the expected array with the
    // row number, and a fifth row would read past its end.
    ASSERT_EQ(t.rows.size(), 4u);
    const std::size_t gross = column(t, "VB arr."), grossTruncated = column(t, "VB trunc.");
    struct Expected {
        DetailsRowKind kind;
        bool highlight;
        const char *first, *gross, *grossTruncated;
    };
    // The item has no totals set and shows 0,00, whereas the left-out movement shows empty cells.
    // An amount of zero and no amount at all must stay distinguishable.
    const Expected expected[] = {
        {DetailsRowKind::Coupon, false, "Cupom", "12.345,6789", "0,50"},
        {DetailsRowKind::Coupon, false, "Cupom", "12.345,6789", ""},  // that mode failed
        {DetailsRowKind::Item, true, "Item", "0,00", "0,00"},
        {DetailsRowKind::LeftOut, false, "Fora dos totais", "", ""},
    };
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(t.rows[r].kind, expected[r].kind);
        EXPECT_EQ(t.rows[r].highlight, expected[r].highlight);
        // A row needs one cell per column, even an empty one, because cells are looked up by the
        // index of their column.
        EXPECT_EQ(t.rows[r].cells.size(), t.columns.size());
        EXPECT_EQ(t.rows[r].cells[0].text, expected[r].first);
        EXPECT_EQ(t.rows[r].cells[gross].text, expected[r].gross);
        EXPECT_EQ(t.rows[r].cells[grossTruncated].text, expected[r].grossTruncated);
    }
    const DetailsRow& item = t.rows[2];
    // The reasons are bit flags, so the order in which the sample combines them is lost; the text
    // lists them in an order of its own, joined by a semicolon.
    EXPECT_EQ(item.cells[column(t, "Motivo")].text,
              "arredondamento e truncamento diferem; valor nulo (soma 0)");
    EXPECT_EQ(item.cells[column(t, "Quantidade")].text, "0,535");
    EXPECT_EQ(item.cells[column(t, "Valor unitário")].text, "");  // a null stays empty
    // The text "1.2" is filled up to two decimals, while the quantity above keeps its three.
    EXPECT_EQ(item.cells[column(t, "Acréscimo")].text, "1,20");
    EXPECT_EQ(t.title, "Detalhes: impressora BE1;\"x\", 01/03/2017, IAT arredondamento");
    EXPECT_EQ(t.summary,
              "Cupons: 2; itens que podem explicar uma diferença: 1; movimentos que nenhum total "
              "conta: 1; os totais conferem.");
}

// An operator reads the titles; the hint of each keeps the database's column it shows. The
// reason comes right after the kind, before any number.
TEST(DetailsTable, TitlesInAnOperatorsWordsWithTheDatabaseColumnInTheirHint) {
    const DetailsTable t = detailsTable(sample());
    struct Expected {
        const char *title, *hint;
    };
    const Expected expected[] = {
        {"Tipo", "Cupom, item ou movimento fora dos totais"},
        {"Motivo", "Por que o item pode explicar uma diferença"},
        {"CCF", "movimentacao.CCF"},
        {"COO", "movimentacao.numNF"},
        {"Movimento", "movimentacao.idMovimentacao"},
        {"Nº do item", "itens.idItem"},
        {"Situação", "movimentacao.stMov"},
        {"Documento", "movimentacao.tpNota"},
        {"Cancelado", "itens.cancelado"},
        {"Itens", "Itens do cupom"},
        {"Quantidade", "itens.qtde"},
        {"Valor unitário", "itens.valUn"},
        {"Acréscimo", "itens.valAcrecimo"},
        {"Desconto", "itens.valDesconto"},
        {"VB arr.", "VB dos itens, arredondamento"},
    };
    // Guards the loop below against a table with fewer columns than the array. The fifteen leading
    // columns are checked in order, then the last one.
    ASSERT_GE(t.columns.size(), std::size(expected));
    for (std::size_t k = 0; k < std::size(expected); ++k) {
        EXPECT_EQ(t.columns[k].title, expected[k].title) << k;
        EXPECT_EQ(t.columns[k].hint, expected[k].hint) << k;
    }
    EXPECT_EQ(t.columns.back().title, "Líquido trunc.");
    EXPECT_EQ(t.columns.back().hint, "Líquido dos itens, truncamento");
    // Cell 1 is the reason, by the column order just checked.
    EXPECT_EQ(t.rows[2].cells[1].text, "arredondamento e truncamento diferem; valor nulo (soma 0)");
    // The command line's explain prints the reasons in the same words.
    EXPECT_EQ(reasonText(kCancelledItemInSale | kCouponNotASale),
              "item cancelado numa venda; cupom que não é venda");
}

TEST(DetailsTable, AmountsLineUpOnTheirDecimalComma) {
    const DetailsTable t = detailsTable(sample());
    const std::size_t gross = column(t, "VB arr.");
    EXPECT_EQ(t.columns[gross].align, CellAlign::Decimal);
    EXPECT_EQ(t.columns[gross].decimals, 4);
    // U+2007 is the figure space, as wide as a digit, so it can stand in for missing decimals
    // without shifting the comma.
    const std::string figure = "\u2007";
    EXPECT_EQ(alignedText(t, 0, gross), "12.345,6789");
    // The column has four decimals and "0,00" has two, so two figure spaces follow. An empty cell
    // gets no padding, nor does the CCF, which is a whole number.
    EXPECT_EQ(alignedText(t, 2, gross), "0,00" + figure + figure);
    EXPECT_EQ(alignedText(t, 3, gross), "");
    EXPECT_EQ(alignedText(t, 0, column(t, "CCF")), "9");
}

TEST(DetailsTable, NumbersSortByValueAndEmptyCellsFirst) {
    const DetailsTable t = detailsTable(sample());
    const std::size_t ccf = column(t, "CCF"), gross = column(t, "VB arr.");
    // The sign is the one expected when the key of row A is compared with that of row B: -1 if A
    // sorts first, 0 if they are equal.
    struct Case {
        std::size_t rowA, rowB, column;
        int sign;
    };
    const Case cases[] = {
        {0, 1, ccf, -1},    // 9 before 10, which a text order would put first
        {3, 0, ccf, -1},    // 0
        {1, 2, ccf, 0},     // 10 and 10
        {2, 0, gross, -1},  // 0,00 before 12.345,6789
        {3, 2, gross, -1},  // an empty cell first
    };
    for (const Case& c : cases) {
        const int got =
            compareKeys(t.rows[c.rowA].cells[c.column].key, t.rows[c.rowB].cells[c.column].key);
        // Reduces the result to -1, 0 or 1, since only its sign matters and its size may vary.
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.rowA << " " << c.rowB << " " << c.column;
    }
}

// A CCF the database holds as null shows no number, for a coupon and its items and for a movement
// no total counts; a CCF that is 0 shows 0.
TEST(DetailsTable, ANullCcfIsAnEmptyCell) {
    Explanation e = sample();
    e.coupons[1].ccfNull = true;
    e.items[0].ccfNull = true;
    e.leftOut[0].ccfNull = true;
    LeftOutMovement zero = e.leftOut[0];
    zero.ccfNull = false;
    e.leftOut.push_back(zero);
    const DetailsTable t = detailsTable(e);
    const std::size_t ccf = column(t, "CCF");
    std::vector<std::string> shown;
    for (const DetailsRow& row : t.rows) shown.push_back(row.cells[ccf].text);
    EXPECT_EQ(shown, (std::vector<std::string>{"9", "", "", "", "0"}));
    EXPECT_EQ(t.rows[1].cells[ccf].key.kind, SortKey::Kind::Empty);
}

// The table is built by hand to hold just the critical characters. A semicolon or a quote puts the
// cell in quotes and doubles the quotes inside, so say "x" becomes "say ""x""". A decimal comma
// needs no quotes, and each line, the last included, ends in CR LF.
TEST(DetailsTable, ClipboardIsSemicolonSeparatedAndQuotesWhatNeedsIt) {
    DetailsTable t;
    t.columns = {{"A", CellAlign::Left}, {"B;C", CellAlign::Decimal}};
    t.rows.push_back({DetailsRowKind::Coupon, false, {{"say \"x\"", {}}, {"1.234,50", {}}}});
    t.rows.push_back({DetailsRowKind::Item, true, {{"", {}}, {"0,01", {}}}});
    EXPECT_EQ(clipboardText(t), "A;\"B;C\"\r\n\"say \"\"x\"\"\";1.234,50\r\n;0,01\r\n");
}

TEST(DetailsTable, WithoutAReductionOnlyTheColumnsAndWhy) {
    Explanation e = sample();
    // The coupons and items of the sample stay in place, so the empty table must come from this
    // flag and not from a lack of data.
    e.verification.reductionFound = false;
    const DetailsTable t = detailsTable(e);
    EXPECT_TRUE(t.rows.empty());
    EXPECT_EQ(t.columns.size(), 24u);
    EXPECT_EQ(t.summary, "Nenhuma redução Z do número de série BE1;\"x\" em 01/03/2017.");
}

}  // namespace
}  // namespace conferez::reports
