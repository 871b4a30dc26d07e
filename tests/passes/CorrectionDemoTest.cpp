#include <gtest/gtest.h>

#include "CorrectionFixture.h"

namespace conferez::testing {
namespace {

// The demo database's day with a difference that the correction pass can make up.
class CorrectionOnTheDemo : public DemoDayFixture {};

TEST_P(CorrectionOnTheDemo, ClosingVerificationShowsEveryTotalGreen) {
    filtrar();
    ASSERT_NE(differenceTexts(), (Row{"0", "0", "0", "0", "0"}));

    CorrectionOptions options;
    std::vector<ItemCorrection> made;
    options.journal.onCorrection = [&](const ItemCorrection& c) { made.push_back(c); };
    runCorrectionPass(window, objects, state, options);

    EXPECT_FALSE(made.empty());
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(differenceTexts(), (Row{"0", "0", "0", "0", "0"}));
    for (const Rgb& colour : salesColours()) EXPECT_EQ(colour, kGreen);

    runCorrectionPass(window, objects, state);
    EXPECT_EQ(window.messages, std::vector<std::string>{"Dados Ok"});
}

INSTANTIATE_TEST_SUITE_P(CorrectionPass, CorrectionOnTheDemo, ::testing::ValuesIn(kIatModes),
                         [](const auto& info) { return iatCaption(info.param); });

}  // namespace
}  // namespace conferez::testing
