/*
 * Keeps one rounding-or-truncation choice per printer serial number in a map and mirrors it in a
 * text file, one line with mode, tab and serial number for each. The constructor checks and parses
 * the whole file and refuses it at the first bad line; lookups then use the map alone. set and
 * clear change the map and have store write the file out in full. Escaping on write and unescaping
 * on read are inverse steps, so the two must change together.
 */
#include "settings/PrinterModes.h"

#include <stdexcept>
#include <system_error>

#include "platform/System.h"
#include "settings/DefaultPassword.h"

namespace conferez::settings {

namespace {

// The position in this array is the IAT index kept in the map, and the words are the file format:
// reordering them changes what existing files mean, renaming them makes those files unreadable.
constexpr const char* kModeNames[] = {"arredondamento", "truncamento"};

[[noreturn]] void fail(const std::filesystem::path& file, const std::string& why) {
    throw std::runtime_error("O arquivo dos modos de IAT das impressoras " +
                             platform::pathText(file) + " não pôde ser usado: " + why + ".");
}

// A serial number on one line of the file: a tab, a line break and "%" written as %XX, so that
// any serial number the database holds reads back as itself.
std::string escaped(const std::string& serial) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : serial) {
        // The percent sign has to be escaped as well, or a serial number that contains "%09" would
        // read back with a tab.
        if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
            out += '%';
            // High half, then low half: a tab (9) gives "%09", a percent sign (37) gives "%25".
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::optional<std::string> unescaped(const std::string& text) {
    std::string out;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] != '%') {
            out += text[k];
            continue;
        }
        // Two characters must follow: for "%0" the test is 2 >= 2 and the text is refused, for
        // "%09" it is 2 >= 3 and reading goes on.
        if (k + 2 >= text.size())
            return std::nullopt;
        const std::string digits = text.substr(k + 1, 2);
        if (digits.size() != 2 || digits.find_first_not_of("0123456789ABCDEF") != std::string::npos)
            return std::nullopt;
        out += static_cast<char>(std::stoi(digits, nullptr, 16));
        k += 2;
    }
    return out;
}

}  // namespace

std::filesystem::path PrinterModes::defaultFile() {
    return settingsDirectory() / "iat-modes";
}

PrinterModes::PrinterModes(std::filesystem::path file) : file_(std::move(file)) {
    if (platform::isSymbolicLink(file_))
        fail(file_, "o caminho é um link simbólico, que não é seguido");
    std::optional<std::string> content;
    try {
        content = platform::readFileIfPresent(file_);
    } catch (const std::system_error& e) {
        fail(file_, e.code().message());
    }
    if (!content)
        return;
    // Comes after the return for a missing file, where there is nothing to judge, and before
    // parsing, so no mode of a refused file is taken.
    if (auto why = platform::whyOthersMayReadOrWrite(file_))
        fail(file_, *why + "; torne-o privado (" + platform::kMakePrivateHint + ")");
    std::size_t start = 0;
    int number = 0;
    while (start < content->size()) {
        std::size_t end = content->find('\n', start);
        if (end == std::string::npos)
            end = content->size();
        std::string line = content->substr(start, end - start);
        start = end + 1;
        // Blank lines are counted too, so the number in the error message matches the line shown
        // by an editor.
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const std::size_t tab = line.find('\t');
        const std::string mode = line.substr(0, tab);
        int index = -1;
        for (int m = 0; m < 2; ++m) {
            if (mode == kModeNames[m])
                index = m;
        }
        const std::optional<std::string> serial =
            tab == std::string::npos ? std::nullopt : unescaped(line.substr(tab + 1));
        if (index < 0 || !serial)
            fail(file_, "a linha " + std::to_string(number) + " não é 'modo<tab>série'");
        // A serial number listed twice keeps the mode of its last line.
        modes_[*serial] = index;
    }
}

std::optional<int> PrinterModes::mode(const std::string& serial) const {
    const auto it = modes_.find(serial);
    if (it == modes_.end())
        return std::nullopt;
    return it->second;
}

int PrinterModes::modeOr(const std::string& serial, int fallback) const {
    return mode(serial).value_or(fallback);
}

void PrinterModes::set(const std::string& serial, std::optional<int> iatMode) {
    // Two empty optionals are equal too, so removing a mode that was not kept writes nothing.
    if (mode(serial) == iatMode)
        return;
    // Any value but 0 is kept as 1, so store can use it as an index into kModeNames.
    if (iatMode)
        modes_[serial] = *iatMode == 0 ? 0 : 1;
    else
        modes_.erase(serial);
    store();
}

void PrinterModes::clear() {
    modes_.clear();
    store();
}

void PrinterModes::store() const {
    std::string content;
    for (const auto& [serial, index] : modes_)
        content += std::string(kModeNames[index]) + "\t" + escaped(serial) + "\n";
    try {
        if (!file_.parent_path().empty())
            platform::createPrivateFolder(file_.parent_path());
        platform::replacePrivateFile(file_, content);
    } catch (const std::system_error& e) {
        fail(file_, e.code().message());
    }
}

}  // namespace conferez::settings
