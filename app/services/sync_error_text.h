#pragma once

#include <exception>
#include <string>

namespace feltmark {

// How a failed sync run is told to the user: the service out of reach, a request without
// an answer, an answer with a failing status, or the error's own text.
std::string syncErrorText(const std::exception& error);

}  // namespace feltmark
