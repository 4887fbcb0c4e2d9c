/*
 * Checks the eligibility policy that decides from the hero's profit and the pot whether a hand may
 * go to AI analysis. A one-hand builder gives the hero a chosen profit and pot, and small builders
 * switch on one filter each. A parameterised table then walks the edges of every filter. Further
 * tests cover building the policy from settings, equality and hashing over all seven fields, and
 * the short label that names the filters in use.
 */
#include "core/ai/analysis_eligibility_policy.h"
#include "core/models/hand.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace feltmark {
namespace {

// A hand in which the hero (seat 1) ends with `profit` and the pot holds `pot`.
HandPtr handWith(double profit, double pot) {
    HandMetadata meta;
    meta.handId = "1";
    SeatMap players;
    players.set(1, Player("Hero", 1, 5000, 5000));
    PokerAction post;
    post.playerName = "Hero";
    post.type = ActionType::posts;
    post.amount = 1000;
    HandResult result;
    result.totalPot = pot;
    // The hero posts 1000 and is paid 1000 + profit, so the net profit is exactly `profit`; for
    // example, a profit of -150 pays 850.
    result.winners.push_back(WinnerInfo{"Hero", 1000 + profit, std::nullopt});
    return std::make_shared<const ParsedHand>(meta, 1, std::move(players), std::vector<PokerAction>{post}, BoardCards{},
                                              std::move(result));
}

// All filters are off; the other builders start from this so that each switches on exactly one
// filter.
AiEligibilityPolicy noFilters() {
    return AiEligibilityPolicy{.skipZeroProfit = false, .profitRangeEnabled = false, .potRangeEnabled = false};
}

AiEligibilityPolicy profitRange(double min, double max) {
    AiEligibilityPolicy policy = noFilters();
    policy.profitRangeEnabled = true;
    policy.profitMinUsd = min;
    policy.profitMaxUsd = max;
    return policy;
}

AiEligibilityPolicy potRange(double min, double max) {
    AiEligibilityPolicy policy = noFilters();
    policy.potRangeEnabled = true;
    policy.potMinUsd = min;
    policy.potMaxUsd = max;
    return policy;
}

AiEligibilityPolicy skipZero() {
    AiEligibilityPolicy policy = noFilters();
    policy.skipZeroProfit = true;
    return policy;
}

// One row of the table; `name` becomes the test's name through the lambda given to
// INSTANTIATE_TEST_SUITE_P.
struct EligibilityCase {
    const char* name;
    AiEligibilityPolicy policy;
    double profit;
    double pot;
    bool eligible;
};

class Eligibility : public ::testing::TestWithParam<EligibilityCase> {};

TEST_P(Eligibility, followsThePolicy) {
    const EligibilityCase& c = GetParam();
    EXPECT_EQ(c.policy.isEligible(*handWith(c.profit, c.pot)), c.eligible);
}

// The rows show two different rules. The profit range applies to the absolute profit, includes
// both ends and accepts min and max in either order. The pot range uses the signed pot, so a range
// of -10 to -1 admits no positive pot.
INSTANTIATE_TEST_SUITE_P(
    Cases, Eligibility,
    ::testing::Values(EligibilityCase{"noFiltersTakesZero", noFilters(), 0, 0, true},
                      EligibilityCase{"skipDropsZeroWithoutRanges", skipZero(), 0, 10, false},
                      EligibilityCase{"skipKeepsACent", skipZero(), -0.01, 10, true},
                      EligibilityCase{"lossAtTheUpperEnd", profitRange(0, 200), -200, 400, true},
                      EligibilityCase{"winAtTheUpperEnd", profitRange(0, 200), 200, 400, true},
                      EligibilityCase{"aCentAbove", profitRange(0, 200), 200.01, 400, false},
                      EligibilityCase{"lossACentAbove", profitRange(0, 200), -200.01, 400, false},
                      EligibilityCase{"reversedRangeLoss", profitRange(200, 0), -200, 400, true},
                      EligibilityCase{"reversedRangeWin", profitRange(200, 0), 200, 400, true},
                      EligibilityCase{"reversedRangeACentAbove", profitRange(200, 0), 200.01, 400, false},
                      EligibilityCase{"belowTheLowerEnd", profitRange(5, 50), -4.99, 10, false},
                      EligibilityCase{"atTheLowerEnd", profitRange(5, 50), -5, 10, true},
                      EligibilityCase{"rangeWithZeroProfitAndNoSkip", profitRange(0, 200), 0, 1, true},
                      EligibilityCase{"potAtBothEnds", potRange(2.5, 1000), 3, 2.5, true},
                      EligibilityCase{"potAtTheTop", potRange(2.5, 1000), 3, 1000, true},
                      EligibilityCase{"potBelow", potRange(2.5, 1000), 3, 2.49, false},
                      EligibilityCase{"potAbove", potRange(2.5, 1000), 3, 1000.01, false},
                      EligibilityCase{"reversedPot", potRange(1000, 2.5), 3, 500, true},
                      EligibilityCase{"potNotAbsolute", potRange(-10, -1), 3, 5, false}),
    [](const ::testing::TestParamInfo<EligibilityCase>& param) { return std::string(param.param.name); });

// Default settings give the default policy. With both ranges on and the profit range given
// reversed, a loss of 150 in a 300 pot passes: 150 lies within 0..200 and 300 within 2.5..1000.
TEST(EligibilityPolicy, comesFromTheSettings) {
    SettingsState settings;
    EXPECT_EQ(AiEligibilityPolicy::fromSettings(settings), AiEligibilityPolicy{});
    settings.skipZeroProfitAi = false;
    settings.aiProfitRangeEnabled = true;
    settings.aiProfitRangeMinUsd = 200;
    settings.aiProfitRangeMaxUsd = 0;
    settings.aiPotRangeEnabled = true;
    settings.aiPotRangeMinUsd = 2.5;
    settings.aiPotRangeMaxUsd = 1000;
    const AiEligibilityPolicy policy = AiEligibilityPolicy::fromSettings(settings);
    // The fields in positional order are skip zero, profit range on, profit min, profit max, pot
    // range on, pot min and pot max.
    EXPECT_EQ(policy, (AiEligibilityPolicy{false, true, 200, 0, true, 2.5, 1000}));
    EXPECT_TRUE(policy.isEligible(*handWith(-150, 300)));
}

TEST(EligibilityPolicy, equalPoliciesHashAlikeAndEveryFieldCounts) {
    const AiEligibilityPolicy base{true, true, 0, 200, true, 2.5, 1000};
    // Each of the seven variants changes one field of base. All eight land in the set as distinct
    // entries, so equality and the hash both read every field.
    std::vector<AiEligibilityPolicy> variants(7, base);
    variants[0].skipZeroProfit = false;
    variants[1].profitRangeEnabled = false;
    variants[2].profitMinUsd = 1;
    variants[3].profitMaxUsd = 201;
    variants[4].potRangeEnabled = false;
    variants[5].potMinUsd = 3;
    variants[6].potMaxUsd = 999;

    const std::hash<AiEligibilityPolicy> hash;
    AiEligibilityPolicy copy = base;
    EXPECT_EQ(copy, base);
    EXPECT_EQ(hash(copy), hash(base));
    std::unordered_set<AiEligibilityPolicy> set{base};
    for (const AiEligibilityPolicy& variant : variants) {
        EXPECT_NE(variant, base);
        set.insert(variant);
    }
    EXPECT_EQ(set.size(), 8u);
    EXPECT_EQ(set.count(copy), 1u);
}

// Labels join the active filters with commas. Whole amounts show without cents and others are
// rounded to two places, so 12.346 becomes 12.35. A reversed range is kept as given, and "all
// hands" is shown when no filter is on.
TEST(EligibilityPolicy, shortLabelNamesTheFiltersInUse) {
    const std::vector<std::pair<AiEligibilityPolicy, std::string>> cases = {
        {AiEligibilityPolicy{true, true, 0, 200, true, 2.5, 1000}, "skip $0, abs PnL $0-$200, pot $2.50-$1000"},
        {noFilters(), "all hands"},
        {skipZero(), "skip $0"},
        {profitRange(200, 0), "abs PnL $200-$0"},
        {profitRange(0.5, 1000000), "abs PnL $0.50-$1000000"},
        {potRange(10, 12.346), "pot $10-$12.35"},
        {AiEligibilityPolicy{false, true, 1, 2, true, 3, 4}, "abs PnL $1-$2, pot $3-$4"},
    };
    for (const auto& [policy, label] : cases) EXPECT_EQ(policy.shortLabel(), label);
}

}  // namespace
}  // namespace feltmark
