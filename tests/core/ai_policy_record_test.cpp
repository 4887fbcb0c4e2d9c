/*
 * Checks how an AI policy record is read from JSON, built from the settings, written back to JSON,
 * and compared with the settings. Keys that are absent or null take their defaults. An empty
 * updated_at marks the record as never stored. A key holding the wrong JSON type makes the whole
 * read fail. The compare sets one flag per settings operation, so callers can tell which settings
 * changed.
 */
#include "core/ai/ai_policy_record.h"

#include <gtest/gtest.h>

namespace feltmark {
namespace {

TEST(AiPolicyRecord, MissingKeysTakeTheirDefaults) {
    const auto record = readAiPolicyRecord({{"updated_at", "2024-05-01T10:00:00Z"}, {"profit_min_usd", 5}});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->eligibility.profitMinUsd, 5.0);
    EXPECT_EQ(record->eligibility.profitMaxUsd, 200.0);
    EXPECT_EQ(record->eligibility.potMaxUsd, 1000.0);
    EXPECT_TRUE(record->eligibility.skipZeroProfit);
    EXPECT_EQ(record->reportReadyThreshold, 0.65);
    EXPECT_TRUE(record->isStored());

    // A null value counts as absent, so pot_max_usd still reads as its default of 1000.
    const auto unstored = readAiPolicyRecord({{"updated_at", ""}, {"pot_max_usd", nullptr}});
    ASSERT_TRUE(unstored);
    EXPECT_FALSE(unstored->isStored());
    EXPECT_EQ(unstored->eligibility.potMaxUsd, 1000.0);
}

TEST(AiPolicyRecord, AnswersOfAnotherShapeAreNotRead) {
    EXPECT_FALSE(readAiPolicyRecord(nlohmann::json::array()));
    EXPECT_FALSE(readAiPolicyRecord("policy"));
    // A string where a boolean belongs, a boolean where a number belongs, or a number where the
    // timestamp belongs each rejects the whole record rather than falling back to the default.
    EXPECT_FALSE(readAiPolicyRecord({{"skip_zero_profit_hands", "yes"}}));
    EXPECT_FALSE(readAiPolicyRecord({{"pot_min_usd", true}}));
    EXPECT_FALSE(readAiPolicyRecord({{"updated_at", 17}}));
}

TEST(AiPolicyRecord, SettingsGoOutAsTheRecordAndReadBackTheSame) {
    SettingsState settings;
    settings.skipZeroProfitAi = false;
    settings.aiProfitRangeEnabled = true;
    settings.aiProfitRangeMinUsd = 2.5;
    settings.aiProfitRangeMaxUsd = 150;
    settings.aiPotRangeMinUsd = 10;
    settings.reportCoverageWarnThreshold = 0.4;

    const nlohmann::json body = aiPolicyRecordJson(AiPolicyRecord::fromSettings(settings));
    // A record built from settings carries no updated_at key, yet it still reads back, and the
    // round trip yields no changes.
    EXPECT_FALSE(body.contains("updated_at"));
    EXPECT_EQ(body.at("profit_min_usd"), 2.5);
    EXPECT_EQ(body.at("report_ready_threshold"), 0.4);
    const auto read = readAiPolicyRecord(body);
    ASSERT_TRUE(read);
    EXPECT_EQ(aiPolicySettingsChanges(*read, settings), AiPolicySettingsChanges{});
}

TEST(AiPolicyRecord, EachDifferenceNamesItsSettingsOperation) {
    const SettingsState settings;
    AiPolicyRecord service = AiPolicyRecord::fromSettings(settings);
    EXPECT_EQ(aiPolicySettingsChanges(service, settings), AiPolicySettingsChanges{});

    service.eligibility.skipZeroProfit = false;
    // Two differences at once set exactly their two flags and leave the other two clear.
    service.eligibility.potMaxUsd = 1000.01;
    EXPECT_EQ(aiPolicySettingsChanges(service, settings),
              (AiPolicySettingsChanges{.skipZeroProfit = true, .potRange = true}));

    service = AiPolicyRecord::fromSettings(settings);
    service.eligibility.profitRangeEnabled = true;
    // A millionth off the default threshold of 0.65 still counts as a change, so the compare
    // allows no tolerance here.
    service.reportReadyThreshold = 0.650001;
    EXPECT_EQ(aiPolicySettingsChanges(service, settings),
              (AiPolicySettingsChanges{.profitRange = true, .reportThreshold = true}));
}

}  // namespace
}  // namespace feltmark
