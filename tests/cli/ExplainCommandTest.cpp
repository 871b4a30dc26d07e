// explain: the coupons and the items that can explain a difference.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "CliFixture.h"

namespace conferez::testing {
namespace {

// EX0005 on 2017-03-01: the net sale is 3 short because an item's discount is null; beside it an
// item that rounds and truncates differently, an item cancelled in a sale, a cancelled coupon, a
// plain item, and an "M" movement and a non-fiscal document that no total counts.
TEST_F(CliTest, ExplainListsTheCouponsAndEveryItemThatCanExplainADifference) {
    const CliResult r = cli({"explain", "EX0005", "--date", "2017-03-01", "--format", "json"});
    EXPECT_EQ(r.status, 1) << r.err;
    const Json out = Json::parse(r.out);
    EXPECT_EQ(out["verification"]["pairs"][4]["difference"], "3");

    const Json& coupons = out["coupons"];
    ASSERT_EQ(coupons.size(), 4u) << coupons;
    EXPECT_EQ(coupons[0]["ccf"], 1);
    EXPECT_EQ(coupons[0]["items"], 2);
    EXPECT_EQ(coupons[0]["totals"]["arredondamento"]["vendaBruta"], "5,68");
    EXPECT_EQ(coupons[0]["totals"]["truncamento"]["vendaBruta"], "5,67");
    EXPECT_EQ(coupons[2]["stMov"], "C");
    EXPECT_EQ(coupons[3]["ccf"], 6);

    std::map<std::string, Json> reasons;
    for (const Json& item : out["items"]) reasons[item["idItem"]] = item["reasons"];
    EXPECT_EQ(reasons, (std::map<std::string, Json>{{"12", Json{"modesDiffer"}},
                                                    {"13", Json{"nullAmount"}},
                                                    {"14", Json{"cancelledItemInSale"}},
                                                    {"15", Json{"couponNotASale"}}}));
    ASSERT_EQ(out["leftOut"].size(), 2u);
    EXPECT_EQ(out["leftOut"][0]["stMov"], "M");
    EXPECT_EQ(out["leftOut"][1]["tpNota"], "D2");

    for (const char* format : {"text", "csv"}) {
        const CliResult other =
            cli({"explain", "EX0005", "--date", "2017-03-01", "--format", format});
        EXPECT_EQ(other.status, 1);
        EXPECT_NE(other.out.find("13"), std::string::npos);
    }
    const CliResult text = cli({"explain", "EX0005", "--date", "2017-03-01"});
    EXPECT_NE(text.out.find("valor nulo (soma 0)"), std::string::npos) << text.out;
}

}  // namespace
}  // namespace conferez::testing
