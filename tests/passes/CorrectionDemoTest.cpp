#include <gtest/gtest.h>

#include "CorrectionFixture.h"

namespace conferez::testing {
namespace {

// The demo database's day with a difference that the correction pass can make up.
class CorrectionOnTheDemo : public PassFixture, public ::testing::WithParamInterface<IatMode> {
  protected:
    CorrectionOnTheDemo() {
        database.runFile(test::supportDir() + "/../../demo/demo.sql");
        window.screen.serial = "BE091210100011223344";
        window.screen.date = {2017, 1, 13};
        window.screen.iatMode = GetParam();
    }
};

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
