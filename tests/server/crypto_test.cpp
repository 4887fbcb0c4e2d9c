/*
 * Checks the SHA-256 and HMAC helpers against fixed expected digests, and checks that incremental
 * hashing matches one-shot hashing. It also checks that base64url encoding round-trips every
 * length from 0 to 39 bytes, that lower-case hex is validated, and that random UUIDs have the
 * version-4 layout.
 */
#include "core/crypto/digest.h"
#include "core/crypto/encoding.h"
#include "core/crypto/random.h"

#include <gtest/gtest.h>

#include <regex>

namespace feltmark {
namespace {

TEST(Digest, sha256MatchesPublishedVectors) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Digest, incrementalHashEqualsOneShot) {
    const std::string text(100000, 'x');
    Sha256 hash;
    // Steps of 777 do not divide 100000, so the last update is a short piece. substr clamps it at
    // the end of the text.
    for (std::size_t at = 0; at < text.size(); at += 777) hash.update(std::string_view(text).substr(at, 777));
    EXPECT_EQ(hash.finish(), sha256(text));
}

TEST(Digest, hmacSha256MatchesRfc4231) {
    EXPECT_EQ(toHex(hmacSha256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(Encoding, base64UrlRoundTripsEveryLength) {
    std::string bytes;
    // Lengths 0 through 39 cover each remainder modulo 3, so every padding case is exercised.
    for (int i = 0; i < 40; ++i) {
        const std::string encoded = base64UrlEncode(bytes);
        EXPECT_EQ(encoded.find_first_of("+/="), std::string::npos) << encoded;
        EXPECT_EQ(base64UrlDecode(encoded), bytes);
        // i * 37 + 250 wraps when stored in a char, which spreads the bytes over high and low
        // values.
        bytes.push_back(static_cast<char>(i * 37 + 250));
    }
    // These two bytes are chosen so the encoding uses '-' and '_' instead of '+' and '/', and the
    // output carries no padding.
    EXPECT_EQ(base64UrlEncode("\xfb\xff"), "-_8");
    // The decoder still accepts a trailing '=' even though the encoder never writes one.
    EXPECT_EQ(base64UrlDecode("-_8="), std::string("\xfb\xff"));
}

TEST(Encoding, base64UrlRejectsForeignText) {
    // A lone character cannot end a valid group, so "a" is refused just as the foreign characters
    // are.
    for (const char* text : {"ab+c", "ab/c", "a", "ab$c", "a b"}) EXPECT_FALSE(base64UrlDecode(text)) << text;
}

TEST(Encoding, lowerHexCheck) {
    // The second argument is the exact length required, so "00f" fails on length and "00FF" fails
    // on case.
    EXPECT_TRUE(isLowerHex("00ff", 4));
    EXPECT_FALSE(isLowerHex("00FF", 4));
    EXPECT_FALSE(isLowerHex("00f", 4));
    EXPECT_FALSE(isLowerHex("00fg", 4));
}

TEST(Random, uuidsAreVersion4AndDistinct) {
    // The third group must start with the version digit 4, and the fourth group must start with 8,
    // 9, a or b.
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    const std::string a = randomUuid();
    EXPECT_TRUE(std::regex_match(a, form)) << a;
    EXPECT_NE(a, randomUuid());
}

}  // namespace
}  // namespace feltmark
