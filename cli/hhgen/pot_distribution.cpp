#include "cli/hhgen/pot_distribution.h"

#include <algorithm>
#include <bit>

namespace feltmark::hhgen {

void buildPots(std::span<const Stake> stakes, std::vector<Pot>& pots) {
    pots.clear();
    Cents previous = 0;
    for (;;) {
        // The next level is the smallest commitment above the previous level among the
        // players still contending; each level closes one pot.
        Cents level = 0;
        for (const Stake& stake : stakes) {
            if (stake.contending && stake.committed > previous && (level == 0 || stake.committed < level)) {
                level = stake.committed;
            }
        }
        if (level == 0) break;
        Pot pot;
        for (std::size_t i = 0; i < stakes.size(); ++i) {
            const Stake& stake = stakes[i];
            pot.amount += std::clamp(stake.committed, previous, level) - previous;
            if (stake.contending && stake.committed >= level) pot.eligible |= 1u << i;
        }
        pots.push_back(pot);
        previous = level;
    }
    // Chips above every contender's commitment cannot be contested; they belong to the
    // top pot (uncalled bets are returned before this, so this is normally nothing).
    Cents rest = 0;
    for (const Stake& stake : stakes) rest += std::max<Cents>(0, stake.committed - previous);
    if (rest > 0 && !pots.empty()) pots.back().amount += rest;
}

Cents rakeFor(Cents totalPot, bool flopDealt, int playersDealt, const Stakes& stakes) {
    if (!flopDealt) return 0;
    const Cents cap = playersDealt <= 2 ? stakes.rakeCapHeadsUp : stakes.rakeCap;
    return std::min(totalPot / 20, cap);
}

void takeRake(std::vector<Pot>& pots, Cents rake) {
    Cents total = 0;
    for (const Pot& pot : pots) total += pot.amount;
    if (total == 0) return;
    // Each pot pays its share, so that a small main pot is not eaten by the rake of a
    // large side pot; the cents left by rounding down come from the main pot onwards.
    Cents left = rake;
    for (Pot& pot : pots) {
        const Cents share = rake * pot.amount / total;
        pot.amount -= share;
        left -= share;
    }
    for (Pot& pot : pots) {
        const Cents extra = std::min(left, pot.amount);
        pot.amount -= extra;
        left -= extra;
    }
}

void splitPot(const Pot& pot, std::span<const HandValue> values, const std::function<void(int, Cents)>& pay) {
    HandValue best{};
    unsigned winners = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!(pot.eligible & (1u << i))) continue;
        if (winners == 0 || values[i] > best) {
            best = values[i];
            winners = 1u << i;
        } else if (values[i] == best) {
            winners |= 1u << i;
        }
    }
    if (winners == 0) return;
    const Cents count = std::popcount(winners);
    Cents oddCents = pot.amount % count;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!(winners & (1u << i))) continue;
        Cents share = pot.amount / count;
        if (oddCents > 0) {
            ++share;
            --oddCents;
        }
        pay(static_cast<int>(i), share);
    }
}

}  // namespace feltmark::hhgen
