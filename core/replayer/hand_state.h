#pragma once

#include "core/models/action.h"
#include "core/models/card.h"
#include "core/models/hand.h"

#include <optional>
#include <string>
#include <vector>

namespace feltmark {

// The table at one step of a replayed hand: stacks, bets in front, statuses, the pot,
// the street and the community cards revealed so far. Every picture owns its players.
struct HandState {
    // In the order of the hand's own player map.
    SeatMap players;
    // Everything put in so far, bets still in front of the players included.
    double pot = 0;
    // The amount to match on this street, as set by the last bet or raise.
    double currentBet = 0;
    Street street = Street::preflop;
    std::vector<Card> boardCards;
    // The seat of the player of the last applied action.
    std::optional<int> activePlayerSeat;
    // The step this picture belongs to; -1 before the first action.
    int actionIndex = -1;

    // The table before the first action: the hand's players with their starting stacks
    // and nothing in front; the empty table without a hand.
    static HandState initial(const ParsedHand* hand);

    // "HandState(street: flop, pot: $1.5, action: 7)"
    std::string toString() const;
};

// The picture after one more action. An action by a player who is not seated only moves
// the step on. Chips are never given back: collected and returned amounts move nothing.
HandState applyAction(HandState picture, const PokerAction& action, const ParsedHand& hand);

// The picture after actions 0 … `index` of the hand (-1: before the first), computed
// from the first action.
HandState handStateAt(const ParsedHand& hand, int index);

}  // namespace feltmark
