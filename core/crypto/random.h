#pragma once

#include <cstddef>
#include <string>

namespace feltmark {

// Bytes from the operating system's cryptographic generator.
std::string randomBytes(std::size_t count);

// A random (version 4) UUID in its 36-character text form.
std::string randomUuid();

}  // namespace feltmark
