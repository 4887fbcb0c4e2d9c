/*
 * Tests the session state layer. It covers virtual day sessions, which gather the hands of every
 * file played on one local date, and session and hand lookup in a SessionList. It also covers the
 * hand filters and sorts, SessionState copies and their cached derived values, the selection kept
 * after a reload, and the go-to-hand search. Most cases use twoDays, whose hand 2004 sits after
 * midnight in a file dated the 15th. That hand shows days are grouped by each hand's own time, not
 * by the file's date.
 */
#include "core/state/day_session.h"
#include "core/state/hand_filters.h"
#include "core/state/session_selection.h"
#include "core/state/session_state.h"

#include "tests/core/chart_test_support.h"
#include "tests/core/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace feltmark {
namespace {

using testing::makeHand;
using testing::makeSession;

// Collects hand ids in list order so that orders can be compared in one assertion.
std::vector<std::string> idsOf(const HandList& hands) {
    std::vector<std::string> ids;
    for (const HandPtr& hand : hands) ids.push_back(hand->metadata().handId);
    return ids;
}

// Sets only the player and the win flag; the other ShowdownInfo fields are empty or false.
ShowdownInfo shown(const std::string& player, bool won) {
    return ShowdownInfo{player, std::nullopt, std::nullopt, won, false};
}

// Two files of 15 January 2024 and one of the 16th, newest first; hand 2004 is played
// after midnight in a file dated the 15th.
SessionListPtr twoDays() {
    // The last makeSession argument is the table name; later tests read it back through tableName.
    return SessionList::make({
        makeSession("s3", at(2024, 1, 16), {makeHand("3001", at(2024, 1, 16, 20), 1.00, "Cor")}, "Cor"),
        makeSession("s2", at(2024, 1, 15),
                    {makeHand("2001", at(2024, 1, 15, 21), -0.50, "Bet"),
                     makeHand("2004", at(2024, 1, 16, 0, 30), 0.25, "Bet", {shown("Hero", true)})},
                    "Bet"),
        makeSession("s1", at(2024, 1, 15),
                    {makeHand("1001", at(2024, 1, 15, 20), 2.00, "Alp"), makeHand("1002", at(2024, 1, 15, 22), 0)},
                    "Alp"),
    });
}

// Starts from a default state and sets only the list and the optional selected session and hand.
SessionState stateOn(SessionListPtr sessions, std::optional<std::string> sessionId = std::nullopt,
                     std::optional<std::string> handId = std::nullopt) {
    return SessionState().copyWith({.sessions = std::move(sessions),
                                    .currentSessionId = std::move(sessionId),
                                    .currentHandId = std::move(handId)});
}

// ---- day ids and virtual day sessions ---------------------------------------------

TEST(DayIdTest, NamesTheLocalDateAndReadsBack) {
    // A day id is "date-" plus the local date as YYYYMMDD. A day key needs a zero-padded month and
    // day, so "2024-1-15" is refused.
    EXPECT_EQ(dayIdFor(at(2024, 1, 15, 23, 59)), "date-20240115");
    EXPECT_EQ(dayIdForDayKey("2024-01-15"), "date-20240115");
    EXPECT_EQ(dayIdForDayKey("2024-1-15"), std::nullopt);
    EXPECT_EQ(parseDayId("date-20240229"), at(2024, 2, 29));
    // Each of these is refused: a wrong length, a non-digit, month 13, 29 February of a non-leap
    // year, a wrong prefix, no prefix, and an empty id.
    for (const char* bad : {"date-2024011", "date-202401150", "date-2024011x", "date-20241301", "date-20230229",
                            "day-20240115", "20240115", ""}) {
        EXPECT_EQ(parseDayId(bad), std::nullopt) << bad;
    }
}

// Null and unknown ids give nullptr, and so do a well-formed day id with no hands and a malformed
// day id. A real id returns a pointer to the list's own element.
TEST(ResolveCurrentSessionTest, RealIdsDayIdsAndNothing) {
    const SessionListPtr sessions = twoDays();
    EXPECT_EQ(resolveCurrentSession(sessions, std::nullopt), nullptr);
    EXPECT_EQ(resolveCurrentSession(sessions, "s2").get(), &(*sessions)[1]);
    EXPECT_EQ(resolveCurrentSession(sessions, "nope"), nullptr);
    EXPECT_EQ(resolveCurrentSession(sessions, "date-20240117"), nullptr);
    EXPECT_EQ(resolveCurrentSession(sessions, "date-2024011"), nullptr);

    // A day id builds a virtual session with fixed names, stakes "Mixed", an empty file path and
    // the day's date.
    const SessionPtr day = resolveCurrentSession(sessions, "date-20240115");
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(day->id, "date-20240115");
    EXPECT_EQ(day->filename, "All tables");
    EXPECT_EQ(day->tableName, "All tables");
    EXPECT_EQ(day->filePath, "");
    EXPECT_EQ(day->stakes, "Mixed");
    EXPECT_EQ(day->date, at(2024, 1, 15));
    // Across files, oldest first; the hand after midnight belongs to the next day.
    EXPECT_EQ(idsOf(day->hands), (std::vector<std::string>{"1001", "2001", "1002"}));
    // The summary covers 1001 (+2.00), 2001 (-0.50) and 1002 (0). That is one hand won and one
    // lost, with the zero counted as neither, for a net of 1.50.
    EXPECT_EQ(day->summary.totalHands, 3);
    EXPECT_EQ(day->summary.handsWon, 1);
    EXPECT_EQ(day->summary.handsLost, 1);
    EXPECT_DOUBLE_EQ(day->summary.netProfit, 1.50);
    EXPECT_DOUBLE_EQ(day->summary.biggestWin, 2.00);
    EXPECT_DOUBLE_EQ(day->summary.biggestLoss, -0.50);

    const SessionPtr next = resolveCurrentSession(sessions, "date-20240116");
    ASSERT_NE(next, nullptr);
    // Hand 2004, from a file dated the 15th, joins the 16th ahead of 3001 by time, and its winning
    // hero showdown is counted.
    EXPECT_EQ(idsOf(next->hands), (std::vector<std::string>{"2004", "3001"}));
    EXPECT_EQ(next->summary.showdowns, 1);
    EXPECT_EQ(next->summary.showdownsWon, 1);
    // Built once per list: the same day resolves to the same session.
    EXPECT_EQ(resolveCurrentSession(sessions, "date-20240116"), next);
}

// Both sessions have id "dup" and both hold a hand "h". The later entry in the list wins both
// lookups, even though it is older by date. findHand still finds hands that only one session
// holds, gives nullptr for unknown and empty ids, and allHands keeps all four hands.
TEST(SessionListTest, ALaterSessionOrHandWithTheSameIdWins) {
    const HandPtr first = makeHand("h", at(2024, 1, 2, 9), 1);
    const HandPtr second = makeHand("h", at(2024, 1, 1, 9), 2);
    const SessionListPtr sessions = SessionList::make(
        {makeSession("dup", at(2024, 1, 2), {makeHand("a", at(2024, 1, 2, 8), 1), first}, "First"),
         makeSession("dup", at(2024, 1, 1), {second, makeHand("z", at(2024, 1, 1, 10), 1)}, "Second")});
    EXPECT_EQ(resolveCurrentSession(sessions, "dup")->tableName, "Second");
    EXPECT_EQ(sessions->findHand("h"), second);
    EXPECT_EQ(sessions->findHand("a")->metadata().handId, "a");
    EXPECT_EQ(sessions->findHand("z")->metadata().handId, "z");
    EXPECT_EQ(sessions->findHand("b"), nullptr);
    EXPECT_EQ(sessions->findHand(""), nullptr);
    EXPECT_EQ(sessions->allHands().size(), 4u);
}

class DaySessionAroundSummerTime : public InBerlin {};

// Hands at 23:30 on the 23-hour and the 25-hour day stay on that day, and hands just after
// midnight move to the next. Days therefore follow local calendar dates, not fixed 24-hour spans.
TEST_F(DaySessionAroundSummerTime, EachDayHoldsExactlyItsOwnHands) {
    // Berlin's 31 March 2024 lasts 23 hours and 27 October 2024 lasts 25.
    const SessionListPtr sessions = SessionList::make({makeSession(
        "s", at(2024, 3, 30),
        {makeHand("a", at(2024, 3, 31, 0, 30), 1), makeHand("b", at(2024, 3, 31, 23, 30), 1),
         makeHand("c", at(2024, 4, 1, 0, 30), 1), makeHand("d", at(2024, 10, 27, 23, 30), 1),
         makeHand("e", at(2024, 10, 28, 0, 10), 1)})});
    const auto handsOf = [&](const char* id) { return idsOf(resolveCurrentSession(sessions, id)->hands); };
    EXPECT_EQ(handsOf("date-20240331"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(handsOf("date-20240401"), (std::vector<std::string>{"c"}));
    EXPECT_EQ(handsOf("date-20241027"), (std::vector<std::string>{"d"}));
    EXPECT_EQ(handsOf("date-20241028"), (std::vector<std::string>{"e"}));
}

// ---- filters and sorts -------------------------------------------------------------

TEST(HandFiltersTest, KeepsWhatEveryActiveRuleAllows) {
    // makeHand's pot is twice the hero's stake: 0.20 for wins and zero results, 2 × loss otherwise.
    const HandList hands = {makeHand("win", at(2024, 1, 1, 1), 1.00), makeHand("even", at(2024, 1, 1, 2), 0),
                            makeHand("loss", at(2024, 1, 1, 3), -3.00),
                            makeHand("shown", at(2024, 1, 1, 4), 0.50, "Alcor IV", {shown("Villain", true)})};
    struct Case {
        const char* name;
        HandFilters filters;
        std::vector<std::string> kept;
    };
    // By default break-even hands are hidden, and showdownsOnly keeps only the hand with showdown
    // info. Bounds are inclusive: a minimum of 6.0 keeps the loss, whose pot is 2 × 3.00 = 6.00,
    // and a maximum of 0.20 keeps the two 0.20 pots.
    const std::vector<Case> cases = {
        {"defaults hide break-even hands", {}, {"win", "loss", "shown"}},
        {"nothing hidden", {.hideZeroProfit = false}, {"win", "even", "loss", "shown"}},
        {"showdowns only", {.showdownsOnly = true}, {"shown"}},
        {"minimum equal to a pot keeps it", {.minPotSize = 6.0}, {"loss"}},
        {"maximum equal to a pot keeps it", {.maxPotSize = 0.20}, {"win", "shown"}},
        {"both bounds", {.hideZeroProfit = false, .minPotSize = 0.20, .maxPotSize = 0.20}, {"win", "even", "shown"}},
    };
    for (const Case& c : cases) EXPECT_EQ(idsOf(applyHandFilters(hands, c.filters)), c.kept) << c.name;
}

// copyWith keeps the fields it is not given, so a bound that was set survives later copies. An
// update without a bound cannot clear it; a new value can only replace it.
TEST(HandFiltersTest, CopyWithCannotClearABound) {
    const HandFilters bounded = HandFilters().copyWith({.minPotSize = 1.0});
    const HandFilters next = bounded.copyWith({.showdownsOnly = true});
    EXPECT_EQ(next.minPotSize, 1.0);
    EXPECT_TRUE(next.showdownsOnly);
    EXPECT_TRUE(next.hideZeroProfit);
    EXPECT_EQ(bounded.copyWith({.minPotSize = 2.0}).minPotSize, 2.0);
}

// Chronological order is newest first, with new and tie, both at 3:00, kept in input order. The
// profit sorts keep mid before tie at 0.50. applyHandSort reorders the list it is given, so each
// case sorts its own copy.
TEST(HandSortTest, OrdersACopyOfTheHands) {
    const HandList hands = {makeHand("mid", at(2024, 1, 1, 2), 0.50), makeHand("old", at(2024, 1, 1, 1), -1.00),
                            makeHand("new", at(2024, 1, 1, 3), 2.00), makeHand("tie", at(2024, 1, 1, 3), 0.50)};
    struct Case {
        HandSort sort;
        std::vector<std::string> order;
    };
    for (const Case& c : std::vector<Case>{{HandSort::chronological, {"new", "tie", "mid", "old"}},
                                           {HandSort::profitDescending, {"new", "mid", "tie", "old"}},
                                           {HandSort::profitAscending, {"old", "mid", "tie", "new"}}}) {
        HandList sorted = hands;
        applyHandSort(sorted, c.sort);
        EXPECT_EQ(idsOf(sorted), c.order) << static_cast<int>(c.sort);
    }
}

// ---- state values and their derived values -----------------------------------------

TEST(SessionStateTest, CopyWithKeepsAbsentFieldsAndClearFlagsWin) {
    // The base state has s1, hand 1001, a startup day and an error.
    const SessionState base =
        stateOn(twoDays(), "s1", "1001").copyWith({.startupSelectedDay = "2024-01-15", .error = "boom"});
    const SessionState kept = base.copyWith({.isLoading = true});
    EXPECT_EQ(kept.currentSessionId, "s1");
    EXPECT_EQ(kept.currentHandId, "1001");
    EXPECT_EQ(kept.error, "boom");
    EXPECT_EQ(kept.sessions, base.sessions);
    EXPECT_TRUE(kept.isLoading);

    // Each clear flag beats a value given for the same field in the same update.
    const SessionState cleared = base.copyWith({.currentSessionId = "s2",
                                                .currentHandId = "2001",
                                                .startupSelectedDay = "2024-01-16",
                                                .error = "again",
                                                .clearCurrentSession = true,
                                                .clearCurrentHand = true,
                                                .clearStartupSelectedDay = true,
                                                .clearError = true});
    EXPECT_EQ(cleared.currentSessionId, std::nullopt);
    EXPECT_EQ(cleared.currentHandId, std::nullopt);
    EXPECT_EQ(cleared.startupSelectedDay, std::nullopt);
    EXPECT_EQ(cleared.error, std::nullopt);
}

// In the 15 January day session the default filter hides 1002, and the default newest-first order
// puts 2001 (21:00) before 1001 (20:00). 1002 is still the current hand, but it has no place in
// the list, so its index is -1.
TEST(SessionStateTest, DerivedValuesOfTheSelection) {
    const SessionState day = stateOn(twoDays(), "date-20240115", "1002");
    EXPECT_EQ(day.currentSession()->id, "date-20240115");
    // The break-even hand 1002 is hidden by default, so it has no place in the list.
    EXPECT_EQ(idsOf(*day.filteredHands()), (std::vector<std::string>{"2001", "1001"}));
    EXPECT_EQ(day.currentHand()->metadata().handId, "1002");
    EXPECT_EQ(day.currentHandIndex(), -1);

    // Profit ascending gives the same order here, -0.50 before 2.00, and 1001 sits at index 1.
    const SessionState shown = day.copyWith({.currentHandId = "1001", .handSort = HandSort::profitAscending});
    EXPECT_EQ(idsOf(*shown.filteredHands()), (std::vector<std::string>{"2001", "1001"}));
    EXPECT_EQ(shown.currentHandIndex(), 1);

    // An unknown session gives an empty list and index -1, yet the hand is still found by its id.
    const SessionState none = stateOn(twoDays(), "gone", "1001");
    EXPECT_EQ(none.currentSession(), nullptr);
    EXPECT_TRUE(none.filteredHands()->empty());
    EXPECT_EQ(none.currentHandIndex(), -1);
    EXPECT_EQ(none.currentHand()->metadata().handId, "1001");
}

TEST(SessionStateTest, DerivedValuesAreComputedOncePerValue) {
    const SessionState state = stateOn(twoDays(), "s1");
    // filteredHands returns a reference to a value cached in the state, so two calls give the same
    // address.
    const HandListPtr& first = state.filteredHands();
    EXPECT_EQ(&state.filteredHands(), &first);
    // A new value computes its own; values of the sessions alone are shared by the list.
    const SessionState shown = state.copyWith({.filters = HandFilters{.hideZeroProfit = false}});
    EXPECT_EQ(shown.filteredHands()->size(), 2u);
    EXPECT_EQ(first->size(), 1u);
    EXPECT_EQ(&shown.allHands(), &state.allHands());
}

// Ten profits of 0.10 must total exactly 1.0; adding 0.1 ten times in a double gives
// 0.9999999999999999, which EXPECT_EQ would catch. A default state totals zero.
TEST(SessionStateTest, TotalsAreExactSumsOfTheSummaries) {
    std::vector<Session> sessions;
    for (int i = 0; i < 10; ++i) {
        const std::string id = std::to_string(i);
        sessions.push_back(makeSession("s" + id, at(2024, 1, 1), {makeHand(id, at(2024, 1, 1), 0.10)}));
    }
    const SessionState state = stateOn(SessionList::make(std::move(sessions)));
    EXPECT_EQ(state.totalProfit(), 1.0);
    EXPECT_EQ(state.totalHands(), 10);
    EXPECT_EQ(SessionState().totalHands(), 0);
    EXPECT_EQ(SessionState().totalProfit(), 0.0);
}

// ---- selection after a reload and the hand search -----------------------------------

TEST(SelectionAfterReloadTest, KeepsWhatItCanAndFallsBackInOrder) {
    const SessionListPtr sessions = twoDays();
    struct Case {
        const char* name;
        SelectionBeforeReload before;
        SessionSelection after;
    };
    // The rows show the fallback order. Session and hand are kept while both remain. A hand that
    // moved takes the first session holding it. A gone hand takes the selected session's first
    // hand. Otherwise the first session's first hand is chosen. The startup day counts only during
    // a hydration, and only when well formed.
    const std::vector<Case> cases = {
        {"nothing selected: the first session's first hand", {}, {"s3", "3001"}},
        {"session and hand still there", {.currentHandId = "2004", .currentSessionId = "s2"}, {"s2", "2004"}},
        {"a day session that still holds the hand",
         {.currentHandId = "2004", .currentSessionId = "date-20240116"},
         {"date-20240116", "2004"}},
        {"the hand moved: the first session holding it",
         {.currentHandId = "1002", .currentSessionId = "s3"},
         {"s1", "1002"}},
        {"the hand is gone: the selected session's first hand",
         {.currentHandId = "9999", .currentSessionId = "s2"},
         {"s2", "2001"}},
        {"a day without hands falls back to the first session",
         {.currentSessionId = "date-20240120"},
         {"s3", "3001"}},
        {"the startup day, during a hydration",
         {.hydration = true, .startupSelectedDay = "2024-01-15"},
         {"date-20240115", "1001"}},
        {"the startup day is ignored outside a hydration", {.startupSelectedDay = "2024-01-15"}, {"s3", "3001"}},
        {"a malformed startup day", {.hydration = true, .startupSelectedDay = "2024-1-15"}, {"s3", "3001"}},
    };
    for (const Case& c : cases) EXPECT_EQ(deriveSelectionAfterSessionReload(c.before, sessions), c.after) << c.name;

    // An empty list gives an empty selection, and a session without hands is selected with no
    // hand.
    EXPECT_EQ(deriveSelectionAfterSessionReload({.currentHandId = "1001"}, SessionList::empty()), SessionSelection{});
    const SessionListPtr handless = SessionList::make({makeSession("bare", at(2024, 1, 1), {})});
    EXPECT_EQ(deriveSelectionAfterSessionReload({}, handless), (SessionSelection{"bare", std::nullopt}));
}

// A full id matches exactly, and shorter text matches a hand whose id ends with it. 78901234 ends
// both ids, and session a's hand is returned. Unmatched and empty text give nullptr.
TEST(GoToHandSearchTest, FindsByIdOrItsEnd) {
    const SessionListPtr sessions = SessionList::make(
        {makeSession("a", at(2024, 1, 2), {makeHand("245678901234", at(2024, 1, 2, 9), 1)}),
         makeSession("b", at(2024, 1, 1), {makeHand("145678901234", at(2024, 1, 1, 9), 1)})});
    EXPECT_EQ(findHandForGoTo(*sessions, "145678901234")->metadata().handId, "145678901234");
    EXPECT_EQ(findHandForGoTo(*sessions, "78901234")->metadata().handId, "245678901234");
    EXPECT_EQ(findHandForGoTo(*sessions, "12345"), nullptr);
    EXPECT_EQ(findHandForGoTo(*sessions, ""), nullptr);
}

}  // namespace
}  // namespace feltmark
