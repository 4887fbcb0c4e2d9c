#pragma once

#include <functional>
#include <span>
#include <vector>

#include "cli/hhgen/hand_evaluator.h"
#include "cli/hhgen/hand_record.h"

namespace feltmark::hhgen {

// Players are given in payout order: the seat left of the button first. That order
// decides who gets the odd cent of a split pot, as the PokerStars client does.
struct Stake {
    Cents committed = 0;
    bool contending = false;  // not folded
};

struct Pot {
    Cents amount = 0;
    unsigned eligible = 0;  // bit i: player i can win this pot
};

// The main pot and the side pots created by all-in players, main pot first.
void buildPots(std::span<const Stake> stakes, std::vector<Pot>& pots);

// About 5% of the pot, capped by the stakes and the number of players dealt in; none
// when the hand ends before the flop.
Cents rakeFor(Cents totalPot, bool flopDealt, int playersDealt, const Stakes& stakes);

// Every pot pays its share of the rake.
void takeRake(std::vector<Pot>& pots, Cents rake);

// Splits one pot among the best hands eligible for it; a pot with a single eligible
// player goes to that player whatever the hands. Reports each share in payout order.
void splitPot(const Pot& pot, std::span<const HandValue> values, const std::function<void(int, Cents)>& pay);

}  // namespace feltmark::hhgen
