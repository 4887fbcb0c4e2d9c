#pragma once

#include "core/json/json_read.h"
#include "core/models/action.h"
#include "core/models/card.h"
#include "core/models/player.h"
#include "core/time/local_date_time.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace feltmark {

class JsonWriter;

struct HandMetadata {
    std::string handId;
    std::string tableName = "Unknown";
    double smallBlind = 0;
    double bigBlind = 0;
    LocalDateTime timestamp;
    int buttonSeat = 1;
    int maxSeats = 9;
    std::optional<std::string> currency;

    // "$0.05/$0.10"
    std::string stakes() const;
    // "Hand #123 at Alcor IV ($0.05/$0.10)"
    std::string toString() const;

    void writeJson(JsonWriter& out) const;
};

struct BoardCards {
    std::optional<std::array<Card, 3>> flop;
    std::optional<Card> turn;
    std::optional<Card> river;

    // Flop, turn, river, leaving out what is missing.
    std::vector<Card> all() const;
    // "Flop: Ah Kd 2c, Turn: 5s" or "No board".
    std::string toString() const;

    void writeJson(JsonWriter& out) const;
    static BoardCards fromJson(const json::Object& object);
};

struct WinnerInfo {
    std::string playerName;
    double amount = 0;
    // "main", "side" or nothing.
    std::optional<std::string> potType;
};

struct ShowdownInfo {
    std::string playerName;
    std::optional<CardPair> cards;
    std::optional<std::string> handDescription;
    bool won = false;
    bool cashedOut = false;
};

struct HandResult {
    std::vector<WinnerInfo> winners;
    std::vector<ShowdownInfo> showdownPlayers;
    double totalPot = 0;
    double rake = 0;
    std::optional<std::map<int, double>> sidePots;

    void writeJson(JsonWriter& out) const;
    static HandResult fromJson(const json::Object& object);
};

// Seat number to player, in the order of the seat lines.
class SeatMap {
public:
    using Entry = std::pair<int, Player>;

    // Replaces the entry for the seat in place, or appends a new one.
    void set(int seat, Player player);
    void reserve(std::size_t count) { entries_.reserve(count); }
    const Player* find(int seat) const;
    Player* find(int seat);

    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

private:
    std::vector<Entry> entries_;
};

class ParsedHand;
using HandPtr = std::shared_ptr<const ParsedHand>;

// One hand of No Limit Hold'em. Built by the parser with every part decoded, or from
// stored JSON, in which case players, actions, board and result stay undecoded until
// first read; each part is decoded at most once, safely from any thread.
class ParsedHand {
public:
    ParsedHand(HandMetadata metadata, std::optional<int> heroSeat, SeatMap players,
               std::vector<PokerAction> actions, BoardCards board, HandResult result);
    ~ParsedHand();
    ParsedHand(const ParsedHand&) = delete;
    ParsedHand& operator=(const ParsedHand&) = delete;

    // Reads one hand object; metadata and hero seat are decoded now, the rest on demand.
    // Raises FormatError when the metadata is missing or malformed.
    static HandPtr fromJson(simdjson::ondemand::object& object);
    static HandPtr fromJson(std::string_view json);

    const HandMetadata& metadata() const { return metadata_; }
    std::optional<int> heroSeat() const { return heroSeat_; }
    const SeatMap& players() const;
    const std::vector<PokerAction>& actions() const;
    const BoardCards& board() const;
    const HandResult& result() const;

    const Player* hero() const;
    std::optional<CardPair> heroCards() const;
    // Net dollars won or lost by the hero; 0 without a hero.
    double heroProfit() const;
    // "+$1.50", "+$0.00", "$-2.25"
    std::string profitText() const;
    // The last 8 characters of a hand id of 9 or more characters.
    std::string shortHandId() const;
    // "ParsedHand(123, 6 players, 14 actions)"
    std::string toString() const;

    void writeJson(JsonWriter& out) const;
    std::string toJson() const;

private:
    enum Part { kPlayers, kActions, kBoard, kResult, kPartCount };

    ParsedHand(HandMetadata metadata, std::optional<int> heroSeat);
    std::string_view rawPart(Part part) const;
    template <typename T, typename Decode>
    const T& lazy(std::atomic<const T*>& slot, Part part, Decode decode) const;
    std::int64_t computeHeroProfitMicros() const;

    // Every part of a hand built by the parser, in one allocation.
    struct DecodedParts {
        SeatMap players;
        std::vector<PokerAction> actions;
        BoardCards board;
        HandResult result;
    };

    HandMetadata metadata_;
    std::optional<int> heroSeat_;
    std::unique_ptr<const DecodedParts> decoded_;

    // Undecoded JSON of the four parts, back to back; offsets_[i]..offsets_[i+1] is part i.
    std::string raw_;
    std::array<std::uint32_t, kPartCount + 1> offsets_{};

    mutable std::atomic<const SeatMap*> players_{nullptr};
    mutable std::atomic<const std::vector<PokerAction>*> actions_{nullptr};
    mutable std::atomic<const BoardCards*> board_{nullptr};
    mutable std::atomic<const HandResult*> result_{nullptr};
    mutable std::atomic<std::int64_t> heroProfitMicros_;
};

}  // namespace feltmark
