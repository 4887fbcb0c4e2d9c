// The parser offers each line only to the patterns whose literal text it contains.
// These tests run that fast dispatch and the exhaustive one (every pattern, in order)
// over the same lines and demand identical results.
#include "cli/hhgen/corpus_writer.h"
#include "core/json/json_writer.h"
#include "core/parser/line_matchers.h"
#include "core/parser/pokerstars_parser.h"
#include "core/parser/regex_patterns.h"
#include "core/util/files.h"
#include "core/util/log.h"
#include "core/util/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace feltmark {
namespace {

// Both parsers take this constant clock, so nothing either draws from its clock can differ between
// the two runs and upset the JSON comparisons.
LocalDateTime fixedClock() { return LocalDateTime::fromParts(2024, 1, 1); }

// The two parsers differ only in dispatch mode; with the same hero and clock, any difference in
// output comes from dispatch.
const PokerStarsParser kFast("Hero", PokerStarsParser::Dispatch::fast, fixedClock);
const PokerStarsParser kExhaustive("Hero", PokerStarsParser::Dispatch::exhaustive, fixedClock);

// Reduces one parse to comparable text: none when no action is recognized, the action's JSON, or
// error: plus the message when parsing throws. Two dispatchers therefore agree only if they fail
// on the same line with the same message.
std::string outcome(const PokerStarsParser& parser, const std::string& line) {
    try {
        const auto action = parser.parseAction(line, Street::flop);
        if (!action) return "none";
        JsonWriter out;
        action->writeJson(out);
        return out.take();
    } catch (const std::exception& error) {
        return std::string("error: ") + error.what();
    }
}

// Builds the cross product of 11 names, 15 verbs, 7 amounts and 7 tails, which is 8085 lines, then
// adds 9 hand-picked lines for 8094 in all.
std::vector<std::string> trickyLines() {
    // Names carry text that other line shapes contain (colons, verbs, seat and bet wording), so
    // the literal-text dispatch offers such lines to extra patterns that must then behave as in
    // the exhaustive scan.
    const char* names[] = {"a", "Hero", "a: b", "x: folds", "Seat 1", "Uncalled bet (", "p collected q",
                           "Mr. X", "Kl\xC3\xA4us", " ", "z: calls $1"};
    const char* verbs[] = {": posts small blind ", ": posts big blind ", ": folds", ": checks", ": calls ",
                           ": bets ", ": raises ", ": shows [Ah Kd] (pair)", ": mucks hand", ": doesn't show hand",
                           " collected ", " collected $1 from ", ": shows [", ": ", " cashed out the hand for "};
    // Malformed amounts such as $1.2.3 and $. reach amount parsing, exercising the error branch of
    // outcome as well as the match branch.
    const char* amounts[] = {"", "$1", "1.50", "$1.2.3", "$.", "$1 to $2", "$0.3 to $0.4 and is all-in"};
    const char* tails[] = {"", " ", " and is all-in", " from pot", " from side pot", " x", "  "};
    std::vector<std::string> lines;
    for (const char* name : names) {
        for (const char* verb : verbs) {
            for (const char* amount : amounts) {
                for (const char* tail : tails) lines.push_back(std::string(name) + verb + amount + tail);
            }
        }
    }
    // Edge lines: an empty line, an action with no name, no space after the colon, a street marker
    // and a seat line that are not actions, and a collected line followed by fold text.
    for (const char* extra : {"Uncalled bet ($0.60) returned to Mr. X", "Uncalled bet (0.60) returned to ",
                              "Uncalled bet ($1.2.3) returned to a", ": folds", "a:folds", "*** FLOP *** [Ah Kd 2c]",
                              "Seat 1: a ($1 in chips)", "", "x collected $1 from pot: folds"}) {
        lines.emplace_back(extra);
    }
    return lines;
}

TEST(ParserDispatch, actionReaderAgreesOnEveryLine) {
    std::vector<std::string> lines = trickyLines();
    const std::string fixture = readTextFile(FELTMARK_TEST_DATA "/two_hands.txt");
    // Lines from the real fixture are added so ordinary hand lines are covered too.
    for (std::string_view line : splitTrimmedLines(fixture)) lines.emplace_back(line);
    // Streaming the line as the failure message names each line on which the dispatchers differ.
    for (const std::string& line : lines) EXPECT_EQ(outcome(kFast, line), outcome(kExhaustive, line)) << line;
}

struct FileOutcome {
    std::string json;
    std::vector<std::string> log;
};

// Parses a whole text, writing every hand into one JSON array and collecting each log line emitted
// meanwhile, so both output and diagnostics can be compared.
FileOutcome parseWith(const PokerStarsParser& parser, const std::string& text) {
    FileOutcome result;
    setLogSink([&](std::string_view line) { result.log.emplace_back(line); });
    JsonWriter out;
    out.beginArray();
    for (const HandPtr& hand : parser.parseFile(text)) hand->writeJson(out);
    out.endArray();
    // The sink captures result by reference, so it must be removed before result is returned and
    // its local copy destroyed.
    setLogSink({});
    result.json = out.take();
    return result;
}

// Comparing logs as well as JSON means both dispatchers must also reject the same hands with the
// same messages.
TEST(ParserDispatch, wholeFilesAgree) {
    std::string tricky;
    for (const std::string& line : trickyLines()) tricky += line + "\n";
    const std::string fixture = readTextFile(FELTMARK_TEST_DATA "/two_hands.txt");
    // The tricky lines placed inside a hand, before and after its summary.
    const std::size_t summary = fixture.find("*** SUMMARY ***");
    // Lines inserted before the summary marker are read as hand actions, and lines appended after
    // the summary are read as summary lines and trailing text. This relies on the fixture
    // containing the marker.
    const std::string mixed = fixture.substr(0, summary) + tricky + fixture.substr(summary) + tricky;
    for (const std::string& text : {fixture, mixed}) {
        const FileOutcome fast = parseWith(kFast, text);
        const FileOutcome exhaustive = parseWith(kExhaustive, text);
        EXPECT_EQ(fast.json, exhaustive.json);
        EXPECT_EQ(fast.log, exhaustive.log);
    }
}

// Renders acceptance and every group slot up to kMaxGroups, quoting captured text and writing -
// for an unset group, so an empty capture and a missing one compare as different.
std::string describe(bool matched, const RegexMatch& m) {
    if (!matched) return "no match";
    std::string text = "match";
    for (std::size_t i = 0; i < RegexMatch::kMaxGroups; ++i) {
        text += " | ";
        text += m.group(i) ? "'" + std::string(*m.group(i)) + "'" : "-";
    }
    return text;
}

// Every pattern against every line: the hand-written matcher and the regular expression
// agree on acceptance and on every captured group.
void expectMatchersAgree(const std::vector<std::string>& lines) {
    // The regular expressions serve as the reference each hand-written matcher is measured
    // against.
    const ParserPatterns& patterns = ParserPatterns::instance();
    for (const std::string& line : lines) {
        // Walks every pattern by casting its index, which relies on LinePattern values running
        // from 0 to kLinePatternCount - 1.
        for (int p = 0; p < kLinePatternCount; ++p) {
            const auto pattern = static_cast<LinePattern>(p);
            RegexMatch fast;
            RegexMatch reference;
            const bool fastMatched = matchLine(pattern, line, fast);
            const bool referenceMatched = patterns.get(pattern).search(line, reference);
            // ASSERT leaves this helper at the first disagreement, so one broken matcher cannot
            // flood the output across thousands of lines; the message names the regex and the
            // line.
            ASSERT_EQ(describe(fastMatched, fast), describe(referenceMatched, reference))
                << "pattern " << patterns.get(pattern).pattern() << "\nline: " << line;
        }
    }
}

// The added lines probe each pattern's edges: doubled or missing spaces, trailing text, empty
// names and brackets, unclosed brackets, odd currency text and repeated suffixes.
TEST(ParserDispatch, everyMatcherAgreesWithItsPatternOnTrickyLines) {
    std::vector<std::string> lines = trickyLines();
    for (const char* extra :
         {"PokerStars Hand #1:  Hold'em No Limit ($0.05/$0.10 USD) - 2024/01/15 21:04:33 CET [2024/01/15 15:04:33 ET]",
          "PokerStars Hand #1: Hold'em No Limit (0.05/0.10) - 2024/1/15 1:04:33 ET", "PokerStars Hand #1:Hold'em",
          "PokerStars Hand #12: Hold'em No Limit ($1/$2 U S D)", "PokerStars Hand #1: Hold'em No Limit ($1/$2)x",
          "PokerStars Hand #1: Hold'em No Limit ($1/$2  USD)", "PokerStars Hand #1: Hold'em No Limit ($1/$.)",
          "Table 'Alcor IV' 6-max Seat #3 is the button", "Table '' 6-max Seat #3 is the button",
          "Table 'It's' 9-max Seat #1 is the button", "Table 'x' 6-max Seat # is the button",
          "x 2024/01/15 21:04:33 CET", "2024/01/15 21:04:33", "1 2024/01/15 121:04:33 ET 2024/01/16 1:00:00 ET",
          "Seat 1: Hero ($10 in chips)", "Seat 1: Hero ($10 in chips)  ", "Seat 1: Hero ($10 in chips) x",
          "Seat 12: A (B) ($1.5 in chips) is sitting out", "Seat 1: ($1 in chips)", "Seat 1:  ($1 in chips)",
          "Seat 1: a ($1 in chips) ($2 in chips)", "Seat 1: a (button) showed [Ah Kd] and won ($1) with x (cashed out)",
          "Seat 1: a (button) (small blind) collected ($0.10)", "Seat 1: a b (x) showed [Ah] and lost",
          "Seat 1: a mucked [Ah Kd]", "Seat 1: a mucked []", "Seat 1: a showed [] and won ($1)",
          "Seat 1: a (b showed [Ah] and won ($1)", "Seat 1: a () showed [Ah] and lost",
          "Dealt to Hero [Ah Kd]", "Dealt to Hero [Ah Kd", "Dealt to  [Ah Kd] [2c 3c]", "Dealt to x [ah Kd] [Ah Kd]",
          "*** HOLE CARDS ***", "*** FLOP *** [Ah Kd 2c]", "*** FLOP *** [Ah Kd 2c", "*** TURN *** [Ah Kd 2c] [5s]",
          "*** TURN *** [] [5s] [6s]", "*** RIVER *** [Ah Kd 2c 5s] [7h]", "*** RIVER *** [x] [7h",
          "*** SHOW DOWN ***", "*** SUMMARY ***", "*** SUMMARY", "Total pot $0.80 | Rake $0.02",
          "Total pot $10.50 Main pot $8. Side pot $2.50. | Rake $0.50", "Total pot 5Rake 3", "Total pot 5 Rake x Rake 2",
          "Total pot $", "Uncalled bet ($1) returned to ", "a: shows [Ah Kd] (x) y)", "a: shows [Ah Kd] ())",
          "a: shows [Ah Kd] ()", "a: shows [Ah Kd] (pair)   ", "x (cashed out).", "x (cashed out)", "(cashed out)..",
          "Hero cashed out the hand for $15.82 | Cash Out Fee $0.32", "x: calls $1 and is all-in and is all-in"}) {
        lines.emplace_back(extra);
    }
    expectMatchersAgree(lines);
}

TEST(ParserDispatch, everyMatcherAgreesWithItsPatternOnAGeneratedCorpus) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "feltmark-dispatch-corpus";
    // Clearing first removes files left by an earlier run, so listHandHistoryFiles sees only this
    // corpus.
    std::filesystem::remove_all(folder);
    // A fixed seed makes the 3000 hands across 6 files the same on every run, so a failure
    // reproduces.
    hhgen::writeCorpus({.hands = 3000, .files = 6, .seed = 11, .hero = "Hero", .out = folder});
    std::vector<std::string> lines;
    std::string all;
    for (const auto& file : listHandHistoryFiles(folder)) {
        const std::string text = readTextFile(file);
        for (std::string_view line : splitTrimmedLines(text)) lines.emplace_back(line);
        const FileOutcome fast = parseWith(kFast, text);
        const FileOutcome exhaustive = parseWith(kExhaustive, text);
        EXPECT_EQ(fast.json, exhaustive.json) << file;
        EXPECT_EQ(fast.log, exhaustive.log) << file;
    }
    // Sorting and then erasing adjacent duplicates leaves each distinct line once, which matters
    // because the matcher check runs every pattern on every line.
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    expectMatchersAgree(lines);
    std::filesystem::remove_all(folder);
}

// Inputs kept from fuzzing: the seed corpus and every input that once found a fault.
TEST(ParserDispatch, fuzzInputsAgree) {
    for (const char* folder : {FELTMARK_FUZZ_DIR "/corpus", FELTMARK_FUZZ_DIR "/regressions"}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            // Reading in binary keeps every byte as stored, including carriage returns and invalid
            // UTF-8.
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::vector<std::string> lines;
            for (std::string_view line : splitTrimmedLines(text)) lines.emplace_back(line);
            // The unsplit file is also offered as one line, so the matchers face embedded line
            // breaks.
            lines.push_back(text);
            expectMatchersAgree(lines);
            // Only the JSON is compared here; the log output is not.
            EXPECT_EQ(parseWith(kFast, text).json, parseWith(kExhaustive, text).json) << entry.path();
        }
    }
}

}  // namespace
}  // namespace feltmark
