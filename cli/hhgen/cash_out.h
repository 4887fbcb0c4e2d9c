#pragma once

#include <array>
#include <optional>
#include <span>

#include "cli/hhgen/cards.h"
#include "cli/hhgen/pot_distribution.h"
#include "cli/hhgen/random.h"

namespace feltmark::hhgen {

struct CashOutOffer {
    Cents paid = 0;  // what the player receives, the fee already taken
    Cents fee = 0;
};

// The all-in cash-out: the player's expected share of the pots over the ways the board
// can still come (every way for one or two cards to come, a fixed sample for more),
// less a 2% fee. Nothing is offered when the outcome is already certain.
std::optional<CashOutOffer> cashOutOffer(int player, std::span<const std::array<Card, 2>> holes, unsigned contenders,
                                         std::span<const Card> board, std::span<const Pot> pots, Random& random);

}  // namespace feltmark::hhgen
