/*
 * Converts poker actions and streets between their enum values, the short names stored in JSON,
 * and the labels shown to people, and reads and writes a PokerAction as a JSON object. Names and
 * labels live in parallel tables indexed by the enum's integer value, so the tables' order has to
 * follow the enums'. writeJson and fromJson agree on member names, and every member compact style
 * leaves out is read back with the value it stands for: missing amounts as nothing, missing
 * isAllIn as false.
 */
#include "core/models/action.h"

#include "core/json/json_writer.h"
#include "core/util/errors.h"
#include "core/util/text.h"

#include <algorithm>
#include <cctype>

namespace feltmark {
namespace {

constexpr std::string_view kStreetNames[] = {"preflop", "flop", "turn", "river", "showdown"};
constexpr std::string_view kStreetLabels[] = {"Preflop", "Flop", "Turn", "River", "Showdown"};

constexpr std::string_view kTypeNames[] = {"folds", "checks", "calls",      "bets",      "raises",  "posts",
                                           "shows", "mucks",  "doesntShow", "collected", "returned"};
constexpr std::string_view kTypeLabels[] = {"Fold", "Check", "Call",         "Bet",     "Raise",   "Post",
                                            "Show", "Muck",  "Doesn't show", "Collect", "Return"};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A missing amount is formatted as 0 rather than left out.
std::string money(const std::optional<double>& amount) { return "$" + formatFixed2(amount.value_or(0)); }

}  // namespace

std::string_view streetName(Street street) { return kStreetNames[static_cast<int>(street)]; }

std::string_view streetLabel(Street street) { return kStreetLabels[static_cast<int>(street)]; }

Street streetFromName(std::string_view name) {
    // The bound of 5 is the table length. Stored names are matched exactly first, then labels
    // without regard to case, so FLOP gives the same street as flop.
    for (int i = 0; i < 5; ++i) {
        if (name == kStreetNames[i]) return static_cast<Street>(i);
    }
    for (int i = 0; i < 5; ++i) {
        if (equalsIgnoringCase(name, kStreetLabels[i])) return static_cast<Street>(i);
    }
    throw FormatError("No element: street '" + std::string(name) + "'");
}

std::string_view actionTypeName(ActionType type) { return kTypeNames[static_cast<int>(type)]; }

std::string_view actionTypeLabel(ActionType type) { return kTypeLabels[static_cast<int>(type)]; }

ActionType actionTypeFromName(std::string_view name) {
    // Unlike streets, labels are compared with case: Doesn't show is accepted, doesn't show is
    // refused.
    for (int i = 0; i < 11; ++i) {
        if (name == kTypeNames[i]) return static_cast<ActionType>(i);
    }
    for (int i = 0; i < 11; ++i) {
        if (name == kTypeLabels[i]) return static_cast<ActionType>(i);
    }
    throw FormatError("No element: action type '" + std::string(name) + "'");
}

std::string PokerAction::toDisplayString() const {
    std::string text = playerName + " ";
    // The all-in suffix is added only for calls, bets and raises; a raise shows the raised amount
    // followed by the total it reaches.
    const char* allIn = isAllIn ? " and is all-in" : "";
    switch (type) {
        case ActionType::folds: return text + "folds";
        case ActionType::checks: return text + "checks";
        case ActionType::calls: return text + "calls " + money(amount) + allIn;
        case ActionType::bets: return text + "bets " + money(amount) + allIn;
        case ActionType::raises: return text + "raises " + money(amount) + " to " + money(toAmount) + allIn;
        case ActionType::posts: return text + "posts " + money(amount);
        case ActionType::shows:
            if (!shownCards) return text + "shows";
            text += "shows [" + (*shownCards)[0].notation() + " " + (*shownCards)[1].notation() + "]";
            if (handDescription) text += " (" + *handDescription + ")";
            return text;
        case ActionType::mucks: return text + "mucks hand";
        case ActionType::doesntShow: return text + "doesn't show hand";
        case ActionType::collected: return text + "collected " + money(amount);
        case ActionType::returned: return text + "returned " + money(amount);
    }
    // Reached only for a type value outside the listed enumerators, leaving just the name and a
    // space.
    return text;
}

void writeCardPair(JsonWriter& out, std::string_view name, const std::optional<CardPair>& cards) {
    // In compact style a missing pair writes nothing; in full style nullable has already written
    // null.
    if (!out.nullable(name, cards.has_value())) return;
    out.beginArray().value((*cards)[0].notation()).value((*cards)[1].notation()).endArray();
}

std::optional<CardPair> cardPairFromJson(const std::optional<json::Element>& value) {
    json::Array list;
    // Anything other than a list of exactly two strings, such as a one-card list or null, yields
    // no cards rather than an error.
    if (!value || value->get_array().get(list) != simdjson::SUCCESS || list.size() != 2) return std::nullopt;
    std::string_view first;
    std::string_view second;
    if (list.at(0).get_string().get(first) != simdjson::SUCCESS ||
        list.at(1).get_string().get(second) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    return CardPair{Card::fromNotation(first), Card::fromNotation(second)};
}

void PokerAction::writeJson(JsonWriter& out) const {
    out.beginObject();
    out.key("playerName").value(playerName);
    out.key("type").value(actionTypeName(type));
    out.optionalMember("amount", amount);
    out.optionalMember("toAmount", toAmount);
    out.key("street").value(streetName(street));
    out.flag("isAllIn", isAllIn);
    writeCardPair(out, "shownCards", shownCards);
    out.optionalMember("handDescription", handDescription);
    out.endObject();
}

PokerAction PokerAction::fromJson(const json::Object& object) {
    PokerAction action;
    // type and street are required and must be known names or labels, else FormatError; a null
    // isAllIn is refused because boolOr falls back only when the key is missing.
    action.playerName = json::requireString(object, "playerName");
    action.type = actionTypeFromName(json::requireString(object, "type"));
    action.amount = json::optionalNumber(object, "amount");
    action.toAmount = json::optionalNumber(object, "toAmount");
    action.street = streetFromName(json::requireString(object, "street"));
    action.isAllIn = json::boolOr(object, "isAllIn", false);
    action.shownCards = cardPairFromJson(json::field(object, "shownCards"));
    action.handDescription = json::optionalString(object, "handDescription");
    return action;
}

}  // namespace feltmark
