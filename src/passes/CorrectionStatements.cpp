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

// What a double's text leaves of it: the double minus the double that its text reads back as,
// which is exact (two doubles this close differ by a double) and tells apart any two doubles of
// one text.
std::string remainder(const std::string& column) {
    return column + " - CONCAT(" + column + ")";
}

}  // namespace

std::string dayDigestQuery(const std::array<db::Query::NumberKind, kItemColumns.size()>& kinds,
                           bool locked) {
    // CONCAT_WS leaves a null out: the first number says which were.
    std::string nulls;
    std::string values;
    for (std::size_t n = 0; n <= kItemColumns.size(); ++n) {
        const bool status = n == kItemColumns.size();
        const std::string column =
            status ? std::string("m.stMov") : std::string("i.") + kItemColumns[n];
        const db::Query::NumberKind kind = status ? db::Query::NumberKind::Text : kinds[n];
        nulls += (n == 0 ? "" : " + ") + std::to_string(1 << n) + " * ISNULL(" + column + ")";
        if (kind == db::Query::NumberKind::Text)
            values += ", LENGTH(" + column + "), BINARY " + column;
        else
            values += ", " + column;
        if (kind == db::Query::NumberKind::Approximate)
            values += ", " + remainder(column);
    }
    // Two 48-bit slices of the MD5 of the row's text, each summed as a whole number.
    const std::string md5 = "MD5(CONCAT_WS(',', " + nulls + values + "))";
    const auto slice = [&](int from) {
        return "SUM(CAST(CONV(SUBSTRING(" + md5 + ", " + std::to_string(from) +
               ", 12), 16, 10) AS UNSIGNED))";
    };
    return "SELECT COUNT(*), " + slice(1) + ", " + slice(13) +
           " FROM itens i INNER JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao"
           " WHERE" CONFEREZ_MOVEMENT_FILTER +
           std::string(locked ? "FOR UPDATE" : "");
}

std::string candidateRowsQuery(std::size_t movements) {
    std::string in;
    for (std::size_t n = 0; n < movements; ++n) in += (n == 0 ? ":m" : ", :m") + std::to_string(n);
    return CONFEREZ_CORRECTION_ITEM_COLUMNS CONFEREZ_CORRECTION_DAY +
           (movements == 0 ? std::string("AND 1 = 0") : "AND i.idMovimentacao IN (" + in + ")") +
           CONFEREZ_WALK_ORDER;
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

const char* correctionDayQueryText() {
    return correction::kCorrectionDayQuery;
}

std::string candidateRowsQueryText(std::size_t movements) {
    return correction::candidateRowsQuery(movements);
}

std::vector<std::string> correctionItemColumns() {
    return {correction::kItemColumns.begin(), correction::kItemColumns.end()};
}

}  // namespace conferez
