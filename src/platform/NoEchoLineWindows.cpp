#include <windows.h>

#include <iostream>
#include <string>

#include "platform/NoEchoLine.h"

namespace conferez::platform {

namespace {

// What the console handler needs to put the console back, written before it is installed.
HANDLE input = INVALID_HANDLE_VALUE;
DWORD savedMode = 0;
volatile LONG echoIsOff = 0;

// Ctrl+C, Ctrl+Break or a closed window at the prompt: echo back on, then the default handling.
BOOL WINAPI restoreConsole(DWORD) {
    if (echoIsOff)
        SetConsoleMode(input, savedMode);
    return FALSE;
}

std::string utf8(const std::wstring& text) {
    if (text.empty())
        return {};
    const int length = static_cast<int>(text.size());
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, result.data(), size, nullptr, nullptr);
    SecureZeroMemory(const_cast<wchar_t*>(text.data()), text.size() * sizeof(wchar_t));
    return result;
}

// One line typed at the console, read as UTF-16 so that any character the keyboard gives comes
// through, whatever the console's code page.
std::string readConsoleLine() {
    std::wstring line;
    wchar_t buffer[256];
    for (;;) {
        DWORD n = 0;
        if (!ReadConsoleW(input, buffer, 256, &n, nullptr) || n == 0)
            break;
        line.append(buffer, n);
        if (line.back() == L'\n')
            break;
    }
    SecureZeroMemory(buffer, sizeof buffer);
    while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r')) line.pop_back();
    return utf8(line);
}

}  // namespace

std::string readLineWithoutEcho(const std::string& prompt) {
    input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(input, &mode)) {
        std::string line;
        std::getline(std::cin, line);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return line;
    }
    savedMode = mode;
    echoIsOff = 1;
    SetConsoleCtrlHandler(restoreConsole, TRUE);
    SetConsoleMode(input, (mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT |
                              ENABLE_PROCESSED_INPUT);
    // Echo goes off before the prompt shows, so nothing typed after it can appear.
    std::cerr << prompt << std::flush;
    std::string line = readConsoleLine();
    SetConsoleMode(input, savedMode);
    echoIsOff = 0;
    SetConsoleCtrlHandler(restoreConsole, FALSE);
    // The console echoed no line break either.
    std::cerr << '\n' << std::flush;
    return line;
}

}  // namespace conferez::platform
