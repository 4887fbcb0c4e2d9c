/*
 * Converts player statuses and positions to and from their stored names, works out each active
 * seat's position from the button, and gives Player its copy, text and JSON forms. Both position
 * functions sort the active seats clockwise from the seat after the button. They then pick a
 * position from a seat's index in that order and from the number of seats. fromJson reads back the
 * fields writeJson writes, through the same name tables.
 */
#include "core/models/player.h"

#include "core/json/json_writer.h"
#include "core/models/action.h"
#include "core/util/errors.h"
#include "core/util/text.h"

#include <algorithm>

namespace feltmark {
namespace {

// Indexed by the PlayerStatus value, so the order here must follow the enum.
constexpr std::string_view kStatusNames[] = {"active", "folded", "allIn", "sittingOut"};
// Both tables are indexed by the Position value in enum order; the labels are the second spelling
// positionFromName accepts.
constexpr std::string_view kPositionNames[] = {"sb", "bb", "utg", "utg1", "utg2", "mp", "mp1", "mp2", "co", "btn"};
constexpr std::string_view kPositionLabels[] = {"SB", "BB",    "UTG", "UTG+1", "UTG+2",
                                                "MP", "MP+1", "MP+2", "CO",   "BTN"};

// C++ % keeps the dividend's sign, so adding 9 brings any value into 0..8, e.g. mod9(-3) = (-3 +
// 9) % 9 = 6.
int mod9(int value) { return ((value % 9) + 9) % 9; }

}  // namespace

std::string_view playerStatusName(PlayerStatus status) { return kStatusNames[static_cast<int>(status)]; }

PlayerStatus playerStatusFromName(std::string_view name) {
    for (int i = 0; i < 4; ++i) {
        if (name == kStatusNames[i]) return static_cast<PlayerStatus>(i);
    }
    throw FormatError("No element: player status '" + std::string(name) + "'");
}

std::string_view positionName(Position position) { return kPositionNames[static_cast<int>(position)]; }

std::string_view positionLabel(Position position) { return kPositionLabels[static_cast<int>(position)]; }

std::optional<Position> positionFromName(const std::optional<std::string_view>& name) {
    if (!name) return std::nullopt;
    // Matches are exact and case-sensitive: "sb" and "SB" both give sb, while "Sb" reaches the
    // throw.
    for (int i = 0; i < 10; ++i) {
        if (*name == kPositionNames[i]) return static_cast<Position>(i);
    }
    for (int i = 0; i < 10; ++i) {
        if (*name == kPositionLabels[i]) return static_cast<Position>(i);
    }
    throw FormatError("No element: position '" + std::string(*name) + "'");
}

namespace {

// The active seats ordered from the first seat left of the button round to the button;
// the modulus is 9 whatever the table size.
std::vector<int> seatsFromButtonLeft(int buttonSeat, const std::vector<int>& activeSeats) {
    std::vector<int> sorted = activeSeats;
    // The key is the clockwise distance from the seat after the button. With button 6, seat 7 keys
    // 0 and seat 6 keys 8, so the button sorts last. Seats whose keys tie, such as 1 and 10, keep
    // their input order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [buttonSeat](int a, int b) { return mod9(a - buttonSeat - 1) < mod9(b - buttonSeat - 1); });
    return sorted;
}

std::optional<Position> positionAt(int seat, int buttonSeat, const std::vector<int>& sorted) {
    // c is the seat's index in the order, or n when the seat is absent. With seats 1 to 6 and
    // button 6, seat 1 is sb, 2 bb, 3 utg, 4 mp (n is 6) and 5, at c = n-2, co.
    const int c = static_cast<int>(std::find(sorted.begin(), sorted.end(), seat) - sorted.begin());
    const int n = static_cast<int>(sorted.size());
    // Checked before the index, so in a two-seat hand the button gets btn rather than bb at index
    // 1.
    if (seat == buttonSeat) return Position::btn;
    if (c == 0) return Position::sb;
    if (n > 1 && c == 1) return Position::bb;
    // With three or fewer seats, a seat beyond the big blind gets a position only as the button.
    if (c >= 2 && n > 3) {
        if (c == 2) return Position::utg;
        if (c == n - 2) return Position::co;
        if (n <= 6) return Position::mp;
        // Only reached with seven or more seats: with nine, c 3 is utg1, 4 utg2, 5 mp, 6 mp2 and 7
        // co.
        if (c == 3) return Position::utg1;
        if (c == 4) return Position::utg2;
        if (c == n - 3) return Position::mp2;
        return Position::mp;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Position> calculatePosition(int seat, int buttonSeat, const std::vector<int>& activeSeats) {
    // Otherwise an absent seat would reach positionAt with c equal to n, and it could still be
    // given btn.
    if (std::find(activeSeats.begin(), activeSeats.end(), seat) == activeSeats.end()) return std::nullopt;
    return positionAt(seat, buttonSeat, seatsFromButtonLeft(buttonSeat, activeSeats));
}

std::vector<std::optional<Position>> calculatePositions(int buttonSeat, const std::vector<int>& activeSeats) {
    const std::vector<int> sorted = seatsFromButtonLeft(buttonSeat, activeSeats);
    std::vector<std::optional<Position>> positions;
    positions.reserve(activeSeats.size());
    for (int seat : activeSeats) positions.push_back(positionAt(seat, buttonSeat, sorted));
    return positions;
}

Player::Player(std::string name, int seatNumber, double stackAtStart, double currentStack,
               std::optional<Position> position, PlayerStatus status, std::optional<CardPair> holeCards,
               bool isHero, double currentBet)
    : currentStack(currentStack),
      position(position),
      status(status),
      holeCards(holeCards),
      isHero(isHero),
      currentBet(currentBet),
      name_(std::move(name)),
      seatNumber_(seatNumber),
      stackAtStart_(stackAtStart) {}

// Returns a changed copy and leaves the receiver as it was. A present change replaces the field,
// so position and holeCards can be set here but not cleared.
Player Player::copyWith(const PlayerChanges& changes) const {
    Player copy = *this;
    if (changes.currentStack) copy.currentStack = *changes.currentStack;
    if (changes.position) copy.position = changes.position;
    if (changes.status) copy.status = *changes.status;
    if (changes.holeCards) copy.holeCards = changes.holeCards;
    if (changes.isHero) copy.isHero = *changes.isHero;
    if (changes.currentBet) copy.currentBet = *changes.currentBet;
    return copy;
}

std::string Player::toString() const {
    return "Player(" + name_ + ", seat " + std::to_string(seatNumber_) + ", $" + formatShortest(currentStack) + ")";
}

void Player::writeJson(JsonWriter& out) const {
    out.beginObject();
    out.key("name").value(name_);
    out.key("seatNumber").value(seatNumber_);
    out.key("stackAtStart").value(stackAtStart_);
    out.key("currentStack").value(currentStack);
    if (out.nullable("position", position.has_value())) out.value(positionName(*position));
    out.key("status").value(playerStatusName(status));
    writeCardPair(out, "holeCards", holeCards);
    out.flag("isHero", isHero);
    out.key("currentBet").value(currentBet);
    out.endObject();
}

Player Player::fromJson(const json::Object& object) {
    const auto positionText = json::optionalString(object, "position");
    return Player(json::requireString(object, "name"), static_cast<int>(json::requireInt(object, "seatNumber")),
                  json::requireNumber(object, "stackAtStart"), json::requireNumber(object, "currentStack"),
                  positionFromName(positionText ? std::optional<std::string_view>(*positionText) : std::nullopt),
                  playerStatusFromName(json::requireString(object, "status")),
                  cardPairFromJson(json::field(object, "holeCards")), json::boolOr(object, "isHero", false),
                  json::numberOr(object, "currentBet", 0));
}

}  // namespace feltmark
