// libFuzzer target: the hand-written line matchers accept exactly the lines their
// patterns accept, with the same groups, and the fast and exhaustive parsers produce the
// same hands and the same log lines.
#include "core/json/json_writer.h"
#include "core/parser/line_matchers.h"
#include "core/parser/pokerstars_parser.h"
#include "core/parser/regex_patterns.h"
#include "core/util/log.h"
#include "core/util/text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> logged;

std::string parseAll(const feltmark::PokerStarsParser& parser, std::string_view text) {
    logged.clear();
    feltmark::JsonWriter out;
    out.beginArray();
    for (const feltmark::HandPtr& hand : parser.parseFile(text)) hand->writeJson(out);
    out.endArray();
    std::string result = out.take();
    for (const std::string& line : logged) result += "\n" + line;
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool installed = [] {
        feltmark::setLogSink([](std::string_view line) { logged.emplace_back(line); });
        return true;
    }();
    (void)installed;
    // Hands without a time in their header take the clock's; both parsers share a fixed one.
    constexpr auto fixedClock = [] { return feltmark::LocalDateTime::fromParts(2024, 1, 1); };
    static const feltmark::PokerStarsParser fast("Hero", feltmark::PokerStarsParser::Dispatch::fast, fixedClock);
    static const feltmark::PokerStarsParser exhaustive("Hero", feltmark::PokerStarsParser::Dispatch::exhaustive,
                                                       fixedClock);
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto& patterns = feltmark::ParserPatterns::instance();
    // Each line as the parser sees it, and the whole input as one line with line feeds.
    std::vector<std::string_view> lines = feltmark::splitTrimmedLines(text);
    lines.push_back(text);
    for (std::string_view line : lines) {
        for (int p = 0; p < feltmark::kLinePatternCount; ++p) {
            const auto pattern = static_cast<feltmark::LinePattern>(p);
            feltmark::RegexMatch fastMatch;
            feltmark::RegexMatch reference;
            const bool a = feltmark::matchLine(pattern, line, fastMatch);
            const bool b = patterns.get(pattern).search(line, reference);
            if (a != b || (a && !(fastMatch == reference))) {
                std::fprintf(stderr, "pattern %s disagrees on [%.*s]\n", patterns.get(pattern).pattern().c_str(),
                             static_cast<int>(line.size()), line.data());
                std::abort();
            }
        }
    }
    if (parseAll(fast, text) != parseAll(exhaustive, text)) std::abort();
    return 0;
}
