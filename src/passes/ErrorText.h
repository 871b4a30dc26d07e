#pragma once

#include <exception>
#include <optional>
#include <string>

namespace conferez {

// The text the error box shows for an error's message: a full stop is added after a non-empty
// message whose last character sorts after ".", so nothing is added after ".", " ", "," or "-".
// Works on UTF-8: the last byte of a multi-byte character is above "." as its character is.
inline std::string errorText(std::string message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    return message;
}

// The message of the exception being handled; "Erro desconhecido" for one that is not a
// std::exception. Call it only inside a catch block.
inline std::string currentErrorMessage() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Erro desconhecido";
    }
}

// The exception being handled as the operator reads it: its message with the error box's rule.
inline std::string currentErrorText() {
    return errorText(currentErrorMessage());
}

// A stored error as the operator reads it; none for no error.
inline std::optional<std::string> errorTextOf(const std::exception_ptr& error) {
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (...) {
        return currentErrorText();
    }
}

}  // namespace conferez
