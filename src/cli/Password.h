#pragma once

#include <string>

namespace conferez::cli {

// The connection's password: CONFEREZ_PASSWORD when it is set (even empty), else the default
// password setting when one is configured, else typed on the terminal with echo off. Raises
// std::runtime_error, in Portuguese, when the setting cannot be read and when there is no
// terminal to ask on: never an empty password that nobody chose.
std::string connectionPassword(const std::string& user, const std::string& host);

}  // namespace conferez::cli
