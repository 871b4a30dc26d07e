/*
 * Parses option files, decides which of them may be read, and takes the conferez group's values
 * from those. optionLines turns a text into typed lines, and the rest works on these: whyNotToRead
 * follows the includes and returns the first reason against a file, readGroupOf follows them again
 * to collect values, and privateOptionLines applies the stricter rules for files of passwords.
 * chooseDefaultOptionFiles runs the first check over the default files, and readConferezGroup
 * reads only what passed. Refused option files are reported as text or skipped, while refused
 * files of passwords raise an exception.
 */
#include "database/OptionFiles.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "platform/System.h"

namespace conferez::db {

namespace {

#ifdef _WIN32
// The order counts: my.cnf is listed after my.ini, so in one default folder its values replace
// those of my.ini.
const char* const kExtensions[] = {"ini", "cnf"};
#else
const char* const kExtensions[] = {"cnf"};
#endif

// The files a folder named by !includedir gives, as the client library reads them.
std::vector<std::filesystem::path> filesOfFolder(const std::filesystem::path& folder) {
    // Only builds the names my.EXT inside the folder; whether they exist is left to the caller.
    std::vector<std::filesystem::path> files;
    for (const char* extension : kExtensions)
        files.push_back(folder / (std::string("my.") + extension));
    return files;
}

// The whole text of `file`; empty when it cannot be read, which the client library skips too.
std::string textOf(const std::filesystem::path& file) {
    // Binary mode keeps the carriage returns of Windows line ends; trimmedText takes them off
    // later.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Walks the includes depth first and stops at the first reason found. Each level puts its own file
// in front, so a file two includes down gives "inclui A: inclui B: reason".
std::optional<std::string> whyNotToRead(const std::filesystem::path& file, int depth) {
    if (auto why = platform::whyOthersMayChange(file))
        return *why;
    // The file at this depth has had its own check, but its includes are not followed. The limit
    // also ends the walk when files include each other in a circle.
    if (depth > 8)
        return std::nullopt;  // the library stops there too
    for (const OptionLine& line : optionLines(textOf(file))) {
        if (line.name.empty())
            continue;
        const std::filesystem::path included = platform::pathFromText(line.name);
        if (line.kind == OptionLine::Kind::Include) {
            if (auto why = whyNotToRead(included, depth + 1))
                return "inclui " + platform::pathText(included) + ": " + *why;
        } else if (line.kind == OptionLine::Kind::IncludeFolder) {
            // The folder is checked as well as its files, since whoever may change it could add a
            // file to it.
            if (auto why = platform::whyOthersMayChange(included))
                return "inclui a pasta " + platform::pathText(included) + ": " + *why;
            // Every option file of the folder, whichever the library reads.
            std::vector<std::filesystem::path> files = filesOfFolder(included);
            // With an error code, a folder that cannot be opened gives an empty walk instead of an
            // exception. A my.cnf that exists is then in the list twice, which only repeats its
            // check.
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(included, error)) {
                const auto extension = entry.path().extension();
                if (extension == ".cnf" || extension == ".ini")
                    files.push_back(entry.path());
            }
            for (const auto& inside : files) {
                if (auto why = whyNotToRead(inside, depth + 1))
                    return "inclui " + platform::pathText(inside) + ": " + *why;
            }
        }
    }
    return std::nullopt;
}

// Lists the folders in reading order, which decides whose value wins, since later files override
// earlier ones.
std::vector<std::filesystem::path> defaultFolders() {
    std::vector<std::filesystem::path> folders;
    // A folder that comes up again keeps its first place, so its files are not listed twice; on
    // Windows the two system calls below often name the same folder.
    const auto add = [&folders](const std::filesystem::path& folder) {
        for (const auto& known : folders) {
            if (known == folder)
                return;
        }
        folders.push_back(folder);
    };
#ifdef _WIN32
    wchar_t name[MAX_PATH + 1];
    // These calls return 0 on failure and the size needed when the buffer is too small, so only a
    // length in between means that the name was written.
    if (UINT n = GetSystemWindowsDirectoryW(name, MAX_PATH); n > 0 && n < MAX_PATH)
        add(std::filesystem::path(std::wstring(name, n)));
    if (UINT n = GetWindowsDirectoryW(name, MAX_PATH); n > 0 && n < MAX_PATH)
        add(std::filesystem::path(std::wstring(name, n)));
    add(std::filesystem::path(L"C:\\"));
    if (auto program = platform::programFolder(); !program.empty())
        add(program);
#else
    add("/etc");
    add("/etc/mysql");
#endif
    // MYSQL_HOME counts only when MARIADB_HOME is not set; the two are never both added.
    auto home = platform::environmentVariable("MARIADB_HOME");
    if (!home)
        home = platform::environmentVariable("MYSQL_HOME");
    if (home)
        add(platform::pathFromText(*home));
    return folders;
}

}  // namespace

std::optional<std::string> whyNotToRead(const std::filesystem::path& file) {
    return whyNotToRead(file, 0);
}

std::vector<std::filesystem::path> defaultOptionFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& folder : defaultFolders()) {
        for (const auto& file : filesOfFolder(folder)) files.push_back(file);
    }
