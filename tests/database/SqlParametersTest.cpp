/*
 * Feeds SQL texts to parseParameters and checks both results: the text with each named parameter
 * turned into `?`, and the names in the order of their placeholders. No server is involved.
 */
#include "database/SqlParameters.h"

#include <gtest/gtest.h>

namespace conferez::db {
namespace {

struct ParseCase {
    const char* sql;
    const char* expected;
    // One name per placeholder, repeats included: `a = :n OR b = :n` gives n twice, so values can
    // be bound by position.
    std::vector<std::string> names;
};

class ParseParameters : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseParameters, TurnsNamesIntoPlaceholders) {
    const ParseCase& c = GetParam();
    const ParsedStatement parsed = parseParameters(c.sql);
    EXPECT_EQ(parsed.sql, c.expected);
    EXPECT_EQ(parsed.parameters, c.names);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseParameters,
    ::testing::Values(
        ParseCase{"SELECT 1", "SELECT 1", {}},
        ParseCase{"SELECT * FROM m WHERE idMovimentacao = :idMovimentacao",
                  "SELECT * FROM m WHERE idMovimentacao = ?",
                  {"idMovimentacao"}},
        ParseCase{"WHERE a BETWEEN :cooInicial AND :cooFinal AND b=:x1_",
                  "WHERE a BETWEEN ? AND ? AND b=?",
                  {"cooInicial", "cooFinal", "x1_"}},
        ParseCase{"WHERE a = :n OR b = :n", "WHERE a = ? OR b = ?", {"n", "n"}},
        ParseCase{"SELECT ':a', \":b\", `:c` FROM t", "SELECT ':a', \":b\", `:c` FROM t", {}},
        ParseCase{"SELECT 'it''s :a', 'x\\' :b', :c", "SELECT 'it''s :a', 'x\\' :b', ?", {"c"}},
        ParseCase{"SELECT \"a\"\":b\", `x``:y`, :z", "SELECT \"a\"\":b\", `x``:y`, ?", {"z"}},
        ParseCase{"SELECT 1 -- :a\n, :b", "SELECT 1 -- :a\n, ?", {"b"}},
        ParseCase{"SELECT 1 # :a\n, :b", "SELECT 1 # :a\n, ?", {"b"}},
        ParseCase{"SELECT /* :a */ :b /* :c", "SELECT /* :a */ ? /* :c", {"b"}},
        ParseCase{"SELECT 5--:a", "SELECT 5--?", {"a"}},  // "--" without a blank is no comment
        ParseCase{"SET @x := 1, :: , a : b, :", "SET @x := 1, :: , a : b, :", {}},
        ParseCase{"SELECT ':a", "SELECT ':a", {}},  // an unclosed literal runs to the end
        ParseCase{"SELECT :a:b", "SELECT ??", {"a", "b"}}));

}  // namespace
}  // namespace conferez::db
