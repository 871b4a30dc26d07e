#include "passes/CorrectionStatements.h"

#include <stdexcept>
#include <string>

#include "passes/CorrectionPass.h"

namespace conferez {
namespace correction {
namespace {

constexpr const char* kTotalizerSum =
    "SUM(t.valor) FROM totalizadores t WHERE t.idReducao = r.idReducao AND LEFT(t.codTotalizador";
constexpr int kTotalizerSums = 5;

// A value as the row's text takes it: its length, then its bytes; a null, a mark that no
// length starts with.
std::string valueText(const std::string& column) {
    return "COALESCE(CONCAT(LENGTH(" + column + "), ':', BINARY " + column + "), '-')";
}

// What a double's text leaves of it: the double minus the double that its text reads back as,
// which is exact (two doubles this close differ by a double) and tells apart any two doubles of
// one text. Nothing for a null, already marked.
std::string remainderText(const std::string& column) {
    return "COALESCE(CONCAT('~', BINARY (" + column + " - CONCAT(" + column + "))), '')";
}

}  // namespace

std::string dayDigestQuery(const std::array<bool, kItemColumns.size()>& approximate, bool locked) {
    std::string row = "CONCAT(";
    for (std::size_t n = 0; n < kItemColumns.size(); ++n) {
        const std::string column = std::string("i.") + kItemColumns[n];
        row += valueText(column) + ", ";
        if (approximate[n])
            row += remainderText(column) + ", ";
    }
    row += valueText("m.stMov") + ")";
    return "SELECT COUNT(*), SUM(CAST(CONV(LEFT(MD5(" + row +
           "), 15), 16, 10) AS UNSIGNED)), SUM(CRC32(" + row +
           ")) FROM itens i INNER JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao"
           " WHERE" CONFEREZ_MOVEMENT_FILTER +
           std::string(locked ? "FOR UPDATE" : "");
}

std::string withTotalizerAliases(std::string sql) {
    int n = 0;
    for (std::size_t at = sql.find(kTotalizerSum); at != std::string::npos;
         at = sql.find(kTotalizerSum, at)) {
        const std::string t = "t" + std::to_string(++n);
        const std::string renamed = "SUM(" + t + ".valor) FROM totalizadores " + t + " WHERE " + t +
                                    ".idReducao = r.idReducao AND LEFT(" + t + ".codTotalizador";
        sql.replace(at, std::char_traits<char>::length(kTotalizerSum), renamed);
        at += renamed.size();
    }
    if (n != kTotalizerSums)
        throw std::logic_error("the reduction's sums over totalizadores are not those locked");
    return sql;
}

}  // namespace correction

const char* correctionItemQueryText() {
    return correction::kCorrectionItemQuery;
}

std::vector<std::string> correctionItemColumns() {
    return {correction::kItemColumns.begin(), correction::kItemColumns.end()};
}

}  // namespace conferez