#ifndef _WIN32
    // Added last, so the user's own file overrides the folders' files.
    if (auto home = platform::environmentVariable("HOME"))
        files.push_back(std::filesystem::path(*home) / ".my.cnf");
#endif
    return files;
}

// Looks at the folders first, even those without an option file, then at each file. An absent file
// is passed over without a warning; a refused one gives a warning and also clears
// libraryMaySearch, or the library's own search would read the very file skipped here.
OptionFileChoice chooseDefaultOptionFiles() {
    OptionFileChoice choice;
    for (const auto& folder : defaultFolders()) {
        if (platform::whyOthersMayChange(folder))
            choice.libraryMaySearch = false;
    }
    for (const auto& file : defaultOptionFiles()) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error))
            continue;
        if (auto why = whyNotToRead(file)) {
            choice.warnings.push_back("aviso: o arquivo de opções " + platform::pathText(file) +
                                      " não foi lido: " + *why +
                                      ". Só o seu usuário e os administradores devem poder "
                                      "alterar um arquivo de opções.");
            choice.libraryMaySearch = false;
            continue;
        }
        choice.read.push_back(file);
    }
    return choice;
}

namespace {

// The second search cannot fail: the first has already found a character that is not blank.
std::string trimmedText(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A value as the client library reads it: a comment after '#' outside quotes left out, quotes
// around it taken off, and its escapes (\n, \t, \r, \b, \s, \\, \", \') made the characters
// they stand for.
std::string optionValue(const std::string& raw) {
    // For example, the raw text "a#b" # x, quotes included, gives a#b, while a b # x without
    // quotes gives a b. A quote left open runs to the end of the line.
    std::string value;
    char quote = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        // A quote opens only when nothing but blanks came before it, and those blanks are dropped;
        // in d'agua the quote is an ordinary character.
        if (quote == 0 && (c == '"' || c == '\'') && trimmedText(value).empty()) {
            quote = c;
            value.clear();
            continue;
        }
        if (quote != 0 && c == quote)
            break;
        if (quote == 0 && c == '#')
            break;
        // Both characters are consumed here, so an escaped quote does not close the value and an
        // escaped backslash does not start another escape. A backslash that ends the text is kept
        // as it is.
        if (c == '\\' && i + 1 < raw.size()) {
            const char next = raw[++i];
            switch (next) {
                case 'n':
                    value += '\n';
                    break;
                case 't':
                    value += '\t';
                    break;
                case 'r':
                    value += '\r';
                    break;
                case 'b':
                    value += '\b';
                    break;
                case 's':
                    value += ' ';
                    break;
                case '\\':
                case '"':
                case '\'':
                    value += next;
                    break;
                default:
                    // An unknown escape keeps its backslash: C:\dados stays whole, but in C:\temp
                    // the \t becomes a tab.
                    value += '\\';
                    value += next;
                    break;
            }
            continue;
        }
        value += c;
    }
    // Blanks inside quotes belong to the value. Escapes are already read at this point, so a \s at
    // the end of a value without quotes is trimmed away.
    return quote != 0 ? value : trimmedText(value);
}

// In "!include /a/b.cnf" the blank is at 8, so the word is the 7 characters from 1, "include", and
// the target is the rest. The target is taken as written, with no quotes, escapes or comments
// read.
OptionLine directiveLine(const std::string& line) {
    const std::size_t space = line.find_first_of(" \t");
    const std::string word = line.substr(1, space == std::string::npos ? space : space - 1);
    const std::string target = space == std::string::npos ? "" : trimmedText(line.substr(space));
    using Kind = OptionLine::Kind;
    const Kind kind = word == "include"      ? Kind::Include
                      : word == "includedir" ? Kind::IncludeFolder
                                             : Kind::OtherDirective;
    return {kind, line, target, std::nullopt};
}

// Needs a line that is trimmed and not empty, as optionLines passes it, because it looks at the
// first character unchecked.
OptionLine optionLine(const std::string& line) {
    if (line[0] == '!')
        return directiveLine(line);
    if (line[0] == '[') {
        const std::size_t close = line.find(']');
        if (close == std::string::npos)
            return {OptionLine::Kind::UnclosedGroup, line, {}, std::nullopt};
        return {OptionLine::Kind::Group, line, trimmedText(line.substr(1, close - 1)),
                std::nullopt};
    }
    // Splits at the first '=', so a value may hold more of them. "key=" has an empty value, "key"
    // has none; readGroupOf tells the two apart.
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos)
        return {OptionLine::Kind::Option, line, line, std::nullopt};
    return {OptionLine::Kind::Option, line, trimmedText(line.substr(0, equals)),
            optionValue(line.substr(equals + 1))};
}

