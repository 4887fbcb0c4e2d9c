/*
 * Turns the argument list into CorpusOptions. Flags are read as flag-value pairs and numbers are
 * parsed strictly. Once the whole list is read, the required flags and ranges are checked. Every
 * error is a UsageError whose message names the flag at fault.
 */
#include "cli/hhgen/options.h"

#include <algorithm>
#include <charconv>

#include "cli/hhgen/player_names.h"

namespace feltmark::hhgen {
namespace {

std::uint64_t parseCount(std::string_view flag, std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits. from_chars takes no sign for an unsigned type, trailing
    // characters fail the end check, and values too large for uint64 report an error, so "12x" and
    // "-3" both throw.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        throw UsageError(std::string(flag) + " needs a whole number, not '" + std::string(text) + "'");
    }
    return value;
}

}  // namespace

std::optional<CorpusOptions> parseArguments(std::span<const std::string_view> args) {
    CorpusOptions options;
    std::optional<std::uint64_t> hands;
    std::optional<std::uint64_t> files;
    bool haveOut = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view flag = args[i];
        // Help is honoured only if it comes before any error; arguments after it are not examined.
        if (flag == "--help" || flag == "-h") return std::nullopt;
        // Every other flag takes the next argument as its value, so any flag left at the end with
        // nothing after it fails here.
        if (i + 1 >= args.size()) throw UsageError("unknown option or missing value: " + std::string(flag));
        const std::string_view value = args[++i];
        // If a flag is repeated, its last value wins.
        if (flag == "--hands") {
            hands = parseCount(flag, value);
        } else if (flag == "--files") {
            files = parseCount(flag, value);
        } else if (flag == "--seed") {
            options.seed = parseCount(flag, value);
        } else if (flag == "--hero") {
            // The hero name is checked by the same rule applied to generated opponents.
            if (!isWritableName(value))
                throw UsageError("--hero cannot be written in a hand history: '" + std::string(value) + "'");
            options.hero = value;
        } else if (flag == "--out") {
            if (value.empty()) throw UsageError("--out needs a folder");
            options.out = std::string(value);
            haveOut = true;
        } else {
            throw UsageError("unknown option: " + std::string(flag));
        }
    }
    if (!hands) throw UsageError("--hands is required");
    if (!haveOut) throw UsageError("--out is required");
    if (*hands < 1 || *hands > kMaxHands)
        throw UsageError("--hands must be between 1 and " + std::to_string(kMaxHands));
    options.hands = *hands;
    // The default is one file per 500 hands, with at least one: 1200 hands give 2 files and 300
    // give 1.
    options.files = files.value_or(std::max<std::uint64_t>(1, *hands / 500));
    // Each file must get at least one hand, so there cannot be more files than hands.
    if (options.files < 1 || options.files > options.hands) throw UsageError("--files must be between 1 and --hands");
    return options;
}

std::string usageText() {
    return "usage: hhgen --hands N [--files F] [--seed S] [--hero NAME] --out DIR\n"
           "Writes N simulated PokerStars No Limit Hold'em cash hands in F files (default N/500,\n"
           "at least 1) into DIR, with DIR/expected.tsv giving the hero's net result of every\n"
           "hand in cents. The same arguments always give the same bytes (seed default 1,\n"
           "hero default \"Hero\").\n";
}

}  // namespace feltmark::hhgen
