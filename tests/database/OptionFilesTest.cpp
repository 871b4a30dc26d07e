/*
 * Checks which option files may be used, how their lines are parsed and which settings come out of
 * them. Each test that needs files writes real ones into a temporary folder with a chosen mode,
 * then hands the path to the code under test. Two standards are exercised: ordinary option files
 * are refused when others may change them, while files of passwords are also refused when others
 * may merely read them. The Portuguese reasons are compared word for word, so a rewording there
 * has to be matched here. Only the test of skipped default files needs a server session, to prove
 * what reached it.
 */
#include "database/OptionFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "DatabaseFixture.h"
#include "support/ScopedEnv.h"

namespace fs = std::filesystem;

namespace conferez::db {
namespace {

using test::TestDatabase;

// A folder of its own for each test, removed after it.
class Folder {
  public:
    Folder() {
        // mkdtemp writes the generated name over the XXXXXX in place, so the pattern has to be a
        // modifiable string, not a literal.
        std::string pattern = (fs::temp_directory_path() / "conferez-options-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~Folder() { fs::remove_all(path_); }
    // A file of the folder with `text`, given `mode` and, unless -1, `owner`.
    fs::path file(const std::string& name, const std::string& text, mode_t mode,
                  uid_t owner = static_cast<uid_t>(-1)) const {
        const fs::path file = path_ / name;
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the mode changes. The mode is set by chmod and not at creation because the umask would
        // strip bits such as the group's write bit in 0664. A name used twice is simply
        // overwritten.
        std::ofstream(file) << text;
        ::chmod(file.c_str(), mode);
        // Ownership is given away last, since an ordinary user could no longer chmod the file
        // afterwards. Handing a file to another user takes privilege on Linux; without it this
        // expectation fails and the test goes on. The group passed as -1 stays as it is.
        if (owner != static_cast<uid_t>(-1)) {
            EXPECT_EQ(::chown(file.c_str(), owner, static_cast<gid_t>(-1)), 0);
        }
        return file;
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

using test::ScopedEnv;

// One file's mode and owner with the exact reason expected for refusing it.
struct ModeCase {
    const char* name;
    mode_t mode;
    uid_t owner;                        // -1: this user
    std::optional<std::string> reason;  // nullopt when it may be read
};

// googletest finds this by argument lookup and shows the case's name in its output, where it would
// otherwise dump the struct's bytes.
void PrintTo(const ModeCase& c, std::ostream* out) {
    *out << c.name;
}

class OptionFileModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(OptionFileModes, AFileThatOthersMayChangeIsNotRead) {
    const ModeCase& c = GetParam();
    const Folder folder;
    const fs::path file = folder.file("my.cnf", "[client]\n", c.mode, c.owner);
    // The optionals are compared whole: an accepted file must give nullopt, and an empty reason
    // would not pass for it.
    EXPECT_EQ(whyNotToRead(file), c.reason);
}

// uid_t is unsigned, so -1 becomes its largest value, the same one Folder::file takes to mean that
// no chown is wanted.
constexpr uid_t kMine = static_cast<uid_t>(-1);

// What counts is the write bits of group and others: 0644 has neither, 0664 has the group's (0020)
// and 0646 the others' (0002). The owner counts separately: root's file is accepted, but user
// 4321's is refused even at 0600, because an owner can always change the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionFileModes,
    ::testing::Values(ModeCase{"Private", 0600, kMine, {}},
                      ModeCase{"ReadableByAll", 0644, kMine, {}},
                      ModeCase{"OwnedByRoot", 0644, 0, {}},
                      ModeCase{"GroupWritable", 0664, kMine,
                               "o grupo ou outros usuários podem alterá-lo (modo 0664)"},
                      ModeCase{"WorldWritable", 0646, kMine,
                               "o grupo ou outros usuários podem alterá-lo (modo 0646)"},
                      ModeCase{"OwnedByAnotherUser", 0600, 4321,
                               "pertence a outro usuário (4321)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OptionFiles, WhatAFileIncludesIsJudgedWithIt) {
    const Folder folder;
    const fs::path writable = folder.file("other.cnf", "[client]\n", 0666);
    // The including file is itself private, so a refusal can only come from the file it names. The
    // reason is the included file's own, prefixed with its path.
    const fs::path includer = folder.file("my.cnf", "!include " + writable.string() + "\n", 0600);
    EXPECT_EQ(
        whyNotToRead(includer),
        "inclui " + writable.string() + ": o grupo ou outros usuários podem alterá-lo (modo 0666)");

    // A folder that others may write to is refused even while empty, since anyone could add an
    // option file to it. Its mode is set apart from its creation because of the umask.
    const fs::path shared = folder.path() / "conf.d";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 0777);
    const fs::path byFolder =
        folder.file("folder.cnf", "!includedir " + shared.string() + "\n", 0600);
    EXPECT_EQ(whyNotToRead(byFolder), "inclui a pasta " + shared.string() +
                                          ": o grupo ou outros usuários podem alterá-lo (modo "
                                          "0777)");
    ::chmod(shared.c_str(), 0755);
    // The same path is judged again after each change, so the answer has to follow the disk and
    // not an earlier result.
    EXPECT_EQ(whyNotToRead(byFolder), std::nullopt);
    // Any option file of the folder, not only its my.cnf.
    const fs::path inFolder = shared / "50-client.cnf";
    std::ofstream(inFolder) << "[client]\n";
    ::chmod(inFolder.c_str(), 0666);
    EXPECT_EQ(
        whyNotToRead(byFolder),
        "inclui " + inFolder.string() + ": o grupo ou outros usuários podem alterá-lo (modo 0666)");
}

// An include is judged however the line spaces it: the client library reads the same file.
TEST(OptionFiles, AnIncludeIsJudgedHoweverItIsSpaced) {
    const Folder folder;
    const fs::path writable = folder.file("other.cnf", "[client]\n", 0666);
    // The first spelling parts the directive from its path with a tab; the second has blanks
    // before, several between, and blanks and a tab after. The expected reason holds the bare
    // path, so the blanks must be gone from it. my.cnf is rewritten on each round.
    for (const std::string& line :
         {"!include\t" + writable.string(), "  !include    " + writable.string() + "  \t"}) {
        SCOPED_TRACE(line);
        const fs::path includer = folder.file("my.cnf", line + "\n", 0600);
        EXPECT_EQ(whyNotToRead(includer), "inclui " + writable.string() +
                                              ": o grupo ou outros usuários podem alterá-lo "
                                              "(modo 0666)");
    }
}

// A line of text and what parsing it should give. For a directive, lineName holds the path; value
// tells a key with no equals sign (nullopt) from one with nothing after it (an empty string).
struct LineCase {
    const char* name;
    std::string text;
    std::optional<OptionLine::Kind> kind;  // none: the text is no line
    std::string lineName;
    std::optional<std::string> value;
};

void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

class OptionLineCases : public ::testing::TestWithParam<LineCase> {};

TEST_P(OptionLineCases, ReadsALineAsTheClientLibrary) {
    const LineCase& c = GetParam();
    // The line is wrapped in an empty line before and a Windows line ending after. The empty line
    // must add no entry, and the carriage return must not end up in the name or value: "host =
    // servidor" still has to give exactly one option with the value "servidor".
    const std::vector<OptionLine> lines = optionLines("\n" + c.text + "\r\n");
    if (!c.kind) {
        EXPECT_TRUE(lines.empty());
        return;
    }
    // This one is an ASSERT because the lines below index the first entry, which would be out of
    // range on an empty result.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].kind, *c.kind);
    EXPECT_EQ(lines[0].name, c.lineName);
    EXPECT_EQ(lines[0].value, c.value);
}

using Kind = OptionLine::Kind;

// In the Escapes case the C++ literal stands for the text a\sb\\c: \s becomes a blank and the
// doubled backslash a single one, giving "a b\c". In Quoted the quotes go and so does the comment
// after them. A directive with no path and a group left unclosed still yield a line, with an empty
// name, so that a caller can report them.
INSTANTIATE_TEST_SUITE_P(
    Lines, OptionLineCases,
    ::testing::Values(
        LineCase{"Group", "[client]", Kind::Group, "client", {}},
        LineCase{"GroupWithBlanks", "  [ loja-1 ]  ", Kind::Group, "loja-1", {}},
        LineCase{"UnclosedGroup", "[loja-1", Kind::UnclosedGroup, "", {}},
        LineCase{"Option", "host = servidor", Kind::Option, "host", "servidor"},
        LineCase{"Quoted", "host=\"servidor:3307\"  # the back office", Kind::Option, "host",
                 "servidor:3307"},
        LineCase{"Comment", "user = caixa # the till", Kind::Option, "user", "caixa"},
        LineCase{"Escapes", "password = a\\sb\\\\c", Kind::Option, "password", "a b\\c"},
        LineCase{"EmptyValue", "database =", Kind::Option, "database", ""},
        LineCase{"KeyAlone", "skip-ssl", Kind::Option, "skip-ssl", {}},
        LineCase{"Include", "!include /etc/x.cnf", Kind::Include, "/etc/x.cnf", {}},
        LineCase{"IncludeByTab", "!include\t/etc/x.cnf", Kind::Include, "/etc/x.cnf", {}},
        LineCase{"IncludeSpaced", "!include   /etc/x.cnf  ", Kind::Include, "/etc/x.cnf", {}},
        LineCase{"IncludeOfNothing", "!include", Kind::Include, "", {}},
        LineCase{"Folder", "!includedir /etc/conf.d", Kind::IncludeFolder, "/etc/conf.d", {}},
        LineCase{"OtherDirective", "!incluir /etc/x.cnf", Kind::OtherDirective, "/etc/x.cnf", {}},
        LineCase{"HashComment", "# host = x", {}, "", {}},
        LineCase{"SemicolonComment", "; host = x", {}, "", {}},
        LineCase{"Blank", " \t ", {}, "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A file of passwords and what it includes: read only while each is private, named by its full
// path.
struct PrivateCase {
    const char* name;
    std::string text;  // {included} stands for the included file's path
    mode_t mode;       // of the file
    mode_t includedMode;
    bool link;        // the file is a symbolic link to a private one
    // Otherwise the end of the error message, as it follows the label and the file's path.
    std::string why;  // empty: read
};

void PrintTo(const PrivateCase& c, std::ostream* out) {
    *out << c.name;
}

class PrivateOptionFiles : public ::testing::TestWithParam<PrivateCase> {};

TEST_P(PrivateOptionFiles, AreReadOnlyWhilePrivate) {
    const PrivateCase& c = GetParam();
    const Folder folder;
    // Written for every case, even those that don't include it, so its path is there to fill in.
    const fs::path included = folder.file("senhas.cnf", "[client]\npassword = x\n", c.includedMode);
    std::string text = c.text;
    // The 10 is the length of "{included}". Only the first occurrence is replaced, so a case may
    // use the placeholder once in its text and once in its reason.
    if (const auto at = text.find("{included}"); at != std::string::npos)
        text.replace(at, 10, included.string());
    // The group and its database come before the case's own text, so a file that is read gives at
    // least two lines, whatever follows.
    fs::path file = folder.file("lojas.cnf", "[loja-1]\ndatabase = x\n" + text, c.mode);
    // The link's target is private, which leaves the link itself as the only ground for refusal.
    if (c.link) {
        const fs::path link = folder.path() / "link.cnf";
        fs::create_symlink(file, link);
        file = link;
    }
    const std::string path = file.string();
    try {
        const std::vector<OptionLine> lines = privateOptionLines(path, "Arquivo de lojas");
        // Getting here means that the file was read, so a case that expects a refusal fails on its
        // non-empty reason.
        EXPECT_EQ(c.why, "") << "read";
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0].name, "loja-1");
    } catch (const std::runtime_error& e) {
        std::string why = c.why;
        if (const auto at = why.find("{included}"); at != std::string::npos)
            why.replace(at, 10, included.string());
        EXPECT_EQ(std::string(e.what()), "Arquivo de lojas " + path + why);
    }
}

// This is stricter than whyNotToRead: 0644 is refused here, and for an included file the group's
// read bit in 0640 is enough. A relative include is refused although senhas.cnf lies in the same
// folder, and a whole folder cannot be included at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrivateOptionFiles,
    ::testing::Values(
        PrivateCase{"Private", "!include {included}\n", 0600, 0600, false, ""},
        PrivateCase{"OthersMayRead", "", 0644, 0600, false,
                    ": outros usuários podem ler o arquivo, que guarda senhas; torne-o privado "
                    "(chmod 600) e tente de novo"},
        PrivateCase{"Link", "", 0600, 0600, true,
                    ": é um link simbólico; dê o caminho do próprio arquivo"},
        PrivateCase{"IncludedOthersMayRead", "!include {included}\n", 0600, 0640, false,
                    ", arquivo incluído {included}: outros usuários podem ler o arquivo, que "
                    "guarda senhas; torne-o privado (chmod 600) e tente de novo"},
        PrivateCase{"IncludedByRelativePath", "!include senhas.cnf\n", 0600, 0600, false,
                    ": '!include senhas.cnf': dê o caminho completo do arquivo incluído"},
        PrivateCase{"IncludedMissing", "!include /nenhum/senhas.cnf\n", 0600, 0600, false,
                    ", arquivo incluído /nenhum/senhas.cnf: não existe"},
        PrivateCase{"Folder", "!includedir /etc\n", 0600, 0600, false,
                    ": '!includedir' não é aceito: inclua cada arquivo com '!include CAMINHO'"},
        PrivateCase{"OtherDirective", "!incluir {included}\n", 0600, 0600, false,
                    ": a linha '!incluir {included}' não é '!include CAMINHO'"}),
    [](const auto& info) { return std::string(info.param.name); });

// The files the client library would find by itself: one that others may change is skipped with a
// warning, and what it says never reaches the server; the others are read.
TEST(OptionFiles, ADefaultFileThatOthersMayChangeIsSkipped) {
    TestDatabase database;
    const Folder home;
    const Folder mariadbHome;
    // Both variables point into folders of the test's own, so the developer's personal option
    // files play no part in the result.
    const ScopedEnv homeVariable("HOME", home.path().string());
    const ScopedEnv mariadbHomeVariable("MARIADB_HOME", mariadbHome.path().string());
    // The client library runs init-command on connecting, so each file that is read leaves a
    // variable set in the session, which the query at the end looks for.
    const fs::path own = mariadbHome.file("my.cnf", "[client]\ninit-command=SET @own=1\n", 0600);
    const fs::path theirs = home.file(".my.cnf", "[client]\ninit-command=SET @theirs=1\n", 0666);

    const OptionFileChoice choice = chooseDefaultOptionFiles();
    EXPECT_FALSE(choice.libraryMaySearch);
    // The paths are counted, not compared as a whole list, because the machine's own default files
    // may be in it too.
    EXPECT_EQ(std::count(choice.read.begin(), choice.read.end(), own), 1);
    EXPECT_EQ(std::count(choice.read.begin(), choice.read.end(), theirs), 0);
    ASSERT_EQ(choice.warnings.size(), 1u);
    EXPECT_EQ(choice.warnings[0], "aviso: o arquivo de opções " + theirs.string() +
                                      " não foi lido: o grupo ou outros usuários podem alterá-lo "
                                      "(modo 0666). Só o seu usuário e os administradores devem "
                                      "poder alterar um arquivo de opções.");

    Connection connection;
    test::configure(connection, database);
    connection.setOptionFile("");
    // Only the opening is captured, as that is when the warning has to be printed.
    testing::internal::CaptureStderr();
    connection.open();
    const std::string warned = testing::internal::GetCapturedStderr();
    EXPECT_NE(warned.find("conferez: aviso: o arquivo de opções " + theirs.string()),
              std::string::npos)
        << warned;
    Query q(connection, "Q");
    // A user variable never set is NULL, which COALESCE turns into 0. So 1 shows that a file's
    // command ran and 0 that it did not.
    q.setSQL("SELECT COALESCE(@own, 0) AS own, COALESCE(@theirs, 0) AS theirs");
    q.open();
    EXPECT_EQ(q.asInteger("own"), 1);
    EXPECT_EQ(q.asInteger("theirs"), 0);
}

// Unlike a default file, which is skipped with a warning, a file asked for by name makes open()
// fail, and the connection stays closed.
TEST(OptionFiles, ANamedFileThatOthersMayChangeIsRefused) {
    const Folder folder;
    const fs::path file = folder.file("conferez.cnf", "[client]\n", 0666);
    Connection connection;
    connection.setOptionFile(file.string());
    try {
        connection.open();
        FAIL() << "opened";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "SQL Error: O arquivo de opções '" + file.string() +
                                             "' não foi lido: o grupo ou outros usuários podem "
                                             "alterá-lo (modo 0666). Só o seu usuário e os "
                                             "administradores devem poder alterá-lo.");
    }
    EXPECT_FALSE(connection.isOpen());
}

// The window's initial host, user and database: the [conferez] group's, a later value (and an
// included file's, read where it is included) winning, as the client library takes them.
TEST(OptionFiles, TheConferezGroupGivesTheHostUserAndDatabase) {
    const Folder folder;
    const fs::path included = folder.file("loja.cnf", "[conferez]\ndatabase = loja_012\n", 0600);
    // Host and user also stand under [client], and database under [mysqldump], to show that other
    // groups are ignored. Within [conferez], database is first quorel_s and then loja_012 from the
    // file included after it, so loja_012 wins.
    const fs::path main =
        folder.file("my.cnf",
                    "# the shop's server\n"
                    "[client]\nhost = not-this-one\nuser = nor-this\n"
                    "[conferez]\nhost = \"servidor:3307\"  # the back office\nuser = caixa\n"
                    "database = quorel_s\n!include " +
                        included.string() + "\n[mysqldump]\ndatabase = nor-this\n",
                    0600);
    ConferezGroup group = readConferezGroup(main.string());
    EXPECT_EQ(group.host, "servidor:3307");
    EXPECT_EQ(group.user, "caixa");
    EXPECT_EQ(group.database, "loja_012");

    // Nothing where the group names nothing.
    const fs::path other = folder.file("client.cnf", "[client]\nhost = x\n", 0600);
    group = readConferezGroup(other.string());
    EXPECT_EQ(group.host, std::nullopt);
    EXPECT_EQ(group.user, std::nullopt);
    EXPECT_EQ(group.database, std::nullopt);

    // Nor from a file that others may change, nor from a file that includes one.
    ::chmod(included.c_str(), 0666);
    // The host is written in the main file, which is still private, yet it is lost as well: one
    // bad include rules out the whole file, not just the included part.
    group = readConferezGroup(main.string());
    EXPECT_EQ(group.host, std::nullopt);
    EXPECT_EQ(group.database, std::nullopt);
    // A missing file gives an empty group and raises nothing.
    EXPECT_EQ(readConferezGroup((folder.path() / "missing.cnf").string()).host, std::nullopt);
}

// Without a file named, the default files that may be read, in the client library's order.
TEST(OptionFiles, TheConferezGroupOfTheDefaultFiles) {
    const Folder home;
    const Folder mariadbHome;
    const ScopedEnv homeVariable("HOME", home.path().string());
    const ScopedEnv mariadbHomeVariable("MARIADB_HOME", mariadbHome.path().string());
    mariadbHome.file("my.cnf", "[conferez]\nhost = central\nuser = loja\n", 0600);
    // Writable by others at first, so its host must not replace "central" until the mode changes
    // below.
    const fs::path theirs = home.file(".my.cnf", "[conferez]\nhost = elsewhere\n", 0666);
    ConferezGroup group = readConferezGroup("");
    EXPECT_EQ(group.host, "central");
    EXPECT_EQ(group.user, "loja");
    ::chmod(theirs.c_str(), 0600);
    // Values are merged one by one: the later file replaces the host, but names no user, so "loja"
    // remains from the earlier one.
    group = readConferezGroup("");
    EXPECT_EQ(group.host, "elsewhere");  // ~/.my.cnf comes last
    EXPECT_EQ(group.user, "loja");
}

}  // namespace
}  // namespace conferez::db
