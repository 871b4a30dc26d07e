/*
 * Hands the file to the shell, which opens it with the program registered for that kind of file,
 * and turns a refusal into an exception that names the file.
 */
#include "winapi/PageOpener.h"

#include <windows.h>

#include <shellapi.h>

#include <stdexcept>

#include "winapi/Text.h"

namespace conferez::winapi {

void ShellPageOpener::open(const std::filesystem::path& file) {
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // Values up to 32 are errors.
    if (result <= 32)
        throw std::runtime_error("Não foi possível abrir " + narrow(file.wstring()) +
                                 " no navegador");
}

}  // namespace conferez::winapi
