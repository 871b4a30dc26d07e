#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Which of the client library's option files a connection reads. Like a MySQL server that ignores
// a world-writable my.cnf, conferez reads no option file that users other than this one (and the
// system's administrators) may change: whoever changes one can make every connection run their
// SQL (init-command) with the operator's login, or send it elsewhere.
namespace conferez::db {

// One line of an option file as the client library reads the format: "[group]", "key = value" or
// a key alone, "!include FILE" and "!includedir FOLDER". Blank lines and "#" or ";" comments are
// no line.
struct OptionLine {
    enum class Kind {
        Group,          // `name`: the group's
        UnclosedGroup,  // a "[" without its "]"
        Option,         // `name`: the key as written; `value`: none for a key alone
        Include,        // `name`: the file named, empty when the line names none
        IncludeFolder,  // `name`: the folder named, likewise
        OtherDirective  // "!" and a word the library does not know
    };
    Kind kind;
    std::string text;  // the line, without the blanks around it, for a message to quote
    std::string name;
    // As the library takes it: a comment after '#' left out, quotes taken off, escapes read.
    std::optional<std::string> value;
};

// The lines of an option file's text, in the file's order.
std::vector<OptionLine> optionLines(const std::string& text);

// The lines of an option file that holds passwords (a chain's stores file), read only while the
// file and what it includes are private: it is the file itself (no symbolic link), it exists, and
// only its owner may read or write it, as ssh requires of a key (a file of passwords that others
// may read is a secret already out). Each file it includes is checked the same, named by its full
// path so that the file checked is the file the client library opens; "!includedir" is refused, a
// folder's files being no file to check once. Raises std::runtime_error "<called> <path>: <why>",
// where `called` is what a person calls the file ("Arquivo de lojas").
std::vector<OptionLine> privateOptionLines(const std::string& path, const std::string& called);

// Why `file` must not be read, in Portuguese; nullopt when it may. A file fails when others may
// change it, or a file or folder that it includes (!include, !includedir) may be changed by
// others.
std::optional<std::string> whyNotToRead(const std::filesystem::path& file);

// The files the client library reads by itself when no file is named, in its order, whether they
// exist or not. Linux: /etc/my.cnf, /etc/mysql/my.cnf, $MARIADB_HOME/my.cnf (else $MYSQL_HOME's),
// ~/.my.cnf. Windows: my.ini and my.cnf in the Windows folder, C:\, the program's folder and
// %MARIADB_HOME% (else %MYSQL_HOME%).
std::vector<std::filesystem::path> defaultOptionFiles();

// The default files that exist and may be read, and a warning for each one skipped. `folders`
// are the folders the defaults lie in: when others may change one, a file could appear there
// after it was looked at, so the library must not search by itself.
struct OptionFileChoice {
    std::vector<std::filesystem::path> read;
    std::vector<std::string> warnings;
    bool libraryMaySearch = true;  // nothing skipped, no folder that others may change
};
OptionFileChoice chooseDefaultOptionFiles();

// The host, user and database that the installation's [conferez] group names, read from the
// files a connection reads: `optionFile` when not empty (nothing when it may not be read), else
// the default files that may be read, each with the files it includes, a later value winning as
// in the client library. None where no file names one; a file that cannot be read names none.
struct ConferezGroup {
    std::optional<std::string> host, user, database;
};
ConferezGroup readConferezGroup(const std::string& optionFile);

}  // namespace conferez::db
