#pragma once

#include <string>

namespace conferez::cli {

// The connection's password: CONFEREZ_PASSWORD when it is set (even empty), else the default
// password setting when one is configured, else typed on the terminal with echo off, else
// (no terminal) empty. Raises std::runtime_error when the setting cannot be read.
std::string connectionPassword(const std::string& user, const std::string& host);

}  // namespace conferez::cli
