/*
 * Converts suits, ranks and cards between their enum values and short text codes. Each enum value
 * indexes a code table to produce text; parsing normalises case and scans the same table, casting
 * the index of the match back to the enum. Card parsing tries a direct two-character decode first
 * and otherwise splits the text into a rank part and a one-character suit part, so malformed input
 * ends in a FormatError naming the rank, suit or whole notation.
 */
#include "core/models/card.h"

#include "core/util/errors.h"

#include <cctype>

namespace feltmark {
namespace {

// Each table is in the order of its enum, because the enum value is the index on output and the
// index of a match becomes the enum value on input.
constexpr std::string_view kSuitCodes[] = {"h", "d", "c", "s"};
constexpr std::string_view kSuitSymbols[] = {"\u2665", "\u2666", "\u2663", "\u2660"};
constexpr std::string_view kRankCodes[] = {"2", "3", "4", "5", "6", "7", "8", "9", "T", "J", "Q", "K", "A"};

// Each byte is cast to unsigned char before conversion, as the cctype functions take only values
// representable as unsigned char (or EOF).
std::string changeCase(std::string_view text, int (*convert)(int)) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(convert(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::string_view suitCode(Suit suit) { return kSuitCodes[static_cast<int>(suit)]; }

std::string_view suitSymbol(Suit suit) { return kSuitSymbols[static_cast<int>(suit)]; }

bool isRed(Suit suit) { return suit == Suit::hearts || suit == Suit::diamonds; }

Suit suitFromCode(std::string_view code) {
    const std::string lowered = changeCase(code, std::tolower);
    for (int i = 0; i < 4; ++i) {
        if (lowered == kSuitCodes[i]) return static_cast<Suit>(i);
    }
    throw FormatError("Invalid suit code: " + std::string(code));
}

std::string_view rankCode(Rank rank) { return kRankCodes[static_cast<int>(rank)]; }

Rank rankFromCode(std::string_view code) {
    std::string raised = changeCase(code, std::toupper);
    // The ten is accepted in both forms, so "10" and "t" both give Rank::ten.
    if (raised == "10") raised = "T";
    for (int i = 0; i < 13; ++i) {
        if (raised == kRankCodes[i]) return static_cast<Rank>(i);
    }
    throw FormatError("Invalid rank code: " + std::string(code));
}

std::string Card::notation() const {
    std::string text(rankCode(rank));
    text += suitCode(suit);
    return text;
}

// A three-character text such as "10h" skips the fast path: its rank part "10" becomes T and its
// suit part "h" becomes hearts.
Card Card::fromNotation(std::string_view text) {
    if (text.size() == 2) {
        // The common two-character form, decoded without building case-changed copies.
        static constexpr std::string_view kRanks = "23456789TJQKA";
        static constexpr std::string_view kSuits = "hdcs";
        const char rankChar = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        const char suitChar = static_cast<char>(std::tolower(static_cast<unsigned char>(text[1])));
        const std::size_t rank = kRanks.find(rankChar);
        const std::size_t suit = kSuits.find(suitChar);
        // A failed lookup falls through, so "Xh" reaches rankFromCode and raises "Invalid rank
        // code: X".
        if (rank != kRanks.npos && suit != kSuits.npos) return Card{static_cast<Rank>(rank), static_cast<Suit>(suit)};
    }
    if (text.size() != 2 && text.size() != 3) throw FormatError("Invalid card notation: " + std::string(text));
    const std::string_view rankPart = text.substr(0, text.size() - 1);
    const std::string_view suitPart = text.substr(text.size() - 1);
    return Card{rankFromCode(rankPart), suitFromCode(suitPart)};
}

}  // namespace feltmark
