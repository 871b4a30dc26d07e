#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <io.h>
#include <knownfolders.h>
#include <sddl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <wincrypt.h>

#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <system_error>

#include "platform/AccessList.h"
#include "platform/System.h"

// Windows Error Reporting's own call (kernel32), whose MinGW header does not compile for
// Windows 7.
extern "C" HRESULT WINAPI WerSetFlags(DWORD flags);

namespace conferez::platform {

namespace {

constexpr DWORD kWerNoHeap = 1;  // WER_FAULT_REPORTING_FLAG_NOHEAP

std::string utf8(const wchar_t* text, int length) {
    if (length == 0)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, result.data(), size, nullptr, nullptr);
    return result;
}

[[noreturn]] void fail(DWORD error, const std::filesystem::path& path) {
    throw std::system_error(static_cast<int>(error), std::system_category(), pathText(path));
}

// A Windows handle, closed on every way out.
struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
};

// A folder of the user's profile as Windows knows it, never from the environment (which another
// program may have set, or left unset).
std::filesystem::path knownFolder(REFKNOWNFOLDERID which, const char* name) {
    PWSTR value = nullptr;
    const HRESULT result = SHGetKnownFolderPath(which, 0, nullptr, &value);
    std::filesystem::path folder;
    if (SUCCEEDED(result) && value != nullptr)
        folder = value;
    CoTaskMemFree(value);
    if (folder.empty() || !folder.is_absolute())
        throw std::system_error(static_cast<int>(result), std::system_category(),
                                std::string("pasta ") + name + " do usuário");
    return folder;
}

// LOAD_LIBRARY_SEARCH_SYSTEM32, which MinGW's headers declare for Windows 8 only.
constexpr DWORD kSearchSystem32 = 0x00000800;
using SetDefaultDllDirectoriesCall = BOOL(WINAPI*)(DWORD);

// Libraries loaded by name come from System32 only: never from the program's folder, the current
// folder or the PATH, where another user may have put one. Windows 7 has the call once updated
// (KB2533623); without it, the current folder at least leaves the search.
void loadLibrariesFromSystemOnly() {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto setDefault =
        kernel ? reinterpret_cast<SetDefaultDllDirectoriesCall>(
                     reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")))
               : nullptr;
    if (setDefault == nullptr || !setDefault(kSearchSystem32))
        SetDllDirectoryW(L"");
}

bool isConsole(DWORD which) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// A stream's bytes, UTF-8, shown on a console as the UTF-16 it takes: right whatever the console's
// code page and font, Windows 7 included. A character cut between two writes waits for its end.
class ConsoleBuffer : public std::streambuf {
  public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) {}

  protected:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof())
            pending_ += static_cast<char>(c);
        if (pending_.size() >= 4096)
            sync();
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize n) override {
        pending_.append(text, static_cast<std::size_t>(n));
        if (pending_.size() >= 4096)
            sync();
        return n;
    }
    int sync() override {
        std::size_t whole = pending_.size();
        // Back to the first byte of the last character; keep it if it is not complete.
        std::size_t start = whole;
        while (start > 0 && (static_cast<unsigned char>(pending_[start - 1]) & 0xC0) == 0x80)
            --start;
        if (start > 0) {
            const unsigned char lead = static_cast<unsigned char>(pending_[start - 1]);
            const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (whole - (start - 1) < length)
                whole = start - 1;
        }
        if (whole == 0)
            return 0;
        const int size =
            MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(whole), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(size), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(whole), wide.data(),
                            size);
        pending_.erase(0, whole);
        DWORD written = 0;
        return WriteConsoleW(console_, wide.data(), static_cast<DWORD>(wide.size()), &written,
                             nullptr)
                   ? 0
                   : -1;
    }

  private:
    HANDLE console_;
    std::string pending_;
};

// Standard output or error through a ConsoleBuffer when it is a console; a file or a pipe gets
// the bytes as they are.
void showOnConsole(DWORD which, std::ostream& stream) {
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    if (!GetConsoleMode(handle, &mode))
        return;
    // Lives as long as the process: the stream may be flushed by the last destructor of all.
    stream.rdbuf(new ConsoleBuffer(handle));
}

// The console's code pages as they were, put back when the process ends.
UINT savedOutputPage = 0;
UINT savedInputPage = 0;

void restoreCodePages() {
    if (savedOutputPage != 0)
        SetConsoleOutputCP(savedOutputPage);
    if (savedInputPage != 0)
        SetConsoleCP(savedInputPage);
}

}  // namespace

void prepareProcess() {
    // Windows has no counterpart of a process that nobody may read: another process of the same
    // user can read this one's memory. What can be done is to keep the heap, which holds the
    // password, out of a crash report.
    WerSetFlags(kWerNoHeap);
    loadLibrariesFromSystemOnly();
    showOnConsole(STD_OUTPUT_HANDLE, std::cout);
    showOnConsole(STD_ERROR_HANDLE, std::cerr);
    // Whatever else reaches the console as bytes (the C library's streams) is UTF-8 too. The
    // console shares its code pages with the shell that started the program.
    savedOutputPage = GetConsoleOutputCP();
    savedInputPage = GetConsoleCP();
    if (savedOutputPage != 0 || savedInputPage != 0) {
        SetConsoleOutputCP(CP_UTF8);
        SetConsoleCP(CP_UTF8);
        std::atexit(restoreCodePages);
    }
}

std::vector<std::string> arguments(int, char*[]) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> result;
    for (int k = 1; k < count; ++k) result.push_back(utf8(wide[k], lstrlenW(wide[k])));
    LocalFree(wide);
    return result;
}

