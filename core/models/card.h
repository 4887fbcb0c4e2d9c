#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace feltmark {

enum class Suit : std::uint8_t { hearts, diamonds, clubs, spades };

std::string_view suitCode(Suit suit);
std::string_view suitSymbol(Suit suit);
// Hearts and diamonds are drawn red.
bool isRed(Suit suit);
// The code compared after lowering its case; raises FormatError "Invalid suit code: " + code.
Suit suitFromCode(std::string_view code);

enum class Rank : std::uint8_t { two, three, four, five, six, seven, eight, nine, ten, jack, queen, king, ace };

std::string_view rankCode(Rank rank);
// The code after raising its case, "10" taken as "T"; raises FormatError "Invalid rank code: " + code.
Rank rankFromCode(std::string_view code);

struct Card {
    Rank rank = Rank::two;
    Suit suit = Suit::hearts;

    // "Ah", "Td", "2c"; also the text form.
    std::string notation() const;
    // Two or three characters: rank (one or two characters) then suit. Raises FormatError.
    static Card fromNotation(std::string_view text);

    bool operator==(const Card&) const = default;
};

using CardPair = std::array<Card, 2>;

}  // namespace feltmark

template <>
struct std::hash<feltmark::Card> {
    std::size_t operator()(const feltmark::Card& card) const noexcept {
        return std::hash<int>()(static_cast<int>(card.rank)) ^ std::hash<int>()(static_cast<int>(card.suit));
    }
};
