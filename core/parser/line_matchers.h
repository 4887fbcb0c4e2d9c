#pragma once

#include "core/parser/regex.h"
#include "core/parser/regex_patterns.h"

#include <cstddef>
#include <string_view>

namespace feltmark {

// Hand-written recognisers for the line patterns. Each accepts exactly the lines its
// pattern accepts and captures the same groups (the patterns stay the reference: tests
// and a fuzzer compare the two on the same lines). They exist because a regular
// expression per line costs several times more than reading the line.
// `singleLine` promises that the line holds no line feed (lines split at them never do).
bool matchLine(LinePattern pattern, std::string_view line, RegexMatch& match, std::size_t from = 0,
               bool singleLine = false);

}  // namespace feltmark
