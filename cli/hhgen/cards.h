#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/hhgen/random.h"

namespace feltmark::hhgen {

// A card as rank * 4 + suit, rank 0 for a deuce up to 12 for an ace, suits in the
// order h, d, c, s.
using Card = std::uint8_t;

constexpr int kAce = 12;

constexpr int rankOf(Card card) { return card >> 2; }
constexpr int suitOf(Card card) { return card & 3; }
constexpr Card makeCard(int rank, int suit) { return static_cast<Card>(rank * 4 + suit); }

// "Ah", "Td", "2c".
void appendCard(std::string& out, Card card);
// Reads a two-character notation; used by tests and tables of known hands.
Card cardFromNotation(std::string_view notation);

// A shuffled deck dealt one card at a time: each deal draws uniformly from the cards
// still in the deck, so no up-front shuffle is needed.
class Deck {
public:
    Deck();
    Card deal(Random& random);

private:
    std::array<Card, 52> cards_;
    int dealt_ = 0;
};

}  // namespace feltmark::hhgen
