/*
 * Converts cards to and from two-character notation and deals from a deck with no shuffle
 * beforehand. Deck::deal swaps a randomly chosen undealt card into position dealt_. The first
 * dealt_ entries are therefore the cards already out, and the rest stay available for later deals.
 */
#include "cli/hhgen/cards.h"

#include <stdexcept>

namespace feltmark::hhgen {
namespace {

constexpr std::string_view kRanks = "23456789TJQKA";
constexpr std::string_view kSuits = "hdcs";

}  // namespace

void appendCard(std::string& out, Card card) {
    out += kRanks[static_cast<std::size_t>(rankOf(card))];
    out += kSuits[static_cast<std::size_t>(suitOf(card))];
}

// Only exact two-character input parses, with an upper-case rank and a lower-case suit; "Td" gives
// rank 8, suit 1, card 33.
Card cardFromNotation(std::string_view notation) {
    const auto rank = notation.size() == 2 ? kRanks.find(notation[0]) : std::string_view::npos;
    const auto suit = notation.size() == 2 ? kSuits.find(notation[1]) : std::string_view::npos;
    if (rank == std::string_view::npos || suit == std::string_view::npos) {
        throw std::invalid_argument("not a card: " + std::string(notation));
    }
    return makeCard(static_cast<int>(rank), static_cast<int>(suit));
}

Deck::Deck() {
    for (int i = 0; i < 52; ++i) cards_[static_cast<std::size_t>(i)] = static_cast<Card>(i);
}

Card Deck::deal(Random& random) {
    const auto pick = static_cast<std::size_t>(dealt_) + random.below(static_cast<std::uint64_t>(52 - dealt_));
    std::swap(cards_[static_cast<std::size_t>(dealt_)], cards_[pick]);
    return cards_[static_cast<std::size_t>(dealt_++)];
}

}  // namespace feltmark::hhgen
