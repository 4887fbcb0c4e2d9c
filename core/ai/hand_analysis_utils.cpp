/*
 * Renders a parsed hand as the plain text the AI service analyses, lists its actions as JSON, and
 * hashes the text to identify the hand. formatHandForAnalysis writes the header, the seats, the
 * hero cards, then the actions with a new street header at each change of street, and the result
 * last. handHash of a hand is the SHA-256 of exactly this text, so every helper that shapes a line
 * here also shapes the hash.
 */
#include "core/ai/hand_analysis_utils.h"

#include "core/ai/amount_text.h"
#include "core/crypto/digest.h"
#include "core/models/hand.h"

#include <array>
#include <cctype>

namespace feltmark {
namespace {

void appendLine(std::string& out, std::string_view line) {
    out += line;
    out += '\n';
}

// The cast to unsigned char is needed because std::toupper is undefined for negative char values.
std::string upperCased(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// For example, seat 3 for "Ann" with no position and a start stack of 12.5, as hero, gives "Seat
// 3: Ann - $12.50 [HERO]".
std::string playerLine(int seat, const Player& player, bool isHero) {
    std::string line = "Seat " + std::to_string(seat) + ": " + player.name();
    if (player.position) line += " (" + upperCased(positionName(*player.position)) + ")";
    line += " - $" + formatAmount2(player.stackAtStart());
    if (isHero) line += " [HERO]";
    return line;
}

// Cards that are missing (a street whose board line did not read) are left out.
std::string streetHeader(Street street, const BoardCards& board) {
    // A flop that did not read still gets its header, as "--- Flop:  ---" with an empty card list.
    switch (street) {
        case Street::preflop: return "--- Preflop ---";
        case Street::flop: {
            std::string cards;
            if (board.flop) {
                for (const Card& card : *board.flop) cards += (cards.empty() ? "" : " ") + card.notation();
            }
            return "--- Flop: " + cards + " ---";
        }
        case Street::turn: return "--- Turn: " + (board.turn ? board.turn->notation() : "") + " ---";
        case Street::river: return "--- River: " + (board.river ? board.river->notation() : "") + " ---";
        case Street::showdown: return "--- Showdown ---";
    }
    // A Street value outside the cases gives an empty header line.
    return {};
}

// Gives "name: type", followed by " $amount", " to $toAmount" and " (all-in)", each only when
// present.
std::string actionLine(const PokerAction& action) {
    std::string line = action.playerName + ": " + std::string(actionTypeName(action.type));
    if (action.amount) line += " $" + formatAmount2(*action.amount);
    if (action.toAmount) line += " to $" + formatAmount2(*action.toAmount);
    if (action.isAllIn) line += " (all-in)";
    return line;
}

void appendResult(std::string& out, const ParsedHand& hand) {
    const HandResult& result = hand.result();
    appendLine(out, "--- Result ---");
    appendLine(out, "Total pot: $" + formatAmount2(result.totalPot));
    const double profit = hand.heroProfit();
    // The "+" goes on zero and gains while formatAmount2 supplies the minus, so 0 gives "$+0.00"
    // and -3.5 gives "$-3.50".
    appendLine(out, std::string("Hero profit/loss: $") + (profit >= 0 ? "+" : "") + formatAmount2(profit));
    // The Winners line is left out entirely when no winner was parsed.
    if (result.winners.empty()) return;
    std::string winners = "Winners: ";
    for (std::size_t i = 0; i < result.winners.size(); ++i) {
        if (i > 0) winners += ", ";
        winners += result.winners[i].playerName;
    }
    appendLine(out, winners);
}

}  // namespace

std::string formatHandForAnalysis(const ParsedHand& hand) {
    const HandMetadata& meta = hand.metadata();
    std::string out;
    out.reserve(1024);
    appendLine(out, "PokerStars Hand #" + meta.handId);
    appendLine(out, "$" + formatAmount2(meta.smallBlind) + "/$" + formatAmount2(meta.bigBlind) + " No Limit Hold'em");
    appendLine(out, "Table: " + meta.tableName);
    appendLine(out, "Button: Seat " + std::to_string(meta.buttonSeat));
    appendLine(out, "");
    appendLine(out, "--- Players ---");
    for (const auto& [seat, player] : hand.players()) {
        // The seat is compared with an optional, so without a hero seat no player is marked
        // [HERO].
        appendLine(out, playerLine(seat, player, seat == hand.heroSeat()));
    }
    appendLine(out, "");
    // Hero cards are written only when present, as exactly two cards.
    if (const auto cards = hand.heroCards()) {
        appendLine(out, "Hero cards: " + (*cards)[0].notation() + " " + (*cards)[1].notation());
        appendLine(out, "");
    }
    // The preflop header always comes first; a later street gets a header only when one of its
    // actions appears, so a street without actions has no header.
    appendLine(out, streetHeader(Street::preflop, hand.board()));
    Street street = Street::preflop;
    for (const PokerAction& action : hand.actions()) {
        if (action.street != street) {
            street = action.street;
            appendLine(out, "");
            appendLine(out, streetHeader(street, hand.board()));
        }
        appendLine(out, actionLine(action));
    }
    appendLine(out, "");
    appendResult(out, hand);
    return out;
}

nlohmann::json buildHandActions(const ParsedHand& hand) {
    nlohmann::json list = nlohmann::json::array();
    // Counts are kept per street: actions on preflop, preflop, then flop get action_index 0, 1 and
    // 0.
    std::array<int, 5> countByStreet{};
    for (const PokerAction& action : hand.actions()) {
        int& index = countByStreet[static_cast<std::size_t>(action.street)];
        list.push_back({
            {"street", streetName(action.street)},
            {"action_index", index++},
            {"player", action.playerName},
            {"action_type", actionTypeName(action.type)},
            {"amount", action.amount ? nlohmann::json(*action.amount) : nlohmann::json(nullptr)},
            {"to_amount", action.toAmount ? nlohmann::json(*action.toAmount) : nlohmann::json(nullptr)},
        });
    }
    return list;
}

// Hashes the exact bytes of the text, so a single changed space gives a different hash.
std::string handHash(std::string_view handText) { return sha256Hex(handText); }

std::string handHash(const ParsedHand& hand) { return handHash(formatHandForAnalysis(hand)); }

}  // namespace feltmark
