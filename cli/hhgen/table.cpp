/*
 * Keeps a table's seats between hands: seats_ holds an optional Occupant per seat number, and
 * playHand runs its steps in a fixed order. ensureEnoughPlayers and nextButton prepare the seats,
 * fillRecordSeats lists every occupied seat in the record and builds players_ from the active
 * ones, HandPlay runs on the record and players_, collectResults copies stacks and sit-out state
 * back through each player's record index, and changeSeats turns leaving, rebuys, sitting out,
 * joining and chat into record events.
 */
#include "cli/hhgen/table.h"

#include <algorithm>

namespace feltmark::hhgen {

Table::Table(TableSetup setup, const PlayerNames& names, Random& random)
    : setup_(std::move(setup)), names_(names), random_(random) {
    // The hero buys in for a whole 60 to 100 big blinds, without the odd cents buyIn adds.
    seats_[static_cast<std::size_t>(setup_.heroSeat)] =
        Occupant{PlayerNames::kHero, setup_.stakes.bigBlind * random_.between(60, 100), randomStyle(random_)};
    while (occupiedCount() < setup_.targetPlayers) {
        seats_[static_cast<std::size_t>(randomEmptySeat())] = newOpponent();
    }
    // Redrawn until it lands on an occupied seat; playHand moves it again before the first hand.
    do {
        button_ = static_cast<int>(random_.between(1, setup_.maxSeats));
    } while (!occupied(button_));
}

int Table::occupiedCount() const {
    int n = 0;
    for (int seat = 1; seat <= setup_.maxSeats; ++seat) n += occupied(seat);
    return n;
}

int Table::activeCount() const {
    int n = 0;
    for (int seat = 1; seat <= setup_.maxSeats; ++seat) n += active(seat);
    return n;
}

// Loops until it hits a free seat, so callers must have one; changeSeats checks occupiedCount
// against maxSeats first.
int Table::randomEmptySeat() {
    for (;;) {
        const int seat = static_cast<int>(random_.between(1, setup_.maxSeats));
        if (!occupied(seat)) return seat;
    }
}

Table::Occupant Table::newOpponent() {
    for (;;) {
        const int name = names_.randomOpponent(random_);
        bool taken = false;
        for (int seat = 1; seat <= setup_.maxSeats; ++seat) taken = taken || (occupied(seat) && at(seat).name == name);
        if (!taken) return Occupant{name, buyIn(), randomStyle(random_)};
    }
}

// Mostly a full buy-in; some sit down short, and some bring a stack won elsewhere.
Cents Table::buyIn() {
    // 15% buy in for 15 to 40 big blinds, 70% for 60 to 100 and 15% for 100 to 250, plus up to one
    // big blind less a cent: with a big blind of 10 and a draw of 80, the stack is 800 to 809.
    const Cents bigBlind = setup_.stakes.bigBlind;
    const auto roll = random_.below(100);
    const Cents blinds = roll < 15   ? random_.between(15, 40)
                         : roll < 85 ? random_.between(60, 100)
                                     : random_.between(100, 250);
    return blinds * bigBlind + random_.between(0, bigBlind - 1);
}

void Table::ensureEnoughPlayers() {
    // Sit-outs are cancelled from seat 1 upward only until two players are active; new opponents
    // are seated only if that still leaves fewer than two.
    for (int seat = 1; seat <= setup_.maxSeats && activeCount() < 2; ++seat) {
        if (occupied(seat)) at(seat).sitOutHands = 0;
    }
    while (activeCount() < 2) seats_[static_cast<std::size_t>(randomEmptySeat())] = newOpponent();
}

// The button moves to the next player dealt in; a newcomer waits a hand for it.
int Table::nextButton() const {
    // The first pass skips newcomers and the second allows them, for when only newcomers are
    // active. With 6 seats and the button on 6, k = 1 gives (6 - 1 + 1) % 6 + 1 = seat 1.
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 1; k <= setup_.maxSeats; ++k) {
            const int seat = (button_ - 1 + k) % setup_.maxSeats + 1;
            if (active(seat) && (pass == 1 || !seats_[static_cast<std::size_t>(seat)]->newcomer)) return seat;
        }
    }
    return button_;
}

void Table::playHand(HandRecord& record) {
    record.events.clear();
    record.pots.clear();
    record.boardCount = 0;
    record.totalPot = record.rake = record.houseTake = 0;
    ensureEnoughPlayers();
    button_ = nextButton();
    record.buttonSeat = button_;
    fillRecordSeats(record);
    HandPlay(setup_, random_, record, players_).run();
    collectResults(record);
    changeSeats(record);
}

