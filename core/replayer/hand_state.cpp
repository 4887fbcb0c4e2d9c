/*
 * Rebuilds the table at any step of a hand by replaying its actions from the start. initial copies
 * the players with their starting stacks, applyAction moves chips and statuses for one action, and
 * handStateAt applies actions in turn up to an index. Each picture is a value: applyAction takes
 * it by value and returns the changed copy, so earlier pictures are never altered. A new street is
 * detected from the action's own street; it clears the bets in front and reveals the board for
 * that street.
 */
#include "core/replayer/hand_state.h"

#include "core/util/text.h"

#include <cstddef>

namespace feltmark {
namespace {

// Chips move in whole micro-dollars, so stacks and the pot never drift from the cents.
double minus(double value, double amount) { return fromMicros(toMicros(value) - toMicros(amount)); }
double plus(double value, double amount) { return fromMicros(toMicros(value) + toMicros(amount)); }

// The board as the first action of a street reveals it; other streets, or a street whose
// card the hand does not have, leave it as it was.
void revealBoard(std::vector<Card>& board, Street street, const BoardCards& cards) {
    // A street counts as revealed only when the hand has that street's card. This also guards the
    // river dereference below, since the river passes only when cards.river is set.
    const bool revealed = (street == Street::flop && cards.flop) || (street == Street::turn && cards.turn) ||
                          (street == Street::river && cards.river);
    if (!revealed) return;
    // The board is rebuilt from scratch, so a jump straight to the river still shows the flop,
    // turn and river in order.
    board.clear();
    if (cards.flop) board.assign(cards.flop->begin(), cards.flop->end());
    if (street != Street::flop && cards.turn) board.push_back(*cards.turn);
    if (street == Street::river) board.push_back(*cards.river);
}

void startStreet(HandState& picture, Street street, const ParsedHand& hand) {
    // Bets in front start over at each street; the pot keeps them.
    for (auto& entry : picture.players) entry.second.currentBet = 0;
    picture.currentBet = 0;
    picture.street = street;
    revealBoard(picture.boardCards, street, hand.board());
}

// Chips from the player's stack into the pot.
void putIn(HandState& picture, Player& player, double amount) {
    player.currentStack = minus(player.currentStack, amount);
    picture.pot = plus(picture.pot, amount);
}

void applyToPlayer(HandState& picture, Player& player, const PokerAction& action) {
    const double amount = action.amount.value_or(0);
    switch (action.type) {
        case ActionType::folds: player.status = PlayerStatus::folded; break;
        // Posts and calls add to what the player already has in front. For example, a 0.50 call on
        // top of a 0.25 small blind leaves 0.75 in front.
        case ActionType::posts:
        case ActionType::calls:
            putIn(picture, player, amount);
            player.currentBet = plus(player.currentBet, amount);
            break;
        case ActionType::bets:
            putIn(picture, player, amount);
            // A bet opens the street's betting, so its amount becomes both the player's bet in
            // front and the table's bet to match.
            player.currentBet = amount;
            picture.currentBet = amount;
            break;
        case ActionType::raises: {
            const double to = action.toAmount.value_or(0);
            // The to-amount is the player's new total on the street, so only the difference leaves
            // the stack. For example, raising to 3 with 1 already in front puts 2 in.
            putIn(picture, player, minus(to, player.currentBet));
            player.currentBet = to;
            picture.currentBet = to;
            break;
        }
        case ActionType::shows:
        case ActionType::collected:
        case ActionType::returned:
            // Only shown cards are taken over; collected or returned chips are not added back to
            // any stack.
            if (action.shownCards) player.holeCards = action.shownCards;
            break;
        case ActionType::checks:
        case ActionType::mucks:
        case ActionType::doesntShow: break;
    }
    // A blind post never marks the player all in.
    const bool wagers =
        action.type == ActionType::calls || action.type == ActionType::bets || action.type == ActionType::raises;
    if (wagers && action.isAllIn) player.status = PlayerStatus::allIn;
}

}  // namespace

HandState HandState::initial(const ParsedHand* hand) {
    HandState picture;
    // Without a hand, the default empty table is returned.
    if (!hand) return picture;
    picture.players = hand->players();
    for (auto& entry : picture.players) {
        entry.second.currentStack = entry.second.stackAtStart();
        entry.second.currentBet = 0;
    }
    return picture;
}

std::string HandState::toString() const {
    return "HandState(street: " + std::string(streetName(street)) + ", pot: $" + formatShortest(pot) +
           ", action: " + std::to_string(actionIndex) + ")";
}

HandState applyAction(HandState picture, const PokerAction& action, const ParsedHand& hand) {
    auto seat = picture.players.end();
    // Players are found by name and the first match wins. An unknown name changes nothing but the
    // step.
    for (auto it = picture.players.begin(); it != picture.players.end(); ++it) {
        if (it->second.name() == action.playerName) {
            seat = it;
            break;
        }
    }
    if (seat != picture.players.end()) {
        // A street change is applied at the first action of the new street, so a street with no
        // action of its own never clears bets or reveals its board.
        if (action.street != picture.street) startStreet(picture, action.street, hand);
        applyToPlayer(picture, seat->second, action);
        picture.activePlayerSeat = seat->first;
    }
    ++picture.actionIndex;
    return picture;
}

HandState handStateAt(const ParsedHand& hand, int index) {
    HandState picture = HandState::initial(&hand);
    const std::vector<PokerAction>& actions = hand.actions();
    // Replays actions 0 … index. An index of -1 applies nothing, and an index past the end stops
    // after the last action.
    for (std::size_t i = 0; static_cast<int>(i) <= index && i < actions.size(); ++i) {
        picture = applyAction(std::move(picture), actions[i], hand);
    }
    // The step is set to the requested index even when that is past the last action applied.
    picture.actionIndex = index;
    return picture;
}

}  // namespace feltmark
