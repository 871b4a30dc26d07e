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

}  // namespace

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
