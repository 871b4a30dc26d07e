/*
 * Checks the UPDATE that buildUpdate makes from a description of one store: its exact text and the
 * values to bind, in placeholder order. Each case pairs a spec with both expected results, and one
 * parameterised test compares them.
 */
#include <gtest/gtest.h>

#include "database/UpdateStatement.h"

namespace conferez::db {
namespace {

using V = BoundValue;

struct UpdateCase {
    const char* name;
    // Filled in by position: database (empty for none), table, changed columns as name, new value
    // and value read, the columns that identify the row, and whether these are its whole key.
    UpdateSpec spec;
    std::string sql;
    std::vector<BoundValue> values;
};

// GoogleTest prints a failing case through this operator, which it finds because it shares the
// namespace of UpdateCase.
std::ostream& operator<<(std::ostream& out, const UpdateCase& c) {
    return out << c.name;
}

class UpdateStatementTest : public ::testing::TestWithParam<UpdateCase> {};

// The text and the values of a store's UPDATE, built without a server: the new values first,
// then the row's identity, then every changed column with the value it was read with, so that a
// row changed underneath matches nothing.
TEST_P(UpdateStatementTest, NamesTheRowAndTheValueRead) {
    const UpdateCase& c = GetParam();
    const UpdateStatement statement = buildUpdate(c.spec);
    EXPECT_EQ(statement.sql, c.sql);
    EXPECT_EQ(statement.values, c.values);
}

// A null in the identity is written as `IS NULL` and binds nothing, so the keyless case has six
// column references in its conditions and SET but only five values. A changed column uses `<=>`,
// which also matches null, and always binds the value read. Without a whole key `LIMIT 1` is
// added, since equal rows could match together. The double 0.1 + 0.2 is not exactly 0.3, so it is
// bound as the double that was read. A backtick inside a name is doubled.
INSTANTIATE_TEST_SUITE_P(
    Stores, UpdateStatementTest,
    ::testing::Values(
        UpdateCase{"ByPrimaryKey",
                   {"",
                    "itens",
                    {{"valUn", "10.5", V::decimal("10.2500")}},
                    {{"idItem", V::whole(7)}},
                    true},
                   "UPDATE `itens` SET `valUn` = ? WHERE `idItem` = ? AND `valUn` <=> ?",
                   {V::decimal("10.5"), V::whole(7), V::decimal("10.2500")}},
        UpdateCase{
            "NullReadIsMatchedByNullSafeEquality",
            {"", "itens", {{"valDesconto", "1", V::null()}}, {{"idItem", V::whole(3)}}, true},
            "UPDATE `itens` SET `valDesconto` = ? WHERE `idItem` = ? AND `valDesconto` "
            "<=> ?",
            {V::decimal("1"), V::whole(3), V::null()}},
        UpdateCase{
            "DoubleColumnNamedByItsDouble",
            {"", "itens", {{"valUn", "0.3", V::dbl(0.1 + 0.2)}}, {{"idItem", V::whole(1)}}, true},
            "UPDATE `itens` SET `valUn` = ? WHERE `idItem` = ? AND `valUn` <=> ?",
            {V::decimal("0.3"), V::whole(1), V::dbl(0.1 + 0.2)}},
        UpdateCase{"WithoutKeyEveryColumnAndOneRowAtMost",
                   {"",
                    "itens",
                    {{"valUn", "2", V::decimal("1.0000")}},
                    {{"idMovimentacao", V::whole(4)},
                     {"qtde", V::decimal("1.000")},
                     {"subTotal", V::null()},
                     {"cancelado", V::string("N")}},
                    false},
                   "UPDATE `itens` SET `valUn` = ? WHERE `idMovimentacao` = ? AND `qtde` = ? AND "
                   "`subTotal` IS NULL AND `cancelado` = ? AND `valUn` <=> ? LIMIT 1",
                   {V::decimal("2"), V::whole(4), V::decimal("1.000"), V::string("N"),
                    V::decimal("1.0000")}},
        UpdateCase{"OtherDatabaseAndQuotedNames",
                   {"loja`2",
                    "itens",
                    {{"val`Un", "3", V::decimal("2")}, {"valDesconto", "0.5", V::decimal("0")}},
                    {{"idItem", V::whole(9, true)}},
                    true},
                   "UPDATE `loja``2`.`itens` SET `val``Un` = ?, `valDesconto` = ? WHERE `idItem` "
                   "= ? AND `val``Un` <=> ? AND `valDesconto` <=> ?",
                   {V::decimal("3"), V::decimal("0.5"), V::whole(9, true), V::decimal("2"),
                    V::decimal("0")}}),
    [](const ::testing::TestParamInfo<UpdateCase>& info) { return info.param.name; });

}  // namespace
}  // namespace conferez::db