std::optional<std::string> environmentVariable(const char* name) {
    const std::wstring wideName = pathFromText(name).wstring();
    const wchar_t* value = _wgetenv(wideName.c_str());
    if (value == nullptr)
        return std::nullopt;
    return utf8(value, lstrlenW(value));
}

std::filesystem::path pathFromText(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string pathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path userConfigFolder() {
    return knownFolder(FOLDERID_LocalAppData, "local de dados de aplicativos");
}

std::optional<std::filesystem::path> formerUserConfigFolder() {
    return knownFolder(FOLDERID_RoamingAppData, "de dados de aplicativos");
}

std::filesystem::path userDataFolder() {
    return knownFolder(FOLDERID_LocalAppData, "local de dados de aplicativos");
}

std::filesystem::path userCacheFolder() {
    return userDataFolder() / "conferez" / "cache";
}

void createPrivateFolder(const std::filesystem::path& folder) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
        return;
    if (folder.has_parent_path() && folder.parent_path() != folder)
        std::filesystem::create_directories(folder.parent_path(), error);
    PrivateDescriptor descriptor(true);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    if (!CreateDirectoryW(folder.c_str(), &attributes) && GetLastError() != ERROR_ALREADY_EXISTS)
        fail(GetLastError(), folder);
}

void createPrivateFile(const std::filesystem::path& file) {
    PrivateDescriptor descriptor(false);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    Handle h{CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &attributes,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (h.h == INVALID_HANDLE_VALUE)
        fail(GetLastError(), file);
}

bool isSymbolicLink(const std::filesystem::path& file) {
    std::error_code ignored;
    return std::filesystem::is_symlink(file, ignored);
}

bool othersMayRead(const std::filesystem::path& file) {
    return whyOthersMayReadOrWrite(file).has_value();
}

std::optional<std::string> whyOthersMayReadOrWrite(const std::filesystem::path& file) {
    auto reason = judgeFile(file, Judgement::ReadOrWrite);
    if (!reason)
        return std::nullopt;
    return "outros usuários podem ler ou alterar o arquivo (" + *reason + ")";
}

std::optional<std::string> whyOthersMayChange(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return std::nullopt;
    return judgeFile(path, Judgement::Change);
}

std::filesystem::path programFolder() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size =
            GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (size == 0)
            return {};
        if (size < name.size()) {
            name.resize(size);
            break;
        }
        name.resize(name.size() * 2);
    }
    return std::filesystem::path(name).parent_path();
}

std::string sealForUser(const std::string& secret) {
    DATA_BLOB in{static_cast<DWORD>(secret.size()),
                 reinterpret_cast<BYTE*>(const_cast<char*>(secret.data()))};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"conferez", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out))
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "CryptProtectData");
    std::string sealed(reinterpret_cast<const char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return sealed;
}

std::string unsealForUser(const std::string& sealed) {
    DATA_BLOB in{static_cast<DWORD>(sealed.size()),
                 reinterpret_cast<BYTE*>(const_cast<char*>(sealed.data()))};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out))
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "CryptUnprotectData");
    std::string secret(reinterpret_cast<const char*>(out.pbData), out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return secret;
}

void replacePrivateFile(const std::filesystem::path& file, const std::string& content) {
    std::filesystem::path temporary = file;
    // Of this thread of this process: two connections may write the same file at once.
    temporary += L"." + std::to_wstring(GetCurrentProcessId()) + L"." +
                 std::to_wstring(GetCurrentThreadId()) + L".tmp";
    {
        // Private from its first byte: the rename keeps the file's own access list.
        PrivateDescriptor descriptor(false);
        SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
        Handle h{CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr)};
        if (h.h == INVALID_HANDLE_VALUE)
            fail(GetLastError(), file);
        DWORD written = 0;
        const bool ok =
            content.empty() || (WriteFile(h.h, content.data(), static_cast<DWORD>(content.size()),
                                          &written, nullptr) &&
                                written == content.size());
        if (!ok || !FlushFileBuffers(h.h)) {
            const DWORD error = GetLastError();
            CloseHandle(h.h);
            h.h = INVALID_HANDLE_VALUE;
            DeleteFileW(temporary.c_str());
            fail(error, file);
        }
    }
    if (!MoveFileExW(temporary.c_str(), file.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileW(temporary.c_str());
        fail(error, file);
    }
}

std::optional<std::string> readFileIfPresent(const std::filesystem::path& file) {
    Handle h{CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (h.h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return std::nullopt;
        fail(error, file);
    }
    std::string content;
    char buffer[512];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h.h, buffer, sizeof buffer, &n, nullptr)) {
            const DWORD error = GetLastError();
            wipe(content);
            fail(error, file);
        }
        if (n == 0)
            break;
        content.append(buffer, n);
    }
    SecureZeroMemory(buffer, sizeof buffer);
    return content;
}

bool standardInputIsTerminal() {
    return isConsole(STD_INPUT_HANDLE);
}

bool standardErrorIsTerminal() {
    return isConsole(STD_ERROR_HANDLE);
}

std::string userName() {
    wchar_t name[257];
    DWORD size = 257;
    if (GetUserNameW(name, &size) && size > 0)
        return utf8(name, static_cast<int>(size - 1));
    return environmentVariable("USERNAME").value_or("?");
}

std::tm localTime(std::time_t moment) {
    std::tm local{};
    ::localtime_s(&local, &moment);
    return local;
}

void wipe(std::string& text) {
    SecureZeroMemory(text.data(), text.size());
    text.clear();
}

}  // namespace conferez::platform
