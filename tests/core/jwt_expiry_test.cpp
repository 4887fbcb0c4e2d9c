/*
 * Checks that extractJwtExp reads the exp claim from the base64url middle segment of a three-part
 * token, and that isAccessTokenExpiring judges that expiry against a given time. The parameterized
 * suite runs every ExpCase through one assertion on the optional result, so each malformed shape
 * must come back empty instead of throwing.
 */
#include "core/auth/jwt_expiry.h"
#include "core/crypto/encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace feltmark {
namespace {

// A token whose payload is the given text; header and signature are never read.
std::string tokenWithPayload(const std::string& payload) {
    // Only the payload matters; the literal signature text shows the expiry is read without
    // verifying the token.
    return base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})") + "." + base64UrlEncode(payload) + ".signature";
}

// name becomes each generated test's suffix through the lambda closing the instantiation, so it
// must stay unique and use only letters, digits and underscores.
struct ExpCase {
    const char* name;
    std::string token;
    std::optional<std::int64_t> exp;
};

class JwtExpTest : public ::testing::TestWithParam<ExpCase> {};

TEST_P(JwtExpTest, ReadsTheExpiryOrLeavesItUnknown) {
    EXPECT_EQ(extractJwtExp(GetParam().token), GetParam().exp);
}

// These cases fix the rules. A fractional number is truncated, so 1700000000.9 gives 1700000000,
// and decimal text is accepted even with surrounding spaces. Hex text, booleans, null, values
// beyond the 64-bit range such as 1e30, and tokens without exactly three parts leave the expiry
// unknown. A stray padding character after the payload is tolerated.
INSTANTIATE_TEST_SUITE_P(
    Tokens, JwtExpTest,
    ::testing::Values(
        ExpCase{"integer", tokenWithPayload(R"({"sub":"1","exp":1700000000})"), 1700000000},
        ExpCase{"fraction_truncated", tokenWithPayload(R"({"exp":1700000000.9})"), 1700000000},
        ExpCase{"decimal_text", tokenWithPayload(R"({"exp":"1700000123"})"), 1700000123},
        ExpCase{"text_with_spaces", tokenWithPayload(R"({"exp":" 42 "})"), 42},
        ExpCase{"unparseable_text", tokenWithPayload(R"({"exp":"soon"})"), std::nullopt},
        ExpCase{"hex_text", tokenWithPayload(R"({"exp":"0x10"})"), std::nullopt},
        ExpCase{"boolean", tokenWithPayload(R"({"exp":true})"), std::nullopt},
        ExpCase{"null", tokenWithPayload(R"({"exp":null})"), std::nullopt},
        ExpCase{"missing", tokenWithPayload(R"({"sub":"1"})"), std::nullopt},
        ExpCase{"too_large", tokenWithPayload(R"({"exp":1e30})"), std::nullopt},
        ExpCase{"payload_not_json", tokenWithPayload("not json"), std::nullopt},
        ExpCase{"payload_a_list", tokenWithPayload("[1700000000]"), std::nullopt},
        ExpCase{"payload_not_utf8", tokenWithPayload("{\"exp\":1,\"n\":\"\xff\"}"), std::nullopt},
        ExpCase{"payload_not_base64", "aGVhZGVy.@@@.c2ln", std::nullopt},
        ExpCase{"padded_payload", "h." + base64UrlEncode(R"({"exp":7})") + "=.s", 7},
        ExpCase{"two_parts", base64UrlEncode("{}") + "." + base64UrlEncode(R"({"exp":5})"), std::nullopt},
        ExpCase{"four_parts", tokenWithPayload(R"({"exp":5})") + ".extra", std::nullopt},
        ExpCase{"empty", "", std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

// The margin is 60 seconds and inclusive: now + 60 is expiring and now + 61 is not. A past expiry
// counts as expiring, but an unreadable token does not.
TEST(JwtExpiring, OnlyAKnownExpiryWithinTheMarginIsExpiring) {
    const std::int64_t now = 1'700'000'000;
    const auto expiringAt = [](std::int64_t exp) { return tokenWithPayload(R"({"exp":)" + std::to_string(exp) + "}"); };
    EXPECT_TRUE(isAccessTokenExpiring(expiringAt(now + 59), now));
    EXPECT_TRUE(isAccessTokenExpiring(expiringAt(now + 60), now));
    EXPECT_FALSE(isAccessTokenExpiring(expiringAt(now + 61), now));
    EXPECT_TRUE(isAccessTokenExpiring(expiringAt(now - 3600), now));
    EXPECT_FALSE(isAccessTokenExpiring("not-a-jwt", now));
}

}  // namespace
}  // namespace feltmark
