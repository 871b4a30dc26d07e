// The named parameter parser over arbitrary statement texts: the text it gives differs from the
// original only where a ":name" became "?", in order; each name is whole (no name character
// follows it); and nothing in the result is taken for a parameter again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "database/SqlParameters.h"

namespace {

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string sql(reinterpret_cast<const char*>(data), size);
    const conferez::db::ParsedStatement parsed = conferez::db::parseParameters(sql);

    std::size_t i = 0, j = 0, k = 0;
    const std::string& out = parsed.sql;
    while (i < sql.size() || j < out.size()) {
        if (i < sql.size() && j < out.size() && sql[i] == out[j]) {
            ++i;
            ++j;
            continue;
        }
        FUZZ_CHECK(j < out.size() && out[j] == '?' && k < parsed.parameters.size(),
                   "statement '" + sql + "' gave '" + out + "'");
        const std::string& name = parsed.parameters[k++];
        FUZZ_CHECK(!name.empty() && sql.compare(i, 1 + name.size(), ":" + name) == 0,
                   "statement '" + sql + "' parameter '" + name + "'");
        for (char c : name) FUZZ_CHECK(isNameChar(c), "parameter '" + name + "'");
        i += 1 + name.size();
        FUZZ_CHECK(i == sql.size() || !isNameChar(sql[i]), "statement '" + sql + "'");
        ++j;
    }
    FUZZ_CHECK(k == parsed.parameters.size(), "statement '" + sql + "' gave '" + out + "'");

    const conferez::db::ParsedStatement again = conferez::db::parseParameters(out);
    FUZZ_CHECK(again.parameters.empty() && again.sql == out,
               "statement '" + sql + "' gave '" + out + "', then '" + again.sql + "'");
    return 0;
}
