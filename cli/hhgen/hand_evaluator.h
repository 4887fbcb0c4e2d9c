#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "cli/hhgen/cards.h"

namespace feltmark::hhgen {

enum class HandCategory : std::uint8_t {
    highCard,
    pair,
    twoPair,
    threeOfAKind,
    straight,
    flush,
    fullHouse,
    fourOfAKind,
    straightFlush,
};

// The value of the best five-card hand: a larger score is a better hand and equal
// scores split the pot. The category sits above five four-bit ranks that decide ties.
struct HandValue {
    std::uint32_t score = 0;

    HandCategory category() const { return static_cast<HandCategory>(score >> 20); }
    // The n-th deciding rank (0 the most significant), 0 for a deuce up to 12 for an ace.
    int rank(int n) const { return static_cast<int>((score >> (16 - 4 * n)) & 0xF); }
    auto operator<=>(const HandValue&) const = default;
};

// Best five of the given five to seven cards.
HandValue evaluate(std::span<const Card> cards);

// PokerStars wording: "a pair of Aces", "two pair, Kings and Nines", "a straight, Ace to Five".
std::string describe(HandValue value);

}  // namespace feltmark::hhgen
