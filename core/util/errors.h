#pragma once

#include <stdexcept>
#include <string>

namespace feltmark {

// Raised when text from a hand history or stored data does not decode.
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace feltmark
