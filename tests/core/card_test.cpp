/*
 * Checks card parsing from text notation, the exact error messages for bad text, the notation
 * round trip for all 52 cards, and suit colour. Notation is a rank of one or two characters
 * followed by a one-character suit, in either case.
 */
#include "core/models/card.h"
#include "core/util/errors.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace feltmark {
namespace {

TEST(Card, decodesNotations) {
    struct Case {
        const char* text;
        Rank rank;
        Suit suit;
    };
    const Case cases[] = {
        {"Th", Rank::ten, Suit::hearts}, {"10h", Rank::ten, Suit::hearts}, {"tH", Rank::ten, Suit::hearts},
        {"Ah", Rank::ace, Suit::hearts}, {"2c", Rank::two, Suit::clubs},   {"kD", Rank::king, Suit::diamonds},
        {"9S", Rank::nine, Suit::spades},
    };
    for (const Case& c : cases) {
        const Card card = Card::fromNotation(c.text);
        EXPECT_EQ(card.rank, c.rank) << c.text;
        EXPECT_EQ(card.suit, c.suit) << c.text;
    }
}

TEST(Card, rejectsBadNotationsWithTheirMessages) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Only text of two or three characters is parsed. With three characters the first two form the
    // rank, so "Ahx" fails on the rank "Ah"; any other length fails as a notation error.
    const Case cases[] = {
        {"1h", "Invalid rank code: 1"},
        {"Ahx", "Invalid rank code: Ah"},
        {"A", "Invalid card notation: A"},
        {"Ahhh", "Invalid card notation: Ahhh"},
        {"", "Invalid card notation: "},
        {"Ax", "Invalid suit code: x"},
    };
    for (const Case& c : cases) {
        try {
            Card::fromNotation(c.text);
            ADD_FAILURE() << c.text << " decoded";
        } catch (const FormatError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(Card, notationRoundTripsForEveryCard) {
    std::unordered_set<Card> seen;
    // Casting 0..12 and 0..3 needs the enums to be numbered densely from zero. The 52 distinct set
    // entries show that the hash separates every card.
    for (int r = 0; r < 13; ++r) {
        for (int s = 0; s < 4; ++s) {
            const Card card{static_cast<Rank>(r), static_cast<Suit>(s)};
            EXPECT_EQ(Card::fromNotation(card.notation()), card);
            seen.insert(card);
        }
    }
    EXPECT_EQ(seen.size(), 52u);
}

TEST(Card, redSuitsAreHeartsAndDiamonds) {
    EXPECT_TRUE(isRed(Suit::hearts));
    EXPECT_TRUE(isRed(Suit::diamonds));
    EXPECT_FALSE(isRed(Suit::clubs));
    EXPECT_FALSE(isRed(Suit::spades));
    EXPECT_EQ(suitFromCode("H"), Suit::hearts);
}

}  // namespace
}  // namespace feltmark
