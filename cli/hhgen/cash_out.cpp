/*
 * Computes the all-in cash-out offer for one player. cashOutOffer gathers the cards held by no
 * contender and not on the board, completes the board with them and feeds each board to an
 * EquityTally. The tally evaluates every contender's seven cards, splits each pot and adds up the
 * player's share. The average share less a truncated 2% fee becomes the offer, unless every runout
 * paid the same amount.
 */
#include "cli/hhgen/cash_out.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "cli/hhgen/hand_evaluator.h"

namespace feltmark::hhgen {
namespace {

constexpr int kSampledRunouts = 2000;

class EquityTally {
public:
    EquityTally(int player, std::span<const std::array<Card, 2>> holes, unsigned contenders, std::span<const Pot> pots)
        : player_(player), holes_(holes), contenders_(contenders), pots_(pots), values_(holes.size()) {}

    void add(const std::array<Card, 5>& board) {
        for (std::size_t i = 0; i < holes_.size(); ++i) {
            // Folded seats are skipped, so their values_ entries keep the default score of zero.
            if (!(contenders_ & (1u << i))) continue;
            const std::array<Card, 7> cards{holes_[i][0], holes_[i][1], board[0], board[1],
                                            board[2],     board[3],     board[4]};
            values_[i] = evaluate(cards);
        }
        Cents mine = 0;
        for (const Pot& pot : pots_) {
            splitPot(pot, values_, [&](int winner, Cents share) {
                if (winner == player_) mine += share;
            });
        }
        total_ += mine;
        low_ = std::min(low_, mine);
        high_ = std::max(high_, mine);
        ++runs_;
    }

    // Integer average over all runouts, truncated.
    Cents expected() const { return runs_ ? total_ / runs_ : 0; }
    bool certain() const { return low_ == high_; }

private:
    int player_;
    std::span<const std::array<Card, 2>> holes_;
    unsigned contenders_;
    std::span<const Pot> pots_;
    std::vector<HandValue> values_;
    Cents total_ = 0;
    Cents low_ = std::numeric_limits<Cents>::max();
    Cents high_ = 0;
    Cents runs_ = 0;
};

}  // namespace

std::optional<CashOutOffer> cashOutOffer(int player, std::span<const std::array<Card, 2>> holes, unsigned contenders,
                                         std::span<const Card> board, std::span<const Pot> pots, Random& random) {
    // Folded players' hole cards are not marked, so they remain possible board cards.
    std::array<bool, 52> known{};
    for (std::size_t i = 0; i < holes.size(); ++i) {
        if (contenders & (1u << i)) known[holes[i][0]] = known[holes[i][1]] = true;
    }
    for (Card card : board) known[card] = true;
    std::vector<Card> unknown;
    for (int card = 0; card < 52; ++card) {
        if (!known[static_cast<std::size_t>(card)]) unknown.push_back(static_cast<Card>(card));
    }
    std::array<Card, 5> full{};
    std::copy(board.begin(), board.end(), full.begin());
    const std::size_t shown = board.size();
    EquityTally tally(player, holes, contenders, pots);
    if (shown == 4) {
        for (Card river : unknown) {
            full[4] = river;
            tally.add(full);
        }
    } else if (shown == 3) {
        // The pairs are unordered, so with two contenders on the flop the 45 unknown cards give 45
        // * 44 / 2 = 990 boards.
        for (std::size_t a = 0; a < unknown.size(); ++a) {
            for (std::size_t b = a + 1; b < unknown.size(); ++b) {
                full[3] = unknown[a];
                full[4] = unknown[b];
                tally.add(full);
            }
        }
    } else {
        for (int run = 0; run < kSampledRunouts; ++run) {
            for (std::size_t k = shown; k < 5; ++k) {
                // Each missing board card is drawn from the still-unused tail of unknown and
                // swapped to the front, so one run never repeats a card.
                const std::size_t pick = k - shown + random.below(unknown.size() - (k - shown));
                std::swap(unknown[k - shown], unknown[pick]);
                full[k] = unknown[k - shown];
            }
            tally.add(full);
        }
    }
    const Cents expected = tally.expected();
    // The fee truncates: an expected 1234 cents gives a fee of 24 and pays 1210.
    const Cents fee = expected * 2 / 100;
    // An offer that would pay less than a cent is dropped as well.
    if (tally.certain() || expected - fee < 1) return std::nullopt;
    return CashOutOffer{expected - fee, fee};
}

}  // namespace feltmark::hhgen
