#pragma once

#include "core/json/json_read.h"
#include "core/models/card.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace feltmark {

class JsonWriter;

// The parser produces active and sittingOut; the replayer moves players to folded and allIn.
enum class PlayerStatus : std::uint8_t { active, folded, allIn, sittingOut };

std::string_view playerStatusName(PlayerStatus status);
// Only the exact value name; raises FormatError.
PlayerStatus playerStatusFromName(std::string_view name);

// mp1 is never assigned by calculatePosition; it exists so stored data naming it reads.
enum class Position : std::uint8_t { sb, bb, utg, utg1, utg2, mp, mp1, mp2, co, btn };

std::string_view positionName(Position position);
// The seat badge text: "SB", "UTG+1", "BTN".
std::string_view positionLabel(Position position);
// Nothing for nothing; else the exact value name, else the exact label; raises FormatError.
std::optional<Position> positionFromName(const std::optional<std::string_view>& name);

// Position of a seat from the button seat and the active seats (in hand-history order).
std::optional<Position> calculatePosition(int seat, int buttonSeat, const std::vector<int>& activeSeats);
// The same rule for every active seat at once, in the order of `activeSeats`.
std::vector<std::optional<Position>> calculatePositions(int buttonSeat, const std::vector<int>& activeSeats);

// The fields copyWith may change; an absent field keeps the old value.
struct PlayerChanges {
    std::optional<double> currentStack{};
    std::optional<Position> position{};
    std::optional<PlayerStatus> status{};
    std::optional<CardPair> holeCards{};
    std::optional<bool> isHero{};
    std::optional<double> currentBet{};
};

// The occupant of one seat in one hand. Name, seat and starting stack are fixed for the
// life of the value; copyWith changes the rest.
class Player {
public:
    Player(std::string name, int seatNumber, double stackAtStart, double currentStack,
           std::optional<Position> position = std::nullopt, PlayerStatus status = PlayerStatus::active,
           std::optional<CardPair> holeCards = std::nullopt, bool isHero = false, double currentBet = 0);

    const std::string& name() const { return name_; }
    int seatNumber() const { return seatNumber_; }
    double stackAtStart() const { return stackAtStart_; }

    double currentStack = 0;
    std::optional<Position> position;
    PlayerStatus status = PlayerStatus::active;
    std::optional<CardPair> holeCards;
    bool isHero = false;
    double currentBet = 0;

    Player copyWith(const PlayerChanges& changes) const;

    // "Player(Hero, seat 3, $10.0)"
    std::string toString() const;

    // Equal when name and seat are equal, whatever the stacks.
    bool operator==(const Player& other) const {
        return name_ == other.name_ && seatNumber_ == other.seatNumber_;
    }

    void writeJson(JsonWriter& out) const;
    static Player fromJson(const json::Object& object);

private:
    std::string name_;
    int seatNumber_ = 0;
    double stackAtStart_ = 0;
};

}  // namespace feltmark

template <>
struct std::hash<feltmark::Player> {
    std::size_t operator()(const feltmark::Player& player) const noexcept {
        return std::hash<std::string>()(player.name()) ^ std::hash<int>()(player.seatNumber());
    }
};
