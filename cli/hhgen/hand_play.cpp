/*
 * Plays one hand for the given players and records each action in the HandRecord. run deals hole
 * cards, posts blinds and runs a betting round on each street. Once fewer than two players can
 * still bet, it deals out the rest of the board with no betting and may offer a cash-out. It then
 * pays an uncontested winner or holds a showdown, and settle moves winnings into stacks and seat
 * records. Betting state (currentBet_, lastRaise_, raises_ and the aggressors) is shared by
 * bettingRound, act and applyAggression, and preparePots builds pots_ once per hand before
 * anything is paid.
 */
#include "cli/hhgen/hand_play.h"

#include <algorithm>

#include "cli/hhgen/cash_out.h"

namespace feltmark::hhgen {

HandPlay::HandPlay(const TableSetup& setup, Random& random, HandRecord& record, std::vector<HandPlayer>& players)
    : setup_(setup), random_(random), record_(record), players_(players) {}

void HandPlay::run() {
    for (HandPlayer& player : players_) {
        player.hole = {deck_.deal(random_), deck_.deal(random_)};
        player.strength = preflopStrength(player.hole);
        SeatRecord& seat = record_.seats[static_cast<std::size_t>(player.record)];
        seat.hole = player.hole;
        seat.finish = Finish::folded;
    }
    // The last entry of players_ is marked as the button, and rounds after the flop open at index
    // 0.
    record_.seats[static_cast<std::size_t>(players_.back().record)].button = true;
    postBlinds();
    record_.events.push_back(Event{EventKind::holeCards});
    // Heads-up the small blind opens preflop; with more players the opener is index 2.
    bettingRound(Street::preflop, count() == 2 ? smallBlindIndex() : 2 % count());
    returnUncalled();
    for (Street street : {Street::flop, Street::turn, Street::river}) {
        if (contenders() < 2) break;
        // Once fewer than two players have chips, no more betting can happen: pots are fixed here,
        // once, before the rest of the board comes, and this is the only place a cash-out is
        // offered.
        if (!runningOut_ && withChips() < 2) {
            runningOut_ = true;
            preparePots(true);
            offerCashOut();
        }
        // boardCount grows by 3, then 1, then 1; if the loop breaks early, the later streets are
        // never dealt.
        dealStreet(street);
        if (!runningOut_) {
            bettingRound(street, 0);
            returnUncalled();
        }
    }
    if (contenders() < 2) {
        finishUncontested();
    } else {
        showdown();
    }
    settle();
}

int HandPlay::contenders() const {
    return static_cast<int>(
        std::count_if(players_.begin(), players_.end(), [](const HandPlayer& p) { return !p.folded; }));
}

int HandPlay::withChips() const {
    return static_cast<int>(
        std::count_if(players_.begin(), players_.end(), [this](const HandPlayer& p) { return hasChips(p); }));
}

Cents HandPlay::potSoFar() const {
    Cents pot = 0;
    // committed counts a player's chips over all streets, so the sum is the pot before rake.
    for (const HandPlayer& player : players_) pot += player.committed;
    return pot;
}

void HandPlay::emit(EventKind kind, const HandPlayer& player, Cents amount, Cents to, bool allIn) {
    Event event{kind};
    event.player = player.record;
    event.name = player.name;
    event.amount = amount;
    event.to = to;
    event.allIn = allIn;
    record_.events.push_back(event);
}

void HandPlay::put(HandPlayer& player, Cents amount) {
    player.stack -= amount;
    player.streetBet += amount;
    player.committed += amount;
    // A player is all-in exactly when the stack reaches 0.
    player.allIn = player.stack == 0;
}

void HandPlay::postBlinds() {
    const Stakes& stakes = setup_.stakes;
    HandPlayer& small = players_[static_cast<std::size_t>(smallBlindIndex())];
    HandPlayer& big = players_[static_cast<std::size_t>(bigBlindIndex())];
    // The table tops up or seats out anyone with less than two big blinds, so a
    // blind never puts a player all-in.
    put(small, stakes.smallBlind);
    emit(EventKind::smallBlind, small, stakes.smallBlind);
    record_.seats[static_cast<std::size_t>(small.record)].smallBlind = true;
    put(big, stakes.bigBlind);
    emit(EventKind::bigBlind, big, stakes.bigBlind);
    record_.seats[static_cast<std::size_t>(big.record)].bigBlind = true;
    // Players flagged postsBigBlind, other than the blinds, also post a big blind; it counts as
    // their street bet, so they face nothing to call unless someone raises.
    for (HandPlayer& player : players_) {
        if (!player.postsBigBlind || &player == &small || &player == &big) continue;
        put(player, stakes.bigBlind);
        emit(EventKind::bigBlind, player, stakes.bigBlind);
    }
    // After the blinds the bet to match is one big blind and minRaiseTo is currentBet_ +
    // lastRaise_, so the first raise goes to at least two big blinds.
    currentBet_ = stakes.bigBlind;
    lastRaise_ = stakes.bigBlind;
}

void HandPlay::bettingRound(Street street, int first) {
    if (street != Street::preflop) {
        // Preflop keeps the blinds as street bets; later streets start from zero with a minimum
        // bet of one big blind.
        for (HandPlayer& player : players_) player.streetBet = 0;
        currentBet_ = 0;
        lastRaise_ = setup_.stakes.bigBlind;
    }
    raises_ = 0;
    // previousAggressor_ keeps the last street's aggressor, which act reports to decide as
    // lastAggressor.
    previousAggressor_ = aggressor_;
    aggressor_ = -1;
    for (HandPlayer& player : players_) {
        // Only players with chips must act, and each of them may raise at the start of a round.
        player.needsAction = hasChips(player);
        player.canRaise = true;
    }
    // Go round the table until a whole circle finds nobody left to act.
    int index = first;
    // The loop ends after count() players in a row have nothing to do, or when fewer than two
    // contenders remain; each action resets idle, and a raise marks the others as needing action
    // again, so the circle starts over.
    for (int idle = 0; idle < count() && contenders() >= 2;) {
        HandPlayer& player = players_[static_cast<std::size_t>(index)];
        index = (index + 1) % count();
        if (!player.needsAction || !hasChips(player)) {
            ++idle;
            continue;
        }
        idle = 0;
        act(player, street);
    }
}

void HandPlay::act(HandPlayer& player, Street street) {
    // The index comes from the element's address, so player must be an element of players_.
    const int index = static_cast<int>(&player - players_.data());
    const Cents toCall = currentBet_ - player.streetBet;
    const bool opponentsWithChips = withChips() > 1;
    // needsAction is cleared before deciding; only another player's bet or raise sets it again.
    player.needsAction = false;
    // With nothing to call and no opponent left with chips, there is nothing to decide and no
    // event is written.
    if (toCall == 0 && !opponentsWithChips) return;

    BettingView view;
    view.street = street;
    view.hole = player.hole;
    view.board = std::span<const Card>(record_.board.data(), static_cast<std::size_t>(record_.boardCount));
    view.strength = player.strength;
    view.style = player.style;
    view.bigBlind = setup_.stakes.bigBlind;
    view.currentBet = currentBet_;
    view.toCall = toCall;
    view.minRaiseTo = currentBet_ + lastRaise_;
    // maxTo is the most this player can have in for the street: chips already bet plus the stack.
    view.maxTo = player.streetBet + player.stack;
    view.pot = potSoFar();
    view.canRaise = player.canRaise && opponentsWithChips;
    view.raises = raises_;
    view.lastAggressor = index == previousAggressor_;
    view.latePosition = index >= count() - 2;
    const Decision decision = decide(view, random_);
    // After acting, a player may raise again only if a later full raise reopens the betting.
    player.canRaise = false;

    switch (decision.kind) {
        case Decision::Kind::fold: {
            // The time-out event comes before the fold, and sitting out can only follow a
            // time-out.
            const bool timesOut = random_.chance(3);
            if (timesOut) emit(EventKind::timedOut, player);
            player.folded = true;
            record_.seats[static_cast<std::size_t>(player.record)].foldStreet = street;
            emit(EventKind::fold, player);
            if (timesOut && random_.chance(500)) {
                player.sitsOutNext = true;
                emit(EventKind::sitsOut, player);
            }
            break;
        }
        case Decision::Kind::passive:
            if (toCall == 0) {
                emit(EventKind::check, player);
            } else {
                // A call larger than the stack becomes an all-in call for the whole stack.
                const Cents amount = std::min(toCall, player.stack);
                put(player, amount);
                emit(EventKind::call, player, amount, 0, player.allIn);
            }
            break;
        case Decision::Kind::aggressive: applyAggression(player, decision.to); break;
    }
    if (random_.chance(3)) {
        // The speaker is any seat, folded or not; the event's to field carries a phrase index
        // below kChatPhrases.
        const HandPlayer& talker = players_[random_.below(players_.size())];
        emit(EventKind::chat, talker, 0, static_cast<Cents>(random_.below(kChatPhrases)));
    }
}

void HandPlay::applyAggression(HandPlayer& player, Cents to) {
    // Example: with currentBet_ 200 and lastRaise_ 200, a raise to 600 is an increment of 400, a
    // full raise, and the next minimum becomes 1000; an all-in to 300 is an increment of 100, not
    // full, and leaves lastRaise_ at 200.
    const Cents increment = to - currentBet_;
    const bool isBet = currentBet_ == 0;
    // A raise of at least the previous bet or raise reopens the betting for everyone;
    // a smaller all-in only asks the others to call it.
    const bool full = increment >= lastRaise_;
    // The player adds only the difference over what was already bet this street.
    put(player, to - player.streetBet);
    if (isBet) {
        // A bet is written with its total; a raise with its increment and the new total.
        emit(EventKind::bet, player, to, 0, player.allIn);
    } else {
        emit(EventKind::raise, player, increment, to, player.allIn);
    }
    if (full) lastRaise_ = increment;
    currentBet_ = to;
    ++raises_;
    aggressor_ = static_cast<int>(&player - players_.data());
    for (HandPlayer& other : players_) {
        if (&other == &player || !hasChips(other)) continue;
        other.needsAction = true;
        if (full) other.canRaise = true;
    }
}

void HandPlay::returnUncalled() {
    HandPlayer* top = nullptr;
    // Tracks the largest street bet and the largest of all the others; a tie at the top leaves
    // nothing to return.
    Cents second = 0;
    for (HandPlayer& player : players_) {
        if (!top || player.streetBet > top->streetBet) {
            if (top) second = std::max(second, top->streetBet);
            top = &player;
        } else {
            second = std::max(second, player.streetBet);
        }
    }
    if (!top || top->streetBet <= second) return;
    // Example: street bets of 800, 300 and 0 return 500 to the first player, leaving both at 300.
    const Cents excess = top->streetBet - second;
    top->stack += excess;
    top->streetBet -= excess;
    top->committed -= excess;
    // A refund leaves chips behind, so the player is no longer all-in.
    top->allIn = false;
    emit(EventKind::uncalledBet, *top, excess);
}

void HandPlay::dealStreet(Street street) {
    const int cards = street == Street::flop ? 3 : 1;
    // The flop fills three board slots and the turn and river one each, in order.
    for (int i = 0; i < cards; ++i) record_.board[static_cast<std::size_t>(record_.boardCount++)] = deck_.deal(random_);
    record_.events.push_back(Event{street == Street::flop   ? EventKind::flop
                                   : street == Street::turn ? EventKind::turn
                                                            : EventKind::river});
}

void HandPlay::preparePots(bool flopDealt) {
    stakes_.clear();
    // Pots are built from every player's committed total, folded players included, each marked by
    // whether that player is still in.
    for (const HandPlayer& player : players_) stakes_.push_back(Stake{player.committed, !player.folded});
    buildPots(stakes_, pots_);
    record_.totalPot = potSoFar();
    // The rake depends on the total pot, whether a flop was dealt and the number of players, and
    // it is taken out of pots_ before anything is paid.
    record_.rake = rakeFor(record_.totalPot, flopDealt, count(), setup_.stakes);
    takeRake(pots_, record_.rake);
}

void HandPlay::offerCashOut() {
    if (!random_.chance(250)) return;
    std::vector<int> candidates;
    int hero = -1;
    for (int i = 0; i < count(); ++i) {
        const HandPlayer& player = players_[static_cast<std::size_t>(i)];
        if (player.folded) continue;
        candidates.push_back(i);
        if (player.record == record_.heroIndex) hero = i;
    }
    // When the hero is still in and random_.chance(500) holds, the hero is chosen; otherwise a
    // random contender is.
    const int chosen = hero >= 0 && random_.chance(500) ? hero : candidates[random_.below(candidates.size())];
    std::vector<std::array<Card, 2>> holes;
    unsigned contending = 0;
    for (int i = 0; i < count(); ++i) {
        holes.push_back(players_[static_cast<std::size_t>(i)].hole);
        // Bit i of contending marks players_[i] as still in, the same indexing the pot eligibility
        // masks use.
        if (!players_[static_cast<std::size_t>(i)].folded) contending |= 1u << i;
    }
    const auto offer = cashOutOffer(
        chosen, holes, contending,
        std::span<const Card>(record_.board.data(), static_cast<std::size_t>(record_.boardCount)), pots_, random_);
    // No offer when cashOutOffer finds the result certain or the payout under a cent.
    if (!offer) return;
    // The chosen player still goes to showdown; settle later pays cashOutPaid_ instead of the
    // winnings and records the difference as the house take.
    cashOut_ = chosen;
    cashOutPaid_ = offer->paid;
    emit(EventKind::cashOut, players_[static_cast<std::size_t>(chosen)], offer->paid, offer->fee);
}

void HandPlay::finishUncontested() {
    // runningOut_ is never set when a hand ends uncontested, so pots are built only here, with a
    // dealt flop deciding the rake rule.
    preparePots(record_.boardCount >= 3);
    HandPlayer& winner = *std::find_if(players_.begin(), players_.end(), [](const HandPlayer& p) { return !p.folded; });
    Cents amount = 0;
    for (const Pot& pot : pots_) amount += pot.amount;
    // The lone contender wins every pot, so all of them, net of rake, merge into a single pot.
    pots_.assign(1, Pot{amount, 0});
    winner.won = amount;
    record_.seats[static_cast<std::size_t>(winner.record)].finish = Finish::collected;
    emit(EventKind::collect, winner, amount, 0);
    if (random_.chance(500)) emit(EventKind::doesntShow, winner);
}

void HandPlay::showdown() {
    record_.events.push_back(Event{EventKind::showdown});
    // When the board was dealt out with no betting, the pots were built before it came and are not
    // rebuilt.
    if (!runningOut_) preparePots(true);
    // The board is complete here, so every seat, folded ones too, gets a value recorded.
    std::vector<HandValue> values(players_.size());
    for (std::size_t i = 0; i < players_.size(); ++i) {
        const HandPlayer& player = players_[i];
        const std::array<Card, 7> cards{player.hole[0],   player.hole[1],   record_.board[0], record_.board[1],
                                        record_.board[2], record_.board[3], record_.board[4]};
        values[i] = evaluate(cards);
        record_.seats[static_cast<std::size_t>(player.record)].value = values[i];
    }
    // The last river aggressor shows first, else the first player left of the button;
    // the others show a hand that can still win a pot and mostly muck the rest. Hands
    // that were all-in are shown regardless.
    const int start = aggressor_ >= 0 && !runningOut_ ? aggressor_ : 0;
    std::vector<HandValue> bestShown(pots_.size());
    std::vector<bool> anyShown(pots_.size(), false);
    for (int k = 0; k < count(); ++k) {
        const int i = (start + k) % count();
        HandPlayer& player = players_[static_cast<std::size_t>(i)];
        if (player.folded) continue;
        bool canWin = false;
        for (std::size_t j = 0; j < pots_.size(); ++j) {
            // A player can still win pot j when eligible for it and nobody shown for that pot
            // holds a better hand; a tie still counts as winnable.
            if ((pots_[j].eligible & (1u << i)) &&
                (!anyShown[j] || values[static_cast<std::size_t>(i)] >= bestShown[j])) {
                canWin = true;
            }
        }
        SeatRecord& seat = record_.seats[static_cast<std::size_t>(player.record)];
        // A player who cannot win mucks, unless the board was dealt out with no betting, the
        // player is all-in, or random_.chance(150) makes them show anyway.
        if (!runningOut_ && !player.allIn && !canWin && !random_.chance(150)) {
            seat.finish = Finish::mucked;
            emit(EventKind::muck, player);
            continue;
        }
        // A shown hand starts as showedLost; a collect below changes it to showedWon.
        seat.finish = Finish::showedLost;
        emit(EventKind::show, player);
        for (std::size_t j = 0; j < pots_.size(); ++j) {
            if (!(pots_[j].eligible & (1u << i))) continue;
            if (!anyShown[j] || values[static_cast<std::size_t>(i)] > bestShown[j])
                bestShown[j] = values[static_cast<std::size_t>(i)];
            anyShown[j] = true;
        }
    }
    // Side pots are paid first, the main pot last.
    for (std::size_t j = pots_.size(); j-- > 0;) {
        // Each collect carries the pot index in to, which CorpusStats uses to count split pots; a
        // zero share writes nothing and leaves the finish as it is.
        splitPot(pots_[j], values, [&](int winner, Cents share) {
            if (share == 0) return;
            HandPlayer& player = players_[static_cast<std::size_t>(winner)];
            player.won += share;
            record_.seats[static_cast<std::size_t>(player.record)].finish = Finish::showedWon;
            emit(EventKind::collect, player, share, static_cast<Cents>(j));
        });
    }
}

void HandPlay::settle() {
    record_.pots.clear();
    for (const Pot& pot : pots_) record_.pots.push_back(pot.amount);
    for (int i = 0; i < count(); ++i) {
        HandPlayer& player = players_[static_cast<std::size_t>(i)];
        SeatRecord& seat = record_.seats[static_cast<std::size_t>(player.record)];
        seat.won = player.won;
        seat.putMoneyIn = player.committed > 0;
        seat.cashedOut = i == cashOut_;
        // A cashed-out player's stack gets cashOutPaid_ instead of won.
        player.stack += i == cashOut_ ? cashOutPaid_ : player.won;
        // net compares the stack after this hand with seat.chips.
        seat.net = player.stack - seat.chips;
    }
    // houseTake is what the cashed-out player actually won minus what was paid, negative when the
    // offer exceeded those winnings.
    if (cashOut_ >= 0) record_.houseTake = players_[static_cast<std::size_t>(cashOut_)].won - cashOutPaid_;
}

}  // namespace feltmark::hhgen
