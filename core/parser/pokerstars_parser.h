#pragma once

#include "core/models/hand.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace feltmark {

// Turns the text of a PokerStars hand-history file into hands. Only No Limit Hold'em
// cash hands in dollars (or without a currency sign) are read; other hands are
// skipped silently, and a hand that fails to parse is logged and skipped.
class PokerStarsParser {
public:
    // Line dispatch. `fast` offers each line only to the patterns whose literal text it
    // contains; `exhaustive` tries every pattern and serves as the reference in tests.
    enum class Dispatch { fast, exhaustive };

    explicit PokerStarsParser(std::string heroName, Dispatch dispatch = Dispatch::fast);

    const std::string& heroName() const { return heroName_; }

    std::vector<HandPtr> parseFile(std::string_view text) const;
    // One hand's text; nothing when the header is not an accepted hand. Raises on
    // malformed content (parseFile reports and skips such hands).
    HandPtr parseHand(std::string_view text) const;
    // Reads one line of play, or nothing when it is not an action.
    std::optional<PokerAction> parseAction(std::string_view line, Street street) const;

private:
    struct Players {
        SeatMap seats;
        std::vector<int> activeSeats;
    };

    HandPtr parseHandLines(std::span<const std::string_view> lines) const;
    std::optional<HandMetadata> parseMetadata(std::span<const std::string_view> lines) const;
    Players parsePlayers(std::span<const std::string_view> lines, int buttonSeat) const;
    void parseHoleCards(std::span<const std::string_view> lines, SeatMap& seats) const;
    void parseActionsAndBoard(std::span<const std::string_view> lines, std::vector<PokerAction>& actions,
                              BoardCards& board) const;
    HandResult parseResult(std::span<const std::string_view> lines) const;
    unsigned actionCandidates(std::string_view line) const;
    bool mayStartWith(std::string_view line, std::string_view prefix) const;
    bool mayContain(std::string_view line, std::string_view text) const;

    std::string heroName_;
    Dispatch dispatch_;
};

}  // namespace feltmark
