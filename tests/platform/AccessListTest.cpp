// Under Wine: the access lists that make a file private or not, the files conferez creates, the
// default password sealed for the user, and the option files that others may change.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "database/OptionFiles.h"
#include "journal/Journal.h"
#include "passes/ChainReport.h"
#include "platform/AccessList.h"
#include "platform/System.h"
#include "settings/DefaultPassword.h"

namespace fs = std::filesystem;
using namespace conferez;
using platform::Judgement;

namespace {

// An SDDL text where "U" stands for this user's SID.
std::string withUser(std::string text) {
    const std::string user = platform::currentUserSid();
    // The placeholder is the three characters {U}, and a text may hold it more than once, as
    // kPrivate does for the owner and for the first entry. Each pass searches from the start
    // again, which ends because a SID holds no brace.
    for (std::size_t at = text.find("{U}"); at != std::string::npos; at = text.find("{U}"))
        text.replace(at, 3, user);
    return text;
}

// Modify for Authenticated Users, as a folder made under C:\ inherits it; read and run for
// Users, as Program Files gives them.
constexpr const char* kModify = "0x1301bf";
constexpr const char* kReadAndRun = "0x1200a9";
constexpr const char* kTrustedInstaller =
    "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// One row of the table: `what` picks the question put to the judge, and `reason` is matched as a
// substring, so a row fixes the right that is complained of and not the whole sentence.
struct DescriptorCase {
    const char* name;
    std::string sddl;
    Judgement what;
    std::optional<std::string> reason;  // a piece of the reason; nullopt when it passes
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DescriptorCase. Without it a failure would print the raw bytes of the row.
void PrintTo(const DescriptorCase& c, std::ostream* out) {
    *out << c.name;
}

class Descriptors : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(Descriptors, AreJudgedByWhoElseTheyLetIn) {
    const DescriptorCase& c = GetParam();
    // Only text is judged here and no file is touched, so these rows don't depend on what Wine can
    // store. The SID is put in when the test runs, not when the table is built.
    const auto reason = platform::judgeDescriptorText(withUser(c.sddl), c.what);
    if (!c.reason) {
        // The streamed part is evaluated only when the check fails, and then `reason` holds a
        // value, so the dereference is sound.
        EXPECT_EQ(reason, std::nullopt) << *reason;
    } else {
        // ASSERT and not EXPECT: the next line dereferences `reason`.
        ASSERT_TRUE(reason.has_value());
        EXPECT_NE(reason->find(*c.reason), std::string::npos) << *reason;
    }
}

// Full access for the user, SYSTEM and Administrators, with P cutting off inheritance. It ends in
// its list of entries, so a row adds one more by appending it.
const std::string kPrivate = "O:{U}D:P(A;;FA;;;{U})(A;;FA;;;SY)(A;;FA;;;BA)";

// The less obvious rows: a deny entry gives nobody access; IO makes an entry inherit-only, so
// (A;OICIIO;FA;;;BU) counts for children and not for the object itself; a missing access list lets
// everyone in, unlike an empty one. Under Change, reading by Users is accepted, but 0x2, which on
// a folder is the right to add files, is not. A foreign owner is refused whatever the entries say,
// since an owner can rewrite them. The names become test names, so they must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Descriptors,
    ::testing::Values(
        DescriptorCase{"OwnerOnly", "O:{U}D:P(A;;FA;;;{U})", Judgement::ReadOrWrite, {}},
        DescriptorCase{"OwnerSystemAdministrators", kPrivate, Judgement::ReadOrWrite, {}},
        DescriptorCase{"UsersRead", kPrivate + "(A;;FR;;;BU)", Judgement::ReadOrWrite, " ler"},
        DescriptorCase{"EveryoneRead", kPrivate + "(A;;FR;;;WD)", Judgement::ReadOrWrite, " ler"},
        DescriptorCase{"EveryoneGenericRead", kPrivate + "(A;;GR;;;WD)", Judgement::ReadOrWrite,
                       " ler"},
        DescriptorCase{"AuthenticatedUsersModify", kPrivate + "(A;;" + kModify + ";;;AU)",
                       Judgement::ReadOrWrite, " ler"},
        DescriptorCase{"UsersWriteOnly", kPrivate + "(A;;FW;;;BU)", Judgement::ReadOrWrite,
                       " alterar"},
        DescriptorCase{
            "ADenyEntry", "O:{U}D:P(D;;FA;;;WD)(A;;FA;;;{U})", Judgement::ReadOrWrite, {}},
        DescriptorCase{"OnlyForWhatIsCreatedInside",
                       kPrivate + "(A;OICIIO;FA;;;BU)",
                       Judgement::ReadOrWrite,
                       {}},
        DescriptorCase{"NoAccessList", "O:{U}", Judgement::ReadOrWrite, "não tem lista de acesso"},
        DescriptorCase{"ProgramFiles",
                       std::string("O:") + kTrustedInstaller + "D:P(A;;FA;;;" + kTrustedInstaller +
                           ")(A;;FA;;;SY)(A;;FA;;;BA)(A;;" + kReadAndRun +
                           ";;;BU)(A;OICIIO;GA;;;CO)",
                       Judgement::Change,
                       {}},
        DescriptorCase{"FolderUnderTheRootOfC",
                       "O:{U}D:(A;;FA;;;SY)(A;;FA;;;BA)(A;;" + std::string(kReadAndRun) +
                           ";;;BU)(A;;" + kModify + ";;;AU)",
                       Judgement::Change, " alterar"},
        DescriptorCase{"UsersMayAddFiles", "O:BAD:P(A;;FA;;;BA)(A;;0x2;;;BU)", Judgement::Change,
                       " alterar"},
        DescriptorCase{"OwnedByAnotherUser", "O:S-1-5-21-1-2-3-1001D:P(A;;FA;;;SY)",
                       Judgement::Change, "pertence a"}),
    [](const auto& info) { return std::string(info.param.name); });

// After the start-up of the programs, a library is loaded by name from System32 only: one beside
// the program (where another user may have put it) is not.
TEST(Libraries, ALibraryBesideTheProgramIsNotLoadedByName) {
    const fs::path beside = platform::programFolder() / "probe_library.dll";
    // Without the file in place the load below would fail for the wrong reason and the test would
    // pass while proving nothing.
    ASSERT_TRUE(fs::exists(beside)) << platform::pathText(beside);
    platform::prepareProcess();
    EXPECT_EQ(LoadLibraryW(L"probe_library.dll"), nullptr);
    // Confirms that no module of this name is in the process by another route either.
    EXPECT_EQ(GetModuleHandleW(L"probe_library.dll"), nullptr);
    // The library itself loads when named by its path.
    const HMODULE byPath = LoadLibraryW(beside.c_str());
    // Shows that the library is loadable, so the null result above came from the search and not
    // from a broken file.
    EXPECT_NE(byPath, nullptr);
    if (byPath != nullptr)
        FreeLibrary(byPath);
}

// Environment variables for the life of a test.
void setVariable(const char* name, const std::string& value) {
    const std::wstring wideName = platform::pathFromText(name).wstring();
    const std::wstring wideValue = platform::pathFromText(value).wstring();
    // An empty value removes the variable from the environment instead of setting it to nothing;
    // the option file test relies on this to clean up.
    _wputenv_s(wideName.c_str(), wideValue.c_str());
}

// Gives each test an empty folder of its own, so files and access lists left by one can't decide
// the result of another.
class Files : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test runs side by side apart, and the test name does the same for
        // tests within one run.
        root_ = fs::temp_directory_path() /
                ("conferez-acl-" + std::to_string(GetCurrentProcessId()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override {
        // The overload with an error code doesn't throw for a file that can't be deleted, so a
        // failed clean-up doesn't fail the test.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // A file with `text`, then the access list `sddl`.
    fs::path sharedFile(const std::string& name, const std::string& text, const std::string& sddl) {
        const fs::path file = root_ / name;
        // The temporary stream is closed at the end of this statement, so the text is on file
        // before the access list changes and the new list can't get in the way of writing it.
        std::ofstream(file, std::ios::binary) << text;
        platform::setFileDescriptorText(file, withUser(sddl));
        return file;
    }
    fs::path root_;
};

// Modify for Everyone: what Wine, which keeps only what a Unix mode can hold (the owner's and
// Everyone's entries), keeps too.
const std::string kShared = "D:P(A;;FA;;;{U})(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1301bf;;;WD)";

// Whether the system keeps an access list as given. Windows does; Wine keeps a Unix mode in its
// place, reports the owner's, SYSTEM's and Everyone's entries from it, and can add Everyone's
// rights to a file but not take them away: files that must be private are made by conferez.
bool accessListsKept(const fs::path& folder) {
    const fs::path probe = folder / "probe";
    std::ofstream(probe) << "";
    platform::setFileDescriptorText(probe, withUser("D:P(A;;FA;;;{U})(A;;FA;;;BA)"));
    // The Administrators entry is the telling one: Wine reports entries for the owner, SYSTEM and
    // Everyone only, so (A;;FA;;;BA) comes back only where the list was really stored.
    const bool kept = platform::fileDescriptorText(probe).find("(A;;FA;;;BA)") != std::string::npos;
    fs::remove(probe);
    return kept;
}

TEST_F(Files, WhatConferezCreatesHasThePrivateAccessList) {
    const fs::path folder = root_ / "conferez";
    platform::createPrivateFolder(folder);
    const fs::path created = folder / "created";
    platform::createPrivateFile(created);
    const fs::path replaced = folder / "replaced";
    platform::replacePrivateFile(replaced, "content");
    const std::string user = platform::currentUserSid();
    const bool kept = accessListsKept(root_);
    for (const fs::path& path : {created, replaced}) {
        const std::string text = platform::fileDescriptorText(path);
        EXPECT_EQ(platform::whyOthersMayReadOrWrite(path), std::nullopt) << text;
        // WD, BU and AU are Everyone, Users and Authenticated Users. None may appear on either
        // system, so these checks come before the exit for Wine.
        EXPECT_EQ(text.find(";;;WD)"), std::string::npos) << text;
        EXPECT_EQ(text.find(";;;BU)"), std::string::npos) << text;
        EXPECT_EQ(text.find(";;;AU)"), std::string::npos) << text;
        if (!kept)
            continue;  // Wine: the judgement is all that can be seen
        EXPECT_NE(text.find("D:P"), std::string::npos) << text;  // protected: nothing inherited
        EXPECT_NE(text.find("(A;;FA;;;" + user + ")"), std::string::npos) << text;
        EXPECT_NE(text.find("(A;;FA;;;SY)"), std::string::npos) << text;
        EXPECT_NE(text.find("(A;;FA;;;BA)"), std::string::npos) << text;
    }
    const std::string folderText = platform::fileDescriptorText(folder);
    EXPECT_EQ(platform::whyOthersMayChange(folder), std::nullopt) << folderText;
    if (kept) {
        EXPECT_NE(folderText.find("D:P"), std::string::npos) << folderText;
        // OICI passes the entry on to files and subfolders, which is why the folder's entry is
        // written differently from the (A;;FA;;; entries of the files above.
        EXPECT_NE(folderText.find("(A;OICI;FA;;;" + user + ")"), std::string::npos) << folderText;
    }
}

TEST_F(Files, AFileGivenASharedAccessListIsNotPrivate) {
    const fs::path file = sharedFile("shared", "x", kShared);
    const auto reason = platform::whyOthersMayReadOrWrite(file);
    ASSERT_TRUE(reason.has_value());
    EXPECT_NE(reason->find("outros usuários podem ler ou alterar o arquivo"), std::string::npos)
        << *reason;
    EXPECT_TRUE(platform::othersMayRead(file));
}

TEST_F(Files, AJournalWithASharedAccessListIsRefused) {
    // The file is empty, which SQLite takes for a new database, so the content gives no ground for
    // refusal and only the access list does.
    const fs::path file = sharedFile("journal.sqlite3", "", kShared);
    try {
        journal::Journal journal(file);
        // Reached only if the constructor didn't throw. An exception of another type passes the
        // handler below and fails the test as well.
        FAIL() << "a shared journal was opened";
    } catch (const journal::JournalError& e) {
        EXPECT_NE(std::string(e.what()).find("outros usuários podem ler ou alterar"),
                  std::string::npos)
            << e.what();
    }
    // A new one is created private and opens.
    const fs::path fresh = root_ / "new" / "journal.sqlite3";
    // The folder "new" doesn't exist yet, so the journal has to create it too. The braces matter:
    // with parentheses the statement would declare a variable called `fresh` instead of opening
    // the file. The temporary is gone, and the journal closed, before the next check.
    EXPECT_NO_THROW(journal::Journal{fresh});
    EXPECT_EQ(platform::whyOthersMayReadOrWrite(fresh), std::nullopt);
}

TEST_F(Files, AStoresFileWithASharedAccessListIsRefused) {
    // The same text is read without complaint from the private file at the end, so the refusal can
    // only come from the access list.
    const std::string text = "[loja1]\nhost=127.0.0.1\ndatabase=loja1\npassword=segredo\n";
    const fs::path shared = sharedFile("lojas.cnf", text, kShared);
    try {
        readStoresFile(platform::pathText(shared), {});
        FAIL() << "a shared stores file was read";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("outros usuários podem ler ou alterar"),
                  std::string::npos)
            << e.what();
    }
    const fs::path owned = root_ / "own.cnf";
    platform::replacePrivateFile(owned, text);
    EXPECT_EQ(readStoresFile(platform::pathText(owned), {}).size(), 1u);
}

TEST_F(Files, TheDefaultPasswordIsSealedForTheUser) {
    setVariable("CONFEREZ_SETTINGS_DIR", platform::pathText(root_ / "settings"));
    // All three rounds write the same file, so the second and third also cover replacing an
    // existing password. The empty one must come back as a stored empty password.
    for (const std::string password : {"s3cret", "", "çéu ünïcode"}) {
        settings::writeDefaultPassword(password);
        const fs::path file = settings::defaultPasswordFile();
        EXPECT_EQ(file.filename(), "default-password.dpapi");
        std::ifstream in(file, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        // Searching for an empty string succeeds at position 0 in any content, so the check would
        // fail for the empty password.
        if (!password.empty()) {
            EXPECT_EQ(content.str().find(password), std::string::npos);
        }
        EXPECT_EQ(settings::readDefaultPassword(), password);
        EXPECT_EQ(platform::whyOthersMayReadOrWrite(file), std::nullopt);
    }
}

TEST_F(Files, AClearTextPasswordIsSealedOnceAndRemoved) {
    const fs::path settingsFolder = root_ / "settings";
    setVariable("CONFEREZ_SETTINGS_DIR", platform::pathText(settingsFolder));
    fs::create_directories(settingsFolder);
    const fs::path clear = settingsFolder / "default-password";
    // The line ending is CRLF and the expected password is "antiga", so neither character may end
    // up in the sealed value.
    std::ofstream(clear, std::ios::binary) << "antiga\r\n";
    // Asked before the first read, while only the clear text exists: that alone must count as
    // configured.
    EXPECT_TRUE(settings::defaultPasswordConfigured());
    // This read has a side effect: it seals the password and deletes the clear file, which the
    // next two checks look for.
    EXPECT_EQ(settings::readDefaultPassword(), "antiga");
    EXPECT_FALSE(fs::exists(clear));
    EXPECT_TRUE(fs::exists(settings::defaultPasswordFile()));
    EXPECT_TRUE(settings::defaultPasswordConfigured());
    // With the clear file gone, this answer can only come from the sealed one.
    EXPECT_EQ(settings::readDefaultPassword(), "antiga");
}

TEST_F(Files, AnOptionFileThatOthersMayChangeIsSkipped) {
    // Both my.ini and my.cnf are then candidates in the same folder and differ in who may change
    // them.
    setVariable("MARIADB_HOME", platform::pathText(root_));
    const fs::path file = sharedFile("my.ini", "[client]\ninit-command=SET @x=1\n", kShared);
    const fs::path own = root_ / "my.cnf";
    platform::replacePrivateFile(own, "[client]\n");
    const db::OptionFileChoice choice = db::chooseDefaultOptionFiles();
    // Reset before the checks, because a failing ASSERT leaves the test at once and the variable
    // would go on pointing to a deleted folder.
    setVariable("MARIADB_HOME", "");
    EXPECT_FALSE(choice.libraryMaySearch);
    // Counts single paths instead of comparing the whole list, since the machine may have option
    // files of its own in other places.
    EXPECT_EQ(std::count(choice.read.begin(), choice.read.end(), file), 0);
    EXPECT_EQ(std::count(choice.read.begin(), choice.read.end(), own), 1);
    // Must stop the test on failure, as the next check indexes the first warning.
    ASSERT_EQ(choice.warnings.size(), 1u);
    EXPECT_NE(choice.warnings[0].find(platform::pathText(file) + " não foi lido: a lista de acesso "
                                                                 "permite a "),
              std::string::npos)
        << choice.warnings[0];
    // The question for a single file must agree with the choice made for the whole set.
    EXPECT_NE(db::whyNotToRead(file), std::nullopt);
    EXPECT_EQ(db::whyNotToRead(own), std::nullopt);
}

}  // namespace