// Checks no file itself: readConferezGroup passes only files that whyNotToRead accepted together
// with their includes. An include is read at its place in the file, so the lines after it override
// what it set.
void readGroupOf(const std::filesystem::path& file, ConferezGroup& group, int depth) {
    if (depth > 8)
        return;  // the library stops there too
    // Belongs to this one file: an included file starts outside any group, and the including file
    // goes on in its own group afterwards.
    bool inGroup = false;
    for (const OptionLine& line : optionLines(textOf(file))) {
        switch (line.kind) {
            case OptionLine::Kind::Include:
                if (!line.name.empty())
                    readGroupOf(platform::pathFromText(line.name), group, depth + 1);
                break;
            case OptionLine::Kind::IncludeFolder: {
                std::vector<std::filesystem::path> files;
                std::error_code error;
                const auto folder = platform::pathFromText(line.name);
                for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
                    const auto extension = entry.path().extension().string();
                    for (const char* known : kExtensions) {
                        if (extension == std::string(".") + known)
                            files.push_back(entry.path());
                    }
                }
                // A directory walk has no fixed order; sorting makes it certain which file's value
                // wins.
                std::sort(files.begin(), files.end());
                for (const auto& inside : files) readGroupOf(inside, group, depth + 1);
                break;
            }
            case OptionLine::Kind::Group:
            case OptionLine::Kind::UnclosedGroup:
                // An unclosed group also ends the current one, so the options after it are not
                // taken.
                inGroup = line.kind == OptionLine::Kind::Group && line.name == "conferez";
                break;
            case OptionLine::Kind::Option:
                // A key without a value leaves the value found earlier in place.
                if (inGroup && line.value) {
                    if (line.name == "host")
                        group.host = line.value;
                    else if (line.name == "user")
                        group.user = line.value;
                    else if (line.name == "database")
                        group.database = line.value;
                }
                break;
            case OptionLine::Kind::OtherDirective:
                break;
        }
    }
}

}  // namespace

