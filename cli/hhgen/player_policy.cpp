/*
 * Chooses a player's action from a BettingView. decide sends preflop spots to thresholds on an
 * effective strength, and later streets to a made-hand tier plus a draw check. Random draws add
 * variety, and a Style shifts looseness and scales the chance of aggressive play. Every bet or
 * raise goes through aggressive(), which fits the size into the legal range and turns large
 * commitments into all-ins. preflopStrength scores two hole cards, and randomStyle draws a
 * player's style.
 */
#include "cli/hhgen/player_policy.h"

#include <algorithm>
#include <bit>

#include "cli/hhgen/hand_evaluator.h"

namespace feltmark::hhgen {
namespace {

using Kind = Decision::Kind;

// Scales a chance by the player's aggression over 1000. For example, 600 becomes 840 at aggression
// 1400 and 360 at aggression 600.
int scaled(int permille, const Style& style) { return permille * style.aggression / 1000; }

Decision passive() { return {Kind::passive, 0}; }

// Facing a bet, the player folds. With nothing to call it never folds and checks instead.
Decision foldOrCheck(const BettingView& view) { return view.toCall > 0 ? Decision{Kind::fold, 0} : passive(); }

// A bet or raise to about `target`, made legal; players commit their whole stack rather
// than keep a small remainder behind.
Decision aggressive(const BettingView& view, Cents target) {
    if (!view.canRaise || view.maxTo <= view.currentBet) return passive();
    Cents to = std::max(target, view.minRaiseTo);
    // A size of at least 60% of maxTo becomes the whole of maxTo. With maxTo 1000, a target of 650
    // becomes 1000, while 550 stays 550.
    if (to * 10 >= view.maxTo * 6) to = view.maxTo;
    // When minRaiseTo is above maxTo, this cap makes the raise a short all-in.
    return {Kind::aggressive, std::min(to, view.maxTo)};
}

Decision allIn(const BettingView& view) { return aggressive(view, view.maxTo); }

// A call that costs a large part of the stack needs a better hand.
bool expensive(const BettingView& view) { return view.toCall * 10 > view.maxTo * 3; }

Decision preflop(const BettingView& view, Random& random) {
    const Style& style = view.style;
    // e is the effective strength that every preflop threshold compares against; late position
    // adds 3.
    const int e = view.strength + style.looseness + (view.latePosition ? 3 : 0);
    // This is integer division, so the stack is counted in whole big blinds.
    const Cents stackInBlinds = view.maxTo / view.bigBlind;
    if (view.toCall == 0) {
        if (e >= 22 && random.chance(scaled(600, style))) {
            return aggressive(view, view.currentBet * random.between(3, 4) + view.pot / 2);
        }
        return passive();
    }
    // raises counts the raises already made this street, and each extra raise needs a higher e.
    switch (view.raises) {
        case 0: {
            // A stack of 15 big blinds or fewer shoves instead of making an opening raise.
            if (stackInBlinds <= 15 && e >= 14) return allIn(view);
            if (e >= 14 || (e >= 6 && random.chance(scaled(40, style)))) {
                // Money in the pot beyond 1.5 big blinds is added to the open size. With big blind
                // 10 and pot 35, that extra is 20, so a draw of 25 sets a target of 25 + 20 = 45.
                const Cents limped = std::max<Cents>(0, view.pot - view.bigBlind * 3 / 2);
                return aggressive(view, view.bigBlind * random.between(20, 35) / 10 + limped);
            }
            // A hand below the raising threshold may still limp, and does so more often when the
            // player is looser.
            if (e >= 9 && random.chance(200 + style.looseness * 60)) return passive();
            return foldOrCheck(view);
        }
        case 1: {
            if (e >= 24 || (e >= 10 && random.chance(scaled(30, style)))) {
                return aggressive(view, view.currentBet * random.between(28, 38) / 10);
            }
            if (e >= 17 || (style.gambler && e >= 11)) {
                // A middling hand calls unless the call is expensive, in which case it folds;
                // gamblers always call.
                return expensive(view) && e < 22 && !style.gambler ? foldOrCheck(view) : passive();
            }
            return foldOrCheck(view);
        }
        case 2: {
            if (e >= 30) return aggressive(view, view.currentBet * random.between(22, 27) / 10);
            if (e >= 21 || (style.gambler && e >= 15)) {
                return expensive(view) && e < 26 && !style.gambler ? foldOrCheck(view) : passive();
            }
            return foldOrCheck(view);
        }
        default:
            // Facing three or more raises, only e of 34 or more re-raises, and that raise is
            // all-in.
            if (e >= 34) return allIn(view);
            if (e >= 26 || (style.gambler && e >= 18)) return passive();
            return foldOrCheck(view);
    }
}

// 0 nothing, 1 a weak pair, 2 top pair or an overpair, 3 two pair or trips, 4 a
// straight or flush, 5 a full house or better; a hand no better than the board is 0.
struct Holding {
    int tier = 0;
    bool draw = false;
};

Holding classify(const BettingView& view) {
    std::array<Card, 7> all{};
    std::copy(view.hole.begin(), view.hole.end(), all.begin());
    std::copy(view.board.begin(), view.board.end(), all.begin() + 2);
    const std::size_t count = 2 + view.board.size();
    const HandValue mine = evaluate(std::span<const Card>(all.data(), count));
    const HandValue table = evaluate(view.board);
    Holding holding;
    const HandCategory category = mine.category();
    // The tier is 0 when the hand is no better than the board, or when the only pair is the
    // board's own pair.
    if (mine.score == table.score || (category == HandCategory::pair && table.category() == HandCategory::pair)) {
        holding.tier = 0;
    } else if (category >= HandCategory::fullHouse) {
        holding.tier = 5;
    } else if (category >= HandCategory::straight) {
        holding.tier = 4;
    } else if (category >= HandCategory::twoPair) {
        // Two pair is tier 3 only on an unpaired board; on a paired board one of its pairs is
        // shared, so it drops to tier 2. Three of a kind is always tier 3.
        holding.tier = table.category() == HandCategory::highCard || category == HandCategory::threeOfAKind ? 3 : 2;
    } else if (category == HandCategory::pair) {
        int topBoard = 0;
        for (Card card : view.board) topBoard = std::max(topBoard, rankOf(card));
        // A pair whose rank reaches the highest board card is tier 2; a lower pair is tier 1.
        holding.tier = mine.rank(0) >= topBoard ? 2 : 1;
    }
    // Draws are looked for only while cards are still to come and the hand is below a straight.
    if (view.street != Street::river && holding.tier < 4) {
        std::array<int, 4> suits{};
        unsigned ranks = 0;
        for (std::size_t i = 0; i < count; ++i) {
            ++suits[static_cast<std::size_t>(suitOf(all[i]))];
            ranks |= 1u << rankOf(all[i]);
        }
        for (Card card : view.hole) {
            // Exactly four cards of a hole card's suit, counting all known cards, make a flush
            // draw.
            if (suits[static_cast<std::size_t>(suitOf(card))] == 4) holding.draw = true;
        }
        // Four consecutive ranks that are all present, with at least one from the hole cards, make
        // a straight draw. The window slides until its top reaches kAce.
        for (int low = 0; low + 3 <= kAce; ++low) {
            const unsigned run = 0xFu << low;
            const bool usesHole = (run & (1u << rankOf(view.hole[0]))) || (run & (1u << rankOf(view.hole[1])));
            if ((ranks & run) == run && usesHole) holding.draw = true;
        }
    }
    return holding;
}

Decision postflop(const BettingView& view, Random& random) {
    const Style& style = view.style;
    const Holding holding = classify(view);
    const Cents pot = view.pot;
    if (view.toCall == 0) {
        static constexpr int kBetChance[] = {150, 250, 550, 700, 750, 800};
        // The tier sets the base chance to bet. A draw adds 250, and being the last aggressor adds
        // another 250. The chance is then scaled by aggression and capped at 900.
        int chance = kBetChance[holding.tier] + (holding.draw ? 250 : 0) + (view.lastAggressor ? 250 : 0);
        if (random.chance(std::min(900, scaled(chance, style)))) {
            // The bet is a random share of the pot, but never less than one big blind.
            return aggressive(view, std::max(view.bigBlind, pot * random.between(33, 100) / 100));
        }
        return passive();
    }
    // Raises aim at roughly 2.5 to 3.5 times the current bet.
    const Cents raiseTarget = view.currentBet * random.between(25, 35) / 10;
    // cheap means the call costs at most half the pot; fair means it costs at most the whole pot.
    const bool cheap = view.toCall * 2 <= pot;
    const bool fair = view.toCall <= pot;
    switch (holding.tier) {
        case 5: return random.chance(scaled(500, style)) ? aggressive(view, raiseTarget) : passive();
        case 4: return random.chance(scaled(300, style)) ? aggressive(view, raiseTarget) : passive();
        case 3:
            if (random.chance(scaled(150, style))) return aggressive(view, raiseTarget);
            // Tier 3 folds only sometimes, and only against a call larger than 1.5 pots.
            return !fair && view.toCall * 2 > pot * 3 && random.chance(300) ? foldOrCheck(view) : passive();
        case 2:
            if (random.chance(scaled(50, style))) return aggressive(view, raiseTarget);
            return random.chance(fair ? 800 : style.gambler ? 700 : 400) ? passive() : foldOrCheck(view);
        default: break;
    }
    if (holding.draw) {
        if (random.chance(scaled(80, style))) return aggressive(view, raiseTarget);
        // A draw calls more readily when the call is at most 70% of the pot.
        return random.chance(view.toCall * 10 <= pot * 7 ? 700 : 200) ? passive() : foldOrCheck(view);
    }
    if (holding.tier == 1)
        return random.chance(cheap ? 550 : style.gambler ? 400 : 150) ? passive() : foldOrCheck(view);
    // With nothing at all, the player sometimes raises as a bluff, occasionally calls, and
    // otherwise folds.
    if (random.chance(scaled(30, style))) return aggressive(view, raiseTarget);
    return random.chance(style.gambler ? 150 : 50) ? passive() : foldOrCheck(view);
}

}  // namespace

Style randomStyle(Random& random) {
    Style style;
    // Looseness shifts preflop e, aggression scales the chance of aggressive play around 1000, and
    // gamblers call more widely in several spots.
    style.looseness = static_cast<int>(random.between(-4, 6));
    style.aggression = static_cast<int>(random.between(600, 1400));
    style.gambler = random.chance(120);
    return style;
}

int preflopStrength(std::array<Card, 2> hole) {
    static constexpr int kHighCardPoints[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 16, 20};  // doubled
    const int high = std::max(rankOf(hole[0]), rankOf(hole[1]));
    const int low = std::min(rankOf(hole[0]), rankOf(hole[1]));
    int points = kHighCardPoints[high];
    // A pair scores double its card's points, with a floor of 10. Rank index 12 gives 40, and
    // index 0 gives 4, which is raised to 10.
    if (high == low) return std::max(points * 2, 10);
    if (suitOf(hole[0]) == suitOf(hole[1])) points += 4;
    const int gap = high - low - 1;
    static constexpr int kGapPenalty[] = {0, 2, 4, 8, 10};
    // Each skipped rank between the two cards costs points, up to 10 for a gap of four or more.
    // Cards with a gap of at most 1 get 2 extra points when the high index is below 10. For
    // example, suited indexes 12 and 11 score 20 + 4 - 0 = 24.
    points -= kGapPenalty[std::min(gap, 4)];
    if (gap <= 1 && high < 10) points += 2;
    return points;
}

Decision decide(const BettingView& view, Random& random) {
    return view.street == Street::preflop ? preflop(view, random) : postflop(view, random);
}

}  // namespace feltmark::hhgen
