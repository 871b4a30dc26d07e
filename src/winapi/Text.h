#pragma once

#include <string>
#include <string_view>

// UTF-8 inside, UTF-16 at the Windows API.
namespace conferez::winapi {

std::wstring wide(std::string_view text);
std::string narrow(std::wstring_view text);

}  // namespace conferez::winapi
