#pragma once

#include <optional>
#include <string>

namespace conferez::winapi {

// A small modal window that asks for the connection's default password: a caption, an edit that
// shows "*" for every character, "OK" and "Cancelar". Returns the password typed (UTF-8), nullopt
// when the operator cancels or closes it.
std::optional<std::string> askDefaultPassword();

}  // namespace conferez::winapi
