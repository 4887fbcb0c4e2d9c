#pragma once

#include "core/json/json_read.h"
#include "core/models/card.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace feltmark {

class JsonWriter;

// Order of play; showdown is what follows the show-down marker line.
enum class Street : std::uint8_t { preflop, flop, turn, river, showdown };

std::string_view streetName(Street street);
std::string_view streetLabel(Street street);
// The exact value name, else the display label ignoring case; raises FormatError.
Street streetFromName(std::string_view name);

// Screens switch on this order (colours and labels per kind), so it is fixed.
enum class ActionType : std::uint8_t {
    folds,
    checks,
    calls,
    bets,
    raises,
    posts,
    shows,
    mucks,
    doesntShow,
    collected,
    returned,
};

std::string_view actionTypeName(ActionType type);
std::string_view actionTypeLabel(ActionType type);
// The exact value name, else an exact match with the display label; raises FormatError.
ActionType actionTypeFromName(std::string_view name);

struct PokerAction {
    std::string playerName;
    ActionType type = ActionType::folds;
    // The blind, the call, the bet, the raise increment, the amount collected or returned.
    std::optional<double> amount;
    // Raises only: the total raised to on this street.
    std::optional<double> toAmount;
    Street street = Street::preflop;
    bool isAllIn = false;
    std::optional<CardPair> shownCards;
    std::optional<std::string> handDescription;

    // "Hero raises $0.30 to $0.40 and is all-in"; also the text form.
    std::string toDisplayString() const;

    void writeJson(JsonWriter& out) const;
    static PokerAction fromJson(const json::Object& object);
};

// A list of exactly two card notations, else nothing. Shared by the record readers.
std::optional<CardPair> cardPairFromJson(const std::optional<json::Element>& value);
void writeCardPair(JsonWriter& out, std::string_view name, const std::optional<CardPair>& cards);

}  // namespace feltmark
