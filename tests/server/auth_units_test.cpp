/*
 * Checks the token and credential helpers directly, without a running server. The token tests sign
 * claims with a fixed 32-byte key and then verify them at chosen clock values, covering expiry,
 * wrong keys, spliced parts, unsigned headers and malformed text. The credential tests pin down
 * how emails are normalized and which password lengths are refused.
 */
#include "core/crypto/encoding.h"
#include "server/auth/credentials.h"
#include "server/auth/jwt.h"

#include <gtest/gtest.h>

namespace feltmark::server {
namespace {

// Thirty-two bytes of 'k'. The tests that expect a bad signature use the same length filled with
// 'x', so the key's content is the only thing that differs.
const std::string key(32, 'k');

// The fields are userId, sessionId, issuedAt and expiresAt, in that order, as the first test reads
// them back.
AccessClaims claims() { return {42, "session-1", 1000, 2000}; }

TEST(Jwt, signedTokenVerifiesWithItsClaims) {
    const auto verified = verifyAccessToken(signAccessToken(claims(), key), key, 1500);
    ASSERT_TRUE(std::holds_alternative<AccessClaims>(verified));
    const AccessClaims& read = std::get<AccessClaims>(verified);
    EXPECT_EQ(read.userId, 42);
    EXPECT_EQ(read.sessionId, "session-1");
    EXPECT_EQ(read.issuedAt, 1000);
    EXPECT_EQ(read.expiresAt, 2000);
}

TEST(Jwt, expiresAtItsExpiry) {
    const std::string token = signAccessToken(claims(), key);
    EXPECT_TRUE(std::holds_alternative<AccessClaims>(verifyAccessToken(token, key, 1999)));
    // Expiry is exclusive: the token is accepted at 1999 and reported expired at exactly 2000.
    EXPECT_EQ(std::get<TokenProblem>(verifyAccessToken(token, key, 2000)), TokenProblem::expired);
}

TEST(Jwt, rejectsOtherKeysAndAlteredParts) {
    const std::string token = signAccessToken(claims(), key);
    EXPECT_EQ(std::get<TokenProblem>(verifyAccessToken(token, std::string(32, 'x'), 1500)),
              TokenProblem::badSignature);
    AccessClaims other = claims();
    other.userId = 1;
    const std::string forged = signAccessToken(other, std::string(32, 'x'));
    // The header comes from the real token, the payload (userId 1) from a token signed with
    // another key, and the signature from the real token. That signature no longer matches the
    // changed payload, so verification must fail.
    const std::string spliced = token.substr(0, token.find('.')) + forged.substr(forged.find('.'), forged.rfind('.') - forged.find('.')) +
                                token.substr(token.rfind('.'));
    EXPECT_EQ(std::get<TokenProblem>(verifyAccessToken(spliced, key, 1500)), TokenProblem::badSignature);
}

TEST(Jwt, refusesUnsignedAndMalformedTokens) {
    const std::string payload = base64UrlEncode(R"({"sub":"42","sid":"s","iat":1000,"exp":2000})");
    const std::string none = base64UrlEncode(R"({"alg":"none","typ":"JWT"})") + "." + payload + ".";
    // A header declaring alg none with an empty signature counts as malformed, not as a bad
    // signature.
    EXPECT_EQ(std::get<TokenProblem>(verifyAccessToken(none, key, 1500)), TokenProblem::malformed);
    for (const char* bad : {"", "abc", "a.b", "a.b.c.d", "!!.??.**"}) {
        EXPECT_EQ(std::get<TokenProblem>(verifyAccessToken(bad, key, 1500)), TokenProblem::malformed) << bad;
    }
}

TEST(Credentials, emailsAreTrimmedLowerCasedAndChecked) {
    EXPECT_EQ(normalizeEmail("  Player.One+poker@Example.COM "), "player.one+poker@example.com");
    for (const char* bad : {"", "plain", "@example.com", "a@", "a@b", "a@@b.com", "a b@c.com", "a@b..com",
                            ".a@b.com", "a.@b.com", "a..b@c.com", "a@-b.com", "a@b.com.", "a@b_c.com"}) {
        EXPECT_FALSE(normalizeEmail(bad)) << bad;
    }
    // A local part of 65 characters is refused even though the rest of the address is valid.
    EXPECT_FALSE(normalizeEmail(std::string(65, 'a') + "@example.com"));
}

TEST(Credentials, passwordsNeedEightCharactersNotBytes) {
    EXPECT_TRUE(passwordProblem("1234567"));
    EXPECT_FALSE(passwordProblem("12345678"));
    EXPECT_TRUE(passwordProblem("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"));  // four characters, eight bytes
    // Eight two-byte characters make sixteen bytes, and the password is accepted because it has
    // eight characters.
    EXPECT_FALSE(passwordProblem("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"));
    // There is also an upper bound, and 1025 characters exceeds it.
    EXPECT_TRUE(passwordProblem(std::string(1025, 'p')));
}

}  // namespace
}  // namespace feltmark::server
