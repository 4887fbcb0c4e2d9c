/*
 * Scores the best five-card poker hand among up to seven cards and words it the way the client
 * does. evaluate tallies rank counts, a rank bit mask and one mask per suit. It then tests the
 * categories from straight flush downward and packs the category and its deciding ranks with
 * ScoreBuilder. describe reads those ranks back through HandValue.
 */
#include "cli/hhgen/hand_evaluator.h"

#include <algorithm>
#include <array>
#include <bit>

namespace feltmark::hhgen {
namespace {

constexpr std::array<const char*, 13> kSingular = {"Deuce", "Three", "Four", "Five",  "Six",  "Seven", "Eight",
                                                   "Nine",  "Ten",   "Jack", "Queen", "King", "Ace"};
constexpr std::array<const char*, 13> kPlural = {"Deuces", "Threes", "Fours", "Fives",  "Sixes", "Sevens", "Eights",
                                                 "Nines",  "Tens",   "Jacks", "Queens", "Kings", "Aces"};

constexpr unsigned kWheel = (1u << kAce) | 0xFu;  // A, 2, 3, 4, 5

// The top rank of the highest straight in a set of ranks, or -1.
int straightTop(unsigned mask) {
    for (int top = kAce; top >= 4; --top) {
        // Checks the five bits from top - 4 to top; nine to king sets bits 7 to 11 and returns 11.
        if (((mask >> (top - 4)) & 0x1Fu) == 0x1Fu) return top;
    }
    // The wheel reports a top of 3, the five, so it ranks below the six-high straight.
    return (mask & kWheel) == kWheel ? 3 : -1;
}

class ScoreBuilder {
public:
    // The category sits at bit 20 and up, and the n-th add puts its rank at bit 16 - 4n, so five
    // ranks fill bits 0 to 19 and earlier ranks outweigh later ones.
    explicit ScoreBuilder(HandCategory category) : score_(static_cast<std::uint32_t>(category) << 20) {}
    ScoreBuilder& add(int rank) {
        score_ |= static_cast<std::uint32_t>(rank) << (16 - 4 * used_++);
        return *this;
    }
    // Fills the remaining places with the highest ranks of the mask.
    ScoreBuilder& kickers(unsigned mask, int count) {
        for (int r = kAce; r >= 0 && count > 0; --r) {
            if (mask & (1u << r)) {
                add(r);
                --count;
            }
        }
        return *this;
    }
    HandValue value() const { return HandValue{score_}; }

private:
    std::uint32_t score_;
    int used_ = 0;
};

}  // namespace

HandValue evaluate(std::span<const Card> cards) {
    std::array<int, 13> counts{};
    std::array<unsigned, 4> suitMasks{};
    unsigned rankMask = 0;
    for (Card card : cards) {
        ++counts[static_cast<std::size_t>(rankOf(card))];
        suitMasks[static_cast<std::size_t>(suitOf(card))] |= 1u << rankOf(card);
        rankMask |= 1u << rankOf(card);
    }
    unsigned flushMask = 0;
    for (unsigned mask : suitMasks) {
        // Seven cards can hold at most one suit with five or more, so keeping the last match loses
        // nothing.
        if (std::popcount(mask) >= 5) flushMask = mask;
    }
    if (flushMask) {
        const int top = straightTop(flushMask);
        if (top >= 0) return ScoreBuilder(HandCategory::straightFlush).add(top).value();
    }
    int quads = -1;
    std::array<int, 2> trips{-1, -1};
    std::array<int, 3> pairs{-1, -1, -1};
    int tripCount = 0;
    int pairCount = 0;
    // Scanning from the ace down leaves trips[0] and pairs[0] as the highest of their kind.
    for (int r = kAce; r >= 0; --r) {
        const int n = counts[static_cast<std::size_t>(r)];
        if (n == 4) quads = r;
        if (n == 3 && tripCount < 2) trips[static_cast<std::size_t>(tripCount++)] = r;
        if (n == 2 && pairCount < 3) pairs[static_cast<std::size_t>(pairCount++)] = r;
    }
    if (quads >= 0) {
        // With seven cards the kicker may come from a pair or trips of another rank, which the
        // rank mask still includes.
        return ScoreBuilder(HandCategory::fourOfAKind).add(quads).kickers(rankMask & ~(1u << quads), 1).value();
    }
    if (tripCount > 0 && (tripCount > 1 || pairCount > 0)) {
        // A second set of trips can serve as the pair: nines and fours with a pair of kings fill
        // with kings, nines and fours alone fill with fours, and -1 marks an empty slot.
        const int fill = std::max(trips[1], pairs[0]);
        return ScoreBuilder(HandCategory::fullHouse).add(trips[0]).add(fill).value();
    }
    // Flush kickers come only from the flush suit: the five highest of up to seven suited ranks.
    if (flushMask) return ScoreBuilder(HandCategory::flush).kickers(flushMask, 5).value();
    const int top = straightTop(rankMask);
    if (top >= 0) return ScoreBuilder(HandCategory::straight).add(top).value();
    if (tripCount > 0) {
        return ScoreBuilder(HandCategory::threeOfAKind).add(trips[0]).kickers(rankMask & ~(1u << trips[0]), 2).value();
    }
    if (pairCount >= 2) {
        const unsigned rest = rankMask & ~(1u << pairs[0]) & ~(1u << pairs[1]);
        // With three pairs, the lowest pair's rank stays in rest and can become the kicker.
        return ScoreBuilder(HandCategory::twoPair).add(pairs[0]).add(pairs[1]).kickers(rest, 1).value();
    }
    if (pairCount == 1) {
        return ScoreBuilder(HandCategory::pair).add(pairs[0]).kickers(rankMask & ~(1u << pairs[0]), 3).value();
    }
    return ScoreBuilder(HandCategory::highCard).kickers(rankMask, 5).value();
}

std::string describe(HandValue value) {
    const auto singular = [&](int n) { return std::string(kSingular[static_cast<std::size_t>(value.rank(n))]); };
    const auto plural = [&](int n) { return std::string(kPlural[static_cast<std::size_t>(value.rank(n))]); };
    const auto straightRun = [&] {
        const int top = value.rank(0);
        // A top of 3 marks the wheel, written as "Ace to Five".
        const int low = top == 3 ? kAce : top - 4;
        return std::string(kSingular[static_cast<std::size_t>(low)]) + " to " + singular(0);
    };
    switch (value.category()) {
        case HandCategory::highCard: return "high card " + singular(0);
        case HandCategory::pair: return "a pair of " + plural(0);
        case HandCategory::twoPair: return "two pair, " + plural(0) + " and " + plural(1);
        case HandCategory::threeOfAKind: return "three of a kind, " + plural(0);
        case HandCategory::straight: return "a straight, " + straightRun();
        case HandCategory::flush: return "a flush, " + singular(0) + " high";
        case HandCategory::fullHouse: return "a full house, " + plural(0) + " full of " + plural(1);
        case HandCategory::fourOfAKind: return "four of a kind, " + plural(0);
        case HandCategory::straightFlush:
            // An ace-high straight flush is named "a Royal Flush" instead of by its run.
            return value.rank(0) == kAce ? std::string("a Royal Flush") : "a straight flush, " + straightRun();
    }
    // Reached only for a category value outside the enum.
    return {};
}

}  // namespace feltmark::hhgen
