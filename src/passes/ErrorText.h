#pragma once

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

}  // namespace conferez
