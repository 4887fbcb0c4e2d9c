#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "cli/hhgen/corpus_writer.h"

namespace feltmark::hhgen {

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr std::uint64_t kMaxHands = 100'000'000;

// The command line without the program name; nothing when it asks for help. Raises
// UsageError on anything that is not a valid request.
std::optional<CorpusOptions> parseArguments(std::span<const std::string_view> args);

std::string usageText();

}  // namespace feltmark::hhgen
