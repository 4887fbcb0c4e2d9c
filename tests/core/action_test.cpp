/*
 * Checks PokerAction's display text for each action type, the name lookups for Street and
 * ActionType, and a JSON round trip through JsonWriter and json::withDocument. The action helper
 * builds an action for player Hero with only the fields a case needs.
 */
#include "core/json/json_read.h"
#include "core/json/json_writer.h"
#include "core/models/action.h"
#include "core/util/errors.h"

#include <gtest/gtest.h>

namespace feltmark {
namespace {

PokerAction action(ActionType type, std::optional<double> amount = std::nullopt,
                   std::optional<double> toAmount = std::nullopt, bool allIn = false) {
    PokerAction a;
    a.playerName = "Hero";
    a.type = type;
    a.amount = amount;
    a.toAmount = toAmount;
    a.isAllIn = allIn;
    return a;
}

TEST(PokerAction, displayStrings) {
    PokerAction shown = action(ActionType::shows);
    shown.shownCards = CardPair{Card::fromNotation("Ah"), Card::fromNotation("Kd")};
    // `described` is a copy of `shown` with a hand description added, so the two cases differ only
    // in the suffix.
    PokerAction described = shown;
    described.handDescription = "high card Ace";
    struct Case {
        PokerAction action;
        const char* text;
    };
    const Case cases[] = {
        {action(ActionType::folds), "Hero folds"},
        {action(ActionType::checks), "Hero checks"},
        {action(ActionType::calls, 0.1), "Hero calls $0.10"},
        {action(ActionType::calls, 2.5, std::nullopt, true), "Hero calls $2.50 and is all-in"},
        {action(ActionType::bets, 1.2), "Hero bets $1.20"},
        {action(ActionType::raises, 0.3, 0.4), "Hero raises $0.30 to $0.40"},
        {action(ActionType::raises, 9.27, 10.42, true), "Hero raises $9.27 to $10.42 and is all-in"},
        {action(ActionType::posts, 0.05, std::nullopt, true), "Hero posts $0.05"},
        {action(ActionType::shows), "Hero shows"},
        {shown, "Hero shows [Ah Kd]"},
        {described, "Hero shows [Ah Kd] (high card Ace)"},
        {action(ActionType::mucks), "Hero mucks hand"},
        {action(ActionType::doesntShow), "Hero doesn't show hand"},
        {action(ActionType::collected, 0.78), "Hero collected $0.78"},
        {action(ActionType::returned, 0.6), "Hero returned $0.60"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.action.toDisplayString(), c.text);
}

TEST(Street, fromNameTakesValueNamesThenLabelsIgnoringCase) {
    EXPECT_EQ(streetFromName("flop"), Street::flop);
    EXPECT_EQ(streetFromName("FLOP"), Street::flop);
    EXPECT_EQ(streetFromName("Showdown"), Street::showdown);
    // "Showdown" matches regardless of case, while an unknown name throws FormatError.
    EXPECT_THROW(streetFromName("fourth"), FormatError);
}

TEST(ActionType, fromNameTakesValueNamesThenExactLabels) {
    EXPECT_EQ(actionTypeFromName("doesntShow"), ActionType::doesntShow);
    EXPECT_EQ(actionTypeFromName("Raise"), ActionType::raises);
    // A label must match exactly: "Raise" is accepted but "raise" is not.
    EXPECT_THROW(actionTypeFromName("raise"), FormatError);
}

TEST(PokerAction, jsonReadsBackAndDefaultsMissingKeys) {
    PokerAction original = action(ActionType::raises, 0.3, 0.4, true);
    original.street = Street::turn;
    JsonWriter out;
    original.writeJson(out);
    // withDocument parses the text and hands its root to the lambda, and requireObject insists the
    // root is an object.
    const PokerAction copy = json::withDocument(out.str(), [](const json::Element& root) {
        return PokerAction::fromJson(json::requireObject(root, "action"));
    });
    // The display string covers the type, both amounts and the all-in flag, so comparing it checks
    // all of them at once.
    EXPECT_EQ(copy.toDisplayString(), original.toDisplayString());
    EXPECT_EQ(copy.street, Street::turn);

    const PokerAction sparse = json::withDocument(
        R"({"playerName":"V","type":"shows","street":"river","shownCards":["Ah"]})",
        [](const json::Element& root) { return PokerAction::fromJson(json::requireObject(root, "action")); });
    // Missing keys become defaults, and a shownCards list with a single card yields no shown
    // cards.
    EXPECT_FALSE(sparse.isAllIn);
    EXPECT_FALSE(sparse.amount);
    EXPECT_FALSE(sparse.shownCards);
}

}  // namespace
}  // namespace feltmark