void Table::fillRecordSeats(HandRecord& record) {
    record.seats.clear();
    record.heroIndex = -1;
    // Sized like seats_, so seat numbers index it directly.
    std::array<int, 11> recordIndex{};
    for (int seat = 1; seat <= setup_.maxSeats; ++seat) {
        if (!occupied(seat)) continue;
        const Occupant& occupant = at(seat);
        SeatRecord entry;
        entry.seat = seat;
        entry.name = occupant.name;
        entry.chips = occupant.stack;
        entry.sittingOut = occupant.sitOutHands > 0;
        if (occupant.name == PlayerNames::kHero) record.heroIndex = static_cast<int>(record.seats.size());
        recordIndex[static_cast<std::size_t>(seat)] = static_cast<int>(record.seats.size());
        record.seats.push_back(entry);
    }
    players_.clear();
    for (int k = 1; k <= setup_.maxSeats; ++k) {
        // players_ starts left of the button and ends on it: with 6 seats and the button on 3, the
        // order is seats 4, 5, 6, 1, 2, 3.
        const int seat = (button_ + k - 1) % setup_.maxSeats + 1;
        if (!active(seat)) continue;
        const Occupant& occupant = at(seat);
        HandPlayer player;
        player.record = recordIndex[static_cast<std::size_t>(seat)];
        player.name = occupant.name;
        player.style = occupant.style;
        player.stack = occupant.stack;
        // A newcomer posts a big blind to come in, unless the button landed on them.
        player.postsBigBlind = occupant.newcomer && seat != button_;
        players_.push_back(player);
    }
}

void Table::collectResults(const HandRecord& record) {
    for (const HandPlayer& player : players_) {
        Occupant& occupant = at(record.seats[static_cast<std::size_t>(player.record)].seat);
        occupant.stack = player.stack;
        occupant.newcomer = false;
        // This player was dealt in, so the count set here is not reduced by the loop below.
        if (player.sitsOutNext) occupant.sitOutHands = static_cast<int>(random_.between(2, 10));
    }
    for (const SeatRecord& seat : record.seats) {
        // Only seats recorded as sitting out this hand count down, by one each.
        if (seat.sittingOut) --at(seat.seat).sitOutHands;
    }
}

void Table::addEvent(HandRecord& record, EventKind kind, int name, int player, int seat, Cents to) {
    Event event{kind};
    event.name = name;
    event.player = player;
    event.seat = seat;
    event.to = to;
    record.events.push_back(event);
}

void Table::changeSeats(HandRecord& record) {
    const Cents bigBlind = setup_.stakes.bigBlind;
    for (std::size_t index = 0; index < record.seats.size(); ++index) {
        const SeatRecord& entry = record.seats[index];
        const int player = static_cast<int>(index);
        Occupant& occupant = at(entry.seat);
        const bool hero = occupant.name == PlayerNames::kHero;
        // The hero stays for the whole session; others leave when broke or bored.
        if ((occupant.stack < 2 * bigBlind && !hero && !random_.chance(600)) || (!hero && random_.chance(5))) {
            addEvent(record, EventKind::leave, occupant.name, player);
            seats_[static_cast<std::size_t>(entry.seat)].reset();
            continue;
        }
        // Whoever stays below two big blinds rebuys 40 to 100 big blinds; below 40, a 3% chance
        // tops up to 100.
        if (occupant.stack < 2 * bigBlind) occupant.stack = bigBlind * random_.between(40, 100);
        if (occupant.stack < 40 * bigBlind && random_.chance(30)) occupant.stack = 100 * bigBlind;
        // When a sit-out has just ended, a returns event is added 70% of the time; otherwise a
        // player not sitting out starts a sit-out with chance 1% for the hero and 0.4% for others.
        if (entry.sittingOut && occupant.sitOutHands == 0) {
            if (random_.chance(700)) addEvent(record, EventKind::returns, occupant.name, player);
        } else if (occupant.sitOutHands == 0 && random_.chance(hero ? 10 : 4)) {
            occupant.sitOutHands = static_cast<int>(random_.between(1, hero ? 10 : 15));
            if (random_.chance(600)) addEvent(record, EventKind::sitsOut, occupant.name, player);
        }
    }
    // A new player joins 15% of the time, only while below target and with a free seat.
    if (occupiedCount() < setup_.targetPlayers && occupiedCount() < setup_.maxSeats && random_.chance(150)) {
        const int seat = randomEmptySeat();
        Occupant occupant = newOpponent();
        occupant.newcomer = true;
        addEvent(record, EventKind::join, occupant.name, -1, seat);
        seats_[static_cast<std::size_t>(seat)] = occupant;
    }
    // The target is redrawn at 0.5% per hand, from 2 to maxSeats.
    if (random_.chance(5)) setup_.targetPlayers = static_cast<int>(random_.between(2, setup_.maxSeats));
    // The index is drawn every hand, before the 2% chance; the name check skips a seat emptied or
    // refilled above. The phrase number travels in the event's to field.
    if (const std::size_t index = random_.below(record.seats.size());
        random_.chance(20) && occupied(record.seats[index].seat) &&
        at(record.seats[index].seat).name == record.seats[index].name) {
        addEvent(record, EventKind::chat, record.seats[index].name, static_cast<int>(index), 0,
                 static_cast<Cents>(random_.below(kChatPhrases)));
    }
}

}  // namespace feltmark::hhgen
