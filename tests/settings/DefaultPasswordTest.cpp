/*
 * Checks how the default password is stored, read back and protected, using real files. The
 * fixture makes a temporary folder and points CONFEREZ_SETTINGS_DIR at a path below it, so the
 * settings functions work there for the length of a test. The tests write through the settings
 * code or place a file by hand, then compare the text read, the permission bits or the error. The
 * test of the settings folder itself works without the fixture, because it sets the environment
 * variables case by case and only compares paths.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "settings/DefaultPassword.h"
#include "support/ScopedEnv.h"

namespace fs = std::filesystem;
using namespace conferez::settings;

namespace {

using conferez::test::ScopedEnv;

// Gives the permission bits together with setuid, setgid and sticky, without the file type. If
// stat fails, the failure is recorded and the zeroed structure yields 0.
mode_t permissions(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// Reads the raw bytes without going through the settings code, so a stray line break in the file
// would show. A file that cannot be opened gives an empty text.
std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class DefaultPasswordTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X in place, so it needs a writable string, which afterwards
        // holds the real path.
        std::string pattern = (fs::temp_directory_path() / "conferez-settings-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // Neither of these two levels exists yet, so the code that writes has to create the parent
        // folder as well.
        dir_ = root_ / "nested" / "conferez";
        env_.emplace("CONFEREZ_SETTINGS_DIR", dir_.string());
    }
    void TearDown() override {
        // Puts the old value of the variable back before the folder it points to disappears.
        env_.reset();
        fs::remove_all(root_);
    }

    fs::path root_, dir_;
    // Optional because the value is known only once SetUp has made the folder.
    std::optional<ScopedEnv> env_;
};

}  // namespace

TEST_F(DefaultPasswordTest, EmptyWhenNothingIsConfigured) {
    EXPECT_EQ(readDefaultPassword(), "");
    EXPECT_FALSE(fs::exists(dir_)) << "reading must not create anything";
}

TEST_F(DefaultPasswordTest, StoredFileAndFolderAreReadableByTheOwnerOnly) {
    // The mask belongs to the whole process, so the old one is put back right after the write.
    const mode_t oldMask = ::umask(0);  // the modes must not depend on a permissive umask
    writeDefaultPassword("s3cret");
    ::umask(oldMask);
    EXPECT_EQ(defaultPasswordFile(), dir_ / "default-password");
    EXPECT_EQ(permissions(dir_), 0700u);
    EXPECT_EQ(permissions(defaultPasswordFile()), 0600u);
    EXPECT_EQ(contents(defaultPasswordFile()), "s3cret");
}

TEST_F(DefaultPasswordTest, ReplacingAFileThatOthersCouldReadLeavesOneOnlyTheOwnerCan) {
    fs::create_directories(dir_);
    std::ofstream(dir_ / "default-password") << "old";
    // Truncating an existing file keeps its mode, so simply writing over this one would leave it
    // at 0644.
    fs::permissions(dir_ / "default-password", fs::perms(0644));
    writeDefaultPassword("new");
    EXPECT_EQ(permissions(defaultPasswordFile()), 0600u);
    EXPECT_EQ(readDefaultPassword(), "new");
    // Nothing is left behind beside the setting.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(DefaultPasswordTest, RoundTripKeepsEveryCharacter) {
    // Each password replaces the one before. The fifth is shorter than the fourth, so remains of
    // an older, longer value would show up here.
    for (const std::string& password : std::vector<std::string>{
             "", "a", " spaces around ", "quote'double\"back\\slash;colon:", "Senha-çé€😀",
             std::string(2000, 'x')}) {
        writeDefaultPassword(password);
        EXPECT_EQ(readDefaultPassword(), password);
    }
}

TEST_F(DefaultPasswordTest, LineBreaksAtTheEndOfAHandWrittenFileAreNotPartOfThePassword) {
    fs::create_directories(dir_);
    // Only breaks at the end go, however many there are: "p w\n\n" keeps its inner space, and a
    // lone break leaves an empty password.
    for (const auto& [written, expected] : std::vector<std::pair<std::string, std::string>>{
             {"pw\n", "pw"}, {"pw\r\n", "pw"}, {"p w\n\n", "p w"}, {"\n", ""}}) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // it is read.
        std::ofstream(dir_ / "default-password", std::ios::binary | std::ios::trunc) << written;
        EXPECT_EQ(readDefaultPassword(), expected) << written;
    }
}

TEST_F(DefaultPasswordTest, AnUnreadableSettingIsAnErrorThatNamesTheFileOnly) {
    // Something does exist at this path, so this must not pass for the missing setting that reads
    // as an empty password.
    fs::create_directories(dir_ / "default-password");  // a folder where the file should be
    try {
        readDefaultPassword();
        FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find((dir_ / "default-password").string()),
                  std::string::npos)
            << e.what();
    }
}

TEST(SettingsDirectoryTest, FollowsTheEnvironment) {
    struct Case {
        std::optional<std::string> own, xdg, home;
        std::string expected;
    };
    // The program's own variable wins and is used as it is. XDG_CONFIG_HOME gets "conferez"
    // appended, HOME gets ".config/conferez", and an empty variable counts as unset.
    for (const Case& c : std::vector<Case>{
             {"/own", "/xdg", "/home/u", "/own"},
             {"", "/xdg", "/home/u", "/xdg/conferez"},
             {std::nullopt, "/xdg", "/home/u", "/xdg/conferez"},
             {std::nullopt, "", "/home/u", "/home/u/.config/conferez"},
             {std::nullopt, std::nullopt, "/home/u", "/home/u/.config/conferez"},
         }) {
        // All three are set or cleared in each round, so the environment of the person running the
        // tests cannot decide a case.
        ScopedEnv own("CONFEREZ_SETTINGS_DIR", c.own), xdg("XDG_CONFIG_HOME", c.xdg),
            home("HOME", c.home);
        EXPECT_EQ(settingsDirectory(), fs::path(c.expected));
        EXPECT_EQ(defaultPasswordFile(), fs::path(c.expected) / "default-password");
    }
}

TEST_F(DefaultPasswordTest, SetterReadsStandardInputAndNeverPrintsThePassword) {
    // A pipe takes the place of standard input. The few bytes fit in its buffer, so writing them
    // before anyone reads does not block, and closing the write end gives the reader its end of
    // file.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const std::string input = "from-stdin-\xC3\xA7\n";
    ASSERT_EQ(::write(pipeFds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(pipeFds[1]);
    // Keeps the real standard input under another descriptor, to be restored after the call.
    const int savedStdin = ::dup(STDIN_FILENO);
    ::dup2(pipeFds[0], STDIN_FILENO);
    ::close(pipeFds[0]);

    ::testing::internal::CaptureStderr();
    const int status = setDefaultPasswordFromStandardInput();
    const std::string printed = ::testing::internal::GetCapturedStderr();

    ::dup2(savedStdin, STDIN_FILENO);
    ::close(savedStdin);
    // The end of the pipe may have left end-of-file marks on both the C++ and the C stream; they
    // would make later reads fail even with the descriptor restored.
    std::cin.clear();
    std::clearerr(stdin);

    EXPECT_EQ(status, 0);
    // The line break that ends the input is dropped, and the two bytes of the last letter stay
    // intact.
    EXPECT_EQ(readDefaultPassword(), "from-stdin-\xC3\xA7");
    EXPECT_EQ(permissions(defaultPasswordFile()), 0600u);
    EXPECT_EQ(printed.find("from-stdin"), std::string::npos) << printed;
}
