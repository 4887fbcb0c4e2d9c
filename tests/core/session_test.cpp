/*
 * Checks how sessions summarise hands from the hero's side, how a Session survives a trip through
 * JSON, and how reading rejects damaged JSON. Sessions are written with JsonWriter through toJson
 * and read back with simdjson's on-demand parser through readSession, so each test goes through
 * the same write and read path the application uses.
 */
#include "core/json/json_writer.h"
#include "core/models/session.h"
#include "core/util/errors.h"
#include "tests/core/test_support.h"

#include <gtest/gtest.h>

namespace feltmark {
namespace {

using testing::makeHand;
using testing::makeSession;

const LocalDateTime kDay = LocalDateTime::fromParts(2024, 1, 15);

// Wraps the text in a padded_string because simdjson's parser needs extra padding bytes after the
// input; the parser and document live only for this call, and Session::fromJson copies out what it
// needs.
Session readSession(const std::string& json) {
    simdjson::ondemand::parser parser;
    const simdjson::padded_string padded(json);
    simdjson::ondemand::document document = parser.iterate(padded);
    simdjson::ondemand::object object = document.get_object();
    return Session::fromJson(object);
}

std::string toJson(const Session& session) {
    JsonWriter out;
    session.writeJson(out);
    return out.take();
}

TEST(SessionSummary, countsFromTheHerosPointOfView) {
    const ShowdownInfo heroWon{"Hero", std::nullopt, std::nullopt, true, false};
    const ShowdownInfo heroLost{"Hero", std::nullopt, std::nullopt, false, false};
    const ShowdownInfo otherWon{"Villain", std::nullopt, std::nullopt, true, false};
    // Hand 5 is built without a hero, so its 3.0 profit and its showdowns are left out. Net profit
    // is 1.5 - 2.25 + 0 + 0.4 = -0.35, and the biggest win stays 1.5. The three showdowns match
    // the Hero entries in hands 1 and 2, and one of them was won.
    const SessionSummary summary = SessionSummary::fromHands({
        makeHand("1", kDay, 1.5, "T", {heroWon, heroLost}),
        makeHand("2", kDay, -2.25, "T", {heroLost, otherWon}),
        makeHand("3", kDay, 0.0),
        makeHand("4", kDay, 0.4),
        makeHand("5", kDay, 3.0, "T", {otherWon, heroWon}, /*withHero=*/false),
    });
    EXPECT_EQ(summary.totalHands, 5);
    EXPECT_EQ(summary.handsWon, 2);  // the break-even hand and the hand without a hero count as neither
    EXPECT_EQ(summary.handsLost, 1);
    EXPECT_DOUBLE_EQ(summary.netProfit, -0.35);
    EXPECT_DOUBLE_EQ(summary.biggestWin, 1.5);
    EXPECT_DOUBLE_EQ(summary.biggestLoss, -2.25);
    EXPECT_EQ(summary.showdowns, 3);
    EXPECT_EQ(summary.showdownsWon, 1);
    EXPECT_EQ(summary.toString(), "SessionSummary(5 hands, $-0.35)");

    // With no hands, the extremes come out as 0 rather than as sentinel values.
    const SessionSummary empty = SessionSummary::fromHands({});
    EXPECT_EQ(empty.totalHands, 0);
    EXPECT_EQ(empty.biggestWin, 0);
    EXPECT_EQ(empty.biggestLoss, 0);
}

TEST(Session, jsonRoundTripKeepsEveryFieldAndHand) {
    const Session session = makeSession(
        "20240115_1", kDay, {makeHand("11", kDay, 1.25), makeHand("12", LocalDateTime::fromParts(2024, 1, 16, 0, 5), -0.5)});
    const std::string json = toJson(session);
    const Session read = readSession(json);
    EXPECT_EQ(read.id, session.id);
    EXPECT_EQ(read.filename, session.filename);
    EXPECT_EQ(read.filePath, session.filePath);
    EXPECT_EQ(read.date, session.date);
    EXPECT_EQ(read.tableName, session.tableName);
    EXPECT_EQ(read.stakes, session.stakes);
    // The summary is rebuilt from the hands: 1.25 + (-0.5) = 0.75.
    EXPECT_EQ(read.summary.netProfit, 0.75);
    ASSERT_EQ(read.hands.size(), 2u);
    EXPECT_DOUBLE_EQ(read.hands[1]->heroProfit(), -0.5);
    // Writing the read-back session again must give the same bytes, so no field is lost or
    // reformatted.
    EXPECT_EQ(toJson(read), json);
    EXPECT_EQ(session.toString(), "Session(Alcor IV, 2024-01-15T00:00:00.000, 2 hands)");
}

TEST(Session, aMissingOrMistypedKeyFailsTheWholeSession) {
    const std::string json = toJson(makeSession("s", kDay, {makeHand("1", kDay, 1)}));
    // Each pair replaces the first match of its left text with its right text. That removes a key,
    // gives a wrong type, gives a date that cannot be parsed, gives a fractional count, or adds a
    // hand that is not an object.
    const std::vector<std::pair<std::string, std::string>> damage = {
        {R"("id":"s",)", ""},
        {R"("stakes":"$0.05/$0.10",)", ""},
        {R"("date":"2024-01-15T00:00:00.000")", R"("date":"yesterday")"},
        {R"("totalHands":1,)", ""},
        {R"("netProfit":1,)", R"("netProfit":"1",)"},
        {R"("showdownsWon":0)", R"("showdownsWon":0.5)"},
        {R"("hands":[)", R"("hands":[7,)"},
    };
    for (const auto& [from, to] : damage) {
        std::string broken = json;
        const std::size_t at = broken.find(from);
        // Stops the test if the writer's output no longer contains the pattern; otherwise the
        // replace below would use npos.
        ASSERT_NE(at, std::string::npos) << from;
        broken.replace(at, from.size(), to);
        // Each damage must make the whole read fail with FormatError; the first 200 characters of
        // the damaged text are printed if it does not.
        EXPECT_THROW(readSession(broken), FormatError) << broken.substr(0, 200);
    }
}

}  // namespace
}  // namespace feltmark
