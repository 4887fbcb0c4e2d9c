#pragma once

#include <array>
#include <span>

#include "cli/hhgen/cards.h"
#include "cli/hhgen/hand_record.h"
#include "cli/hhgen/random.h"

namespace feltmark::hhgen {

// How a player plays, fixed when the player sits down.
struct Style {
    int looseness = 0;      // added to the preflop strength: negative for tight players
    int aggression = 1000;  // thousandths: scales the chance to bet and raise
    bool gambler = false;   // calls all-ins light, which makes multi-way all-ins
};

Style randomStyle(Random& random);

// The Chen formula, doubled to stay in integers: 40 for aces, about 20 for ace-king
// offsuit, negative for the worst hands.
int preflopStrength(std::array<Card, 2> hole);

// Everything a player sees when it is their turn.
struct BettingView {
    Street street = Street::preflop;
    std::array<Card, 2> hole{};
    std::span<const Card> board;
    int strength = 0;  // preflopStrength of the hole cards
    Style style;
    Cents bigBlind = 0;
    Cents currentBet = 0;  // the highest street bet
    Cents toCall = 0;
    Cents minRaiseTo = 0;
    Cents maxTo = 0;  // the player's street bet plus the chips behind
    Cents pot = 0;    // everything committed so far, this street included
    bool canRaise = true;
    int raises = 0;  // bets and raises made this street
    bool lastAggressor = false;
    bool latePosition = false;
};

struct Decision {
    enum class Kind { fold, passive, aggressive };
    Kind kind = Kind::passive;  // passive: check or call
    Cents to = 0;               // the street total of a bet or raise
};

Decision decide(const BettingView& view, Random& random);

}  // namespace feltmark::hhgen
