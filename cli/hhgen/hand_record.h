#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/hhgen/cards.h"
#include "cli/hhgen/game_clock.h"
#include "cli/hhgen/hand_evaluator.h"

namespace feltmark::hhgen {

// Amounts are whole cents throughout.
using Cents = std::int64_t;

struct Stakes {
    Cents smallBlind;
    Cents bigBlind;
    Cents rakeCapHeadsUp;
    Cents rakeCap;
};

// What stays the same for every hand of one table session (one file).
struct TableSetup {
    std::string name;
    int maxSeats = 6;
    Stakes stakes{};
    bool currencyWord = true;  // "($0.05/$0.10 USD)" rather than "($0.05/$0.10)"
    int heroSeat = 1;
    int targetPlayers = 6;  // how full the table tends to be
};

// How many chat phrases there are to choose from (the writer holds their text).
inline constexpr int kChatPhrases = 16;

enum class Street : std::uint8_t { preflop, flop, turn, river };

// One line of the hand's play, in file order.
enum class EventKind : std::uint8_t {
    smallBlind,
    bigBlind,
    holeCards,
    fold,
    check,
    call,
    bet,
    raise,  // amount = increment, to = the new street total
    flop,
    turn,
    river,
    uncalledBet,
    cashOut,  // amount = paid to the player, to = fee
    showdown,
    show,
    muck,
    doesntShow,
    collect,  // to = index of the pot (0 main)
    join,     // seat = the seat taken
    leave,
    chat,  // to = index of the phrase, below kChatPhrases
    timedOut,
    sitsOut,
    returns,
};

struct Event {
    EventKind kind;
    bool allIn = false;
    int player = -1;  // index into HandRecord::seats, -1 for someone not seated this hand
    int name = 0;
    int seat = 0;  // the seat taken, for joins
    Cents amount = 0;
    Cents to = 0;
};

enum class Finish : std::uint8_t { notDealt, folded, collected, showedWon, showedLost, mucked };

// One occupied seat of the hand, in seat order.
struct SeatRecord {
    int seat = 0;
    int name = 0;
    Cents chips = 0;  // at the start of the hand
    bool sittingOut = false;
    bool button = false;
    bool smallBlind = false;
    bool bigBlind = false;
    std::array<Card, 2> hole{};
    Finish finish = Finish::notDealt;
    Street foldStreet = Street::preflop;
    bool putMoneyIn = false;
    bool cashedOut = false;
    Cents won = 0;  // collected from the pots, whatever happened to it after a cash-out
    HandValue value{};
    Cents net = 0;  // chips after the hand minus chips before
};

struct HandRecord {
    std::uint64_t handId = 0;
    LocalSeconds time = 0;
    int buttonSeat = 0;
    int heroIndex = -1;  // index into seats, or -1
    std::vector<SeatRecord> seats;
    std::vector<Event> events;
    std::array<Card, 5> board{};
    int boardCount = 0;
    std::vector<Cents> pots;  // main pot first, rake already taken
    Cents totalPot = 0;
    Cents rake = 0;
    // What the house kept (positive) or paid (negative) by buying a player's stake in a
    // cash-out: the pots that player would have collected minus the cash-out paid.
    Cents houseTake = 0;

    bool heroDealt() const { return heroIndex >= 0 && !seats[static_cast<std::size_t>(heroIndex)].sittingOut; }
    Cents heroNet() const { return heroIndex >= 0 ? seats[static_cast<std::size_t>(heroIndex)].net : 0; }
};

}  // namespace feltmark::hhgen