std::vector<OptionLine> optionLines(const std::string& text) {
    std::vector<OptionLine> lines;
    // A last line without a line end is read too: in "a=1\nb" the second search finds nothing, the
    // end becomes the size, 5, and the next start, 6, stops the loop. The empty piece after a
    // final line end is dropped below.
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = trimmedText(text.substr(at, end - at));
        at = end + 1;
        if (!line.empty() && line[0] != '#' && line[0] != ';')
            lines.push_back(optionLine(line));
    }
    return lines;
}

namespace {

[[noreturn]] void refusePrivate(const std::string& called, const std::string& shown,
                                const std::string& why) {
    throw std::runtime_error(called + " " + shown + ": " + why);
}

// The text of a file of passwords, refused (naming it `shown`) unless it is private.
std::string privateText(const std::string& path, const std::string& called,
                        const std::string& shown) {
    const auto file = platform::pathFromText(path);
    if (platform::isSymbolicLink(file))
        refusePrivate(called, shown, "é um link simbólico; dê o caminho do próprio arquivo");
    std::optional<std::string> text;
    // A read failure is raised again in the same form as the other refusals, with the system's
    // reason in it.
    try {
        text = platform::readFileIfPresent(file);
    } catch (const std::system_error& e) {
        refusePrivate(called, shown, "não pôde ser lido (" + e.code().message() + ")");
    }
    // Comes before the check of permissions, so a missing file is reported as missing.
    if (!text)
        refusePrivate(called, shown, "não existe");
    if (auto why = platform::whyOthersMayReadOrWrite(file))
        refusePrivate(called, shown,
                      *why + ", que guarda senhas; torne-o privado (" + platform::kMakePrivateHint +
                          ") e tente de novo");
    return *text;
}

// A file that a file of passwords includes holds passwords too: as private as the file, named by
// its full path.
void checkPrivateInclude(const OptionLine& line, const std::string& path,
                         const std::string& called) {
    // Tested first, so that a folder gets the message that says what to write instead; the next
    // test would refuse it with the general one.
    if (line.kind == OptionLine::Kind::IncludeFolder)
        refusePrivate(called, path,
                      "'!includedir' não é aceito: inclua cada arquivo com '!include CAMINHO'");
    if (line.kind != OptionLine::Kind::Include || line.name.empty())
        refusePrivate(called, path, "a linha '" + line.text + "' não é '!include CAMINHO'");
    if (!platform::pathFromText(line.name).is_absolute())
        refusePrivate(called, path,
                      "'" + line.text + "': dê o caminho completo do arquivo incluído");
    // Called for its refusals alone, and the text is dropped. The name shown carries both files,
    // so the message tells where the include stands.
    privateText(line.name, called, path + ", arquivo incluído " + line.name);
}

}  // namespace

// Raises at the first line refused, so a caller gets either all the lines or none. Include lines
// stay in the result as they are, not replaced by the lines of the file they name.
std::vector<OptionLine> privateOptionLines(const std::string& path, const std::string& called) {
    std::vector<OptionLine> lines = optionLines(privateText(path, called, path));
    for (const OptionLine& line : lines) {
        if (line.kind == OptionLine::Kind::Include ||
            line.kind == OptionLine::Kind::IncludeFolder ||
            line.kind == OptionLine::Kind::OtherDirective)
            checkPrivateInclude(line, path, called);
    }
    return lines;
}

ConferezGroup readConferezGroup(const std::string& optionFile) {
    ConferezGroup group;
    try {
        std::vector<std::filesystem::path> files;
        if (!optionFile.empty()) {
            const auto file = platform::pathFromText(optionFile);
            // A named file that is refused leaves the list empty, and so the group; the default
            // files are not tried in its place.
            if (!whyNotToRead(file))
                files.push_back(file);
        } else {
            files = chooseDefaultOptionFiles().read;
        }
        // One group is filled across all the files, field by field: the host may come from one and
        // the user from another.
        for (const auto& file : files) readGroupOf(file, group, 0);
    } catch (const std::exception&) {
        // Values already collected are dropped too, so the window never starts from half a group.
        return {};  // the window still opens, with the values it always starts from
    }
    return group;
}

}  // namespace conferez::db
