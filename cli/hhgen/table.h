#pragma once

#include <array>
#include <optional>
#include <vector>

#include "cli/hhgen/hand_play.h"
#include "cli/hhgen/hand_record.h"
#include "cli/hhgen/player_names.h"
#include "cli/hhgen/player_policy.h"
#include "cli/hhgen/random.h"

namespace feltmark::hhgen {

// One table session: who sits where with how many chips, from hand to hand. Between
// hands players leave, join, sit out, come back, rebuy and top up, and the button moves.
class Table {
public:
    Table(TableSetup setup, const PlayerNames& names, Random& random);

    const TableSetup& setup() const { return setup_; }

    // Plays the next hand into the record; only the hand id and time are left as given.
    void playHand(HandRecord& record);

private:
    struct Occupant {
        int name = 0;
        Cents stack = 0;
        Style style;
        int sitOutHands = 0;  // hands still to sit out, this one included
        bool newcomer = false;
    };

    Occupant& at(int seat) { return *seats_[static_cast<std::size_t>(seat)]; }
    bool occupied(int seat) const { return seats_[static_cast<std::size_t>(seat)].has_value(); }
    bool active(int seat) const { return occupied(seat) && seats_[static_cast<std::size_t>(seat)]->sitOutHands == 0; }
    int occupiedCount() const;
    int activeCount() const;
    int randomEmptySeat();
    Occupant newOpponent();
    Cents buyIn();
    void ensureEnoughPlayers();
    int nextButton() const;
    void fillRecordSeats(HandRecord& record);
    void collectResults(const HandRecord& record);
    void changeSeats(HandRecord& record);
    void addEvent(HandRecord& record, EventKind kind, int name, int player, int seat = 0, Cents to = 0);

    TableSetup setup_;
    const PlayerNames& names_;
    Random& random_;
    std::array<std::optional<Occupant>, 11> seats_;  // by seat number, 1 up to maxSeats
    int button_ = 1;
    std::vector<HandPlayer> players_;
};

}  // namespace feltmark::hhgen
