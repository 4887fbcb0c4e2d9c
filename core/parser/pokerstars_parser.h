#pragma once

#include "core/models/hand.h"
#include "core/parser/regex.h"
#include "core/parser/regex_patterns.h"

#include <cstdint>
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

    // The clock gives the time of hands whose header carries none.
    using Clock = LocalDateTime (*)();

    explicit PokerStarsParser(std::string heroName, Dispatch dispatch = Dispatch::fast,
                              Clock clock = &LocalDateTime::now);

    const std::string& heroName() const { return heroName_; }

    std::vector<HandPtr> parseFile(std::string_view text) const;
    // One hand's text; nothing when the header is not an accepted hand. Raises on
    // malformed content (parseFile reports and skips such hands).
    HandPtr parseHand(std::string_view text) const;
    // Reads one line of play, or nothing when it is not an action.
    std::optional<PokerAction> parseAction(std::string_view line, Street street) const;

private:
    using Lines = std::span<const std::string_view>;
    using Facts = std::span<std::uint16_t>;

    struct Players {
        SeatMap seats;
        std::vector<int> activeSeats;
    };

    // Lines of a hand come from splitting at line feeds, so by default none holds one.
    bool match(LinePattern pattern, std::string_view line, RegexMatch& m, std::size_t from = 0,
               bool singleLine = true) const;
    bool match(LinePattern pattern, std::string_view line) const;
    std::optional<CardPair> summaryCards(std::string_view text) const;
    HandPtr parseHandLines(Lines lines) const;
    std::uint16_t lineFacts(std::string_view line) const;
    std::optional<HandMetadata> parseMetadata(Lines lines, Facts facts) const;
    Players parsePlayers(Lines lines, Facts facts, int buttonSeat) const;
    void parseHoleCards(Lines lines, Facts facts, SeatMap& seats) const;
    void parseActionsAndBoard(Lines lines, Facts facts, std::size_t summary, std::vector<PokerAction>& actions,
                              BoardCards& board) const;
    HandResult parseResult(Lines lines, Facts facts, std::size_t summary, const SeatMap& seats) const;
    // Reads a line of play; learns whether the line may hold a collected or cash-out text.
    std::optional<PokerAction> readAction(std::string_view line, std::uint16_t& facts, Street street,
                                          bool singleLine) const;
    unsigned verbPatternCandidates(std::string_view line) const;
    bool mayContain(std::string_view line, std::string_view text) const;

    std::string heroName_;
    Dispatch dispatch_;
    Clock clock_;
};

}  // namespace feltmark
