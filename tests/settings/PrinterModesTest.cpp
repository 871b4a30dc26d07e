/*
 * Checks that the mode kept for each printer survives from one PrinterModes object to the next
 * through the file, and that an unacceptable file is refused with an error. The fixture points
 * CONFEREZ_SETTINGS_DIR into a temporary folder, which must happen before a PrinterModes is built,
 * as the constructor already reads the file. The refusal cases use the same fixture, place a file
 * there first and expect construction to throw.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "settings/PrinterModes.h"
#include "support/ScopedEnv.h"

namespace fs = std::filesystem;
using namespace conferez::settings;

namespace {

using conferez::test::ScopedEnv;

class PrinterModesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "conferez-modes-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // The folder is not created here, so that the first test can tell that reading leaves it
        // absent and that setting a mode creates it.
        dir_ = root_ / "conferez";
        env_.emplace("CONFEREZ_SETTINGS_DIR", dir_.string());
    }
    void TearDown() override {
        env_.reset();
        fs::remove_all(root_);
    }

    fs::path root_, dir_;
    std::optional<ScopedEnv> env_;
};

TEST_F(PrinterModesTest, KeepsEachSerialNumberAsTheDatabaseGivesItPrivately) {
    // Holds characters that could break a file of lines with tabs and percent escapes: a tab, a
    // line break, a backslash, a trailing space. The literal %0A must come back as three
    // characters, not as a line break.
    const std::string odd = "Q\"1,2\\\t%0A\nX ";
    {
        // The block ends this object before the file is examined, so the later one can only know
        // the modes from disk.
        PrinterModes modes;
        EXPECT_TRUE(modes.all().empty());
        EXPECT_FALSE(fs::exists(dir_)) << "reading must not create anything";
        modes.set("BE0001", 1);
        modes.set(odd, 0);
        modes.set("DR0002", 1);
        // Setting no value takes the entry out again, which is why two of the three serial numbers
        // remain at the end.
        modes.set("DR0002", std::nullopt);
    }
    EXPECT_EQ(PrinterModes::defaultFile(), dir_ / "iat-modes");
    struct stat info {};
    ASSERT_EQ(::stat(PrinterModes::defaultFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(dir_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const PrinterModes modes;
    EXPECT_EQ(modes.mode("BE0001"), 1);
    EXPECT_EQ(modes.mode(odd), 0);
    EXPECT_EQ(modes.mode("DR0002"), std::nullopt);
    // The second argument is the answer for a serial number without an entry.
    EXPECT_EQ(modes.modeOr("DR0002", 1), 1);
    EXPECT_EQ(modes.all().size(), 2u);
}

struct RefusedCase {
    const char* name;
    const char* content;
    fs::perms perms;
    bool link;
    // A piece of the expected message, so that a file refused for some other reason does not pass.
    const char* why;
};

// WithParamInterface adds the parameter alone; the fixture already brings the Test base, which may
// be inherited only once.
class RefusedModes : public PrinterModesTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedModes, AreNotUsed) {
    const RefusedCase& c = GetParam();
    fs::create_directories(dir_);
    // For a link, the real file lies outside the settings folder and has valid content and mode
    // 0600, so the link is the one reason left to refuse it.
    const fs::path target = c.link ? root_ / "elsewhere" : PrinterModes::defaultFile();
    std::ofstream(target) << c.content;
    // Set explicitly, because the mode of a new file depends on the umask.
    fs::permissions(target, c.perms);
    if (c.link)
        fs::create_symlink(target, PrinterModes::defaultFile());
    try {
        PrinterModes modes;
        // FAIL returns from the test instead of throwing a runtime_error, so the handler below
        // does not swallow it.
        FAIL() << "the file was used";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(, RefusedModes,
                         ::testing::Values(RefusedCase{"OthersMayWrite", "truncamento\tBE0001\n",
                                                       fs::perms(0666), false, "outros"},
                                           RefusedCase{"SymbolicLink", "truncamento\tBE0001\n",
                                                       fs::perms(0600), true, "link simbólico"},
                                           RefusedCase{"UnknownMode", "meio\tBE0001\n",
                                                       fs::perms(0600), false, "linha 1"},
                                           RefusedCase{"BadEscape", "truncamento\tBE%G1\n",
                                                       fs::perms(0600), false, "linha 1"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
