#pragma once

#include <vector>

#include "cli/hhgen/cards.h"
#include "cli/hhgen/hand_record.h"
#include "cli/hhgen/player_policy.h"
#include "cli/hhgen/pot_distribution.h"
#include "cli/hhgen/random.h"

namespace feltmark::hhgen {

// A player dealt into the hand.
struct HandPlayer {
    int record = 0;  // index into HandRecord::seats
    int name = 0;
    Style style;
    Cents stack = 0;             // chips behind
    bool postsBigBlind = false;  // a newcomer's live post outside the blinds
    // Filled during the hand.
    std::array<Card, 2> hole{};
    int strength = 0;
    Cents streetBet = 0;
    Cents committed = 0;
    Cents won = 0;
    bool folded = false;
    bool allIn = false;
    bool needsAction = false;
    bool canRaise = false;
    bool sitsOutNext = false;  // timed out and now sitting out
};

// Plays one hand from the blinds to the payouts, recording every line in order.
// Players come in seat order starting left of the button, so the button is last; that
// is also the order in which odd cents of split pots are paid.
class HandPlay {
public:
    HandPlay(const TableSetup& setup, Random& random, HandRecord& record, std::vector<HandPlayer>& players);

    void run();

private:
    int count() const { return static_cast<int>(players_.size()); }
    int smallBlindIndex() const { return count() == 2 ? 1 : 0; }
    int bigBlindIndex() const { return count() == 2 ? 0 : 1; }
    int contenders() const;
    int withChips() const;
    bool hasChips(const HandPlayer& player) const { return !player.folded && !player.allIn; }
    Cents potSoFar() const;

    void emit(EventKind kind, const HandPlayer& player, Cents amount = 0, Cents to = 0, bool allIn = false);
    void put(HandPlayer& player, Cents amount);
    void postBlinds();
    void bettingRound(Street street, int first);
    void act(HandPlayer& player, Street street);
    void applyAggression(HandPlayer& player, Cents to);
    void returnUncalled();
    void dealStreet(Street street);
    void preparePots(bool flopDealt);
    void offerCashOut();
    void finishUncontested();
    void showdown();
    void settle();

    const TableSetup& setup_;
    Random& random_;
    HandRecord& record_;
    std::vector<HandPlayer>& players_;
    Deck deck_;
    Cents currentBet_ = 0;
    Cents lastRaise_ = 0;
    int raises_ = 0;
    int aggressor_ = -1;          // the last bettor or raiser of the current street
    int previousAggressor_ = -1;  // ... of the street before
    bool runningOut_ = false;     // all-in: no more betting, the board is dealt out
    int cashOut_ = -1;
    Cents cashOutPaid_ = 0;
    std::vector<Pot> pots_;
    std::vector<Stake> stakes_;
};

}  // namespace feltmark::hhgen
