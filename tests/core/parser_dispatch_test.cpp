// The parser offers each line only to the patterns whose literal text it contains.
// These tests run that fast dispatch and the exhaustive one (every pattern, in order)
// over the same lines and demand identical results.
#include "core/json/json_writer.h"
#include "core/parser/pokerstars_parser.h"
#include "core/util/files.h"
#include "core/util/log.h"
#include "core/util/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace feltmark {
namespace {

const PokerStarsParser kFast("Hero", PokerStarsParser::Dispatch::fast);
const PokerStarsParser kExhaustive("Hero", PokerStarsParser::Dispatch::exhaustive);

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

std::vector<std::string> trickyLines() {
    const char* names[] = {"a", "Hero", "a: b", "x: folds", "Seat 1", "Uncalled bet (", "p collected q",
                           "Mr. X", "Kl\xC3\xA4us", " ", "z: calls $1"};
    const char* verbs[] = {": posts small blind ", ": posts big blind ", ": folds", ": checks", ": calls ",
                           ": bets ", ": raises ", ": shows [Ah Kd] (pair)", ": mucks hand", ": doesn't show hand",
                           " collected ", " collected $1 from ", ": shows [", ": ", " cashed out the hand for "};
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
    for (std::string_view line : splitTrimmedLines(fixture)) lines.emplace_back(line);
    for (const std::string& line : lines) EXPECT_EQ(outcome(kFast, line), outcome(kExhaustive, line)) << line;
}

struct FileOutcome {
    std::string json;
    std::vector<std::string> log;
};

FileOutcome parseWith(const PokerStarsParser& parser, const std::string& text) {
    FileOutcome result;
    setLogSink([&](std::string_view line) { result.log.emplace_back(line); });
    JsonWriter out;
    out.beginArray();
    for (const HandPtr& hand : parser.parseFile(text)) hand->writeJson(out);
    out.endArray();
    setLogSink({});
    result.json = out.take();
    return result;
}

TEST(ParserDispatch, wholeFilesAgree) {
    std::string tricky;
    for (const std::string& line : trickyLines()) tricky += line + "\n";
    const std::string fixture = readTextFile(FELTMARK_TEST_DATA "/two_hands.txt");
    // The tricky lines placed inside a hand, before and after its summary.
    const std::size_t summary = fixture.find("*** SUMMARY ***");
    const std::string mixed = fixture.substr(0, summary) + tricky + fixture.substr(summary) + tricky;
    for (const std::string& text : {fixture, mixed}) {
        const FileOutcome fast = parseWith(kFast, text);
        const FileOutcome exhaustive = parseWith(kExhaustive, text);
        EXPECT_EQ(fast.json, exhaustive.json);
        EXPECT_EQ(fast.log, exhaustive.log);
    }
}

}  // namespace
}  // namespace feltmark
