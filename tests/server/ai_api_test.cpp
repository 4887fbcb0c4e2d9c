/*
 * Tests the AI HTTP endpoints. The per-account analysis policy has defaults, a stored form,
 * clamping and type checks. The AI config and prompt list are also checked, as is the refusal of
 * every AI and sync endpoint without a sign-in. A separate test starts its own server with a
 * config file and checks that the config and prompts come from it.
 */
#include "tests/server/support/test_server.h"

#include <fstream>

namespace feltmark::server::test {
namespace {

using AiApi = ServerTest;

TEST_P(AiApi, policyHasDefaultsUntilTheUserStoresOne) {
    const Account account = server().registerAccount("policy@example.com");
    const HttpReply initial = server().get("/api/ai/policy", account.accessToken);
    ASSERT_EQ(initial.status, 200);
    // With nothing stored, the defaults come back with no updated_at key.
    EXPECT_EQ(initial.json(), nlohmann::json({{"skip_zero_profit_hands", true},
                                              {"profit_range_enabled", false},
                                              {"profit_min_usd", 0.0},
                                              {"profit_max_usd", 200.0},
                                              {"pot_range_enabled", false},
                                              {"pot_min_usd", 0.0},
                                              {"pot_max_usd", 1000.0},
                                              {"report_ready_threshold", 0.65}}));

    // Integer entries such as 150 still compare equal after the round trip, since nlohmann::json
    // compares numbers by value.
    const nlohmann::json stored = {{"skip_zero_profit_hands", false}, {"profit_range_enabled", true},
                                   {"profit_min_usd", 2.5},           {"profit_max_usd", 150},
                                   {"pot_range_enabled", true},       {"pot_min_usd", 10},
                                   {"pot_max_usd", 500.25},           {"report_ready_threshold", 0.8}};
    ASSERT_EQ(server().post("/api/ai/policy", stored, bearer(account.accessToken)).status, 200);
    nlohmann::json read = server().get("/api/ai/policy", account.accessToken).json();
    ASSERT_TRUE(read.contains("updated_at"));
    // updated_at is set by the server and holds a date-time text with a T between date and time.
    EXPECT_NE(read["updated_at"].get<std::string>().find('T'), std::string::npos);
    read.erase("updated_at");
    EXPECT_EQ(read, stored);

    const Account other = server().registerAccount("other@example.com");
    // Policies belong to one account: a second account still gets defaults without updated_at.
    EXPECT_FALSE(server().get("/api/ai/policy", other.accessToken).json().contains("updated_at"));
}

TEST_P(AiApi, policyUpdatesKeepMissingKeysAndClampValues) {
    const Account account = server().registerAccount("clamp@example.com");
    // A partial update naming three fields plus an updated_at value the client tries to set.
    const HttpReply reply = server().post(
        "/api/ai/policy",
        {{"profit_max_usd", 5e9}, {"pot_min_usd", -3}, {"report_ready_threshold", 1.5}, {"updated_at", "forged"}},
        bearer(account.accessToken));
    ASSERT_EQ(reply.status, 200) << reply.body;
    const nlohmann::json policy = server().get("/api/ai/policy", account.accessToken).json();
    // Out-of-range values are clamped: 5e9 to 1,000,000, -3 to 0, 1.5 to 1.0. Unnamed fields keep
    // their defaults and the sent updated_at is not used.
    EXPECT_EQ(policy["profit_max_usd"], 1000000.0);
    EXPECT_EQ(policy["pot_min_usd"], 0.0);
    EXPECT_EQ(policy["report_ready_threshold"], 1.0);
    EXPECT_EQ(policy["skip_zero_profit_hands"], true);
    EXPECT_NE(policy["updated_at"], "forged");

    // A string where a bool or number is expected, or a body that is not an object, gives 422.
    for (const nlohmann::json& bad : {nlohmann::json{{"skip_zero_profit_hands", "yes"}},
                                      nlohmann::json{{"pot_max_usd", "100"}}, nlohmann::json::array()}) {
        EXPECT_EQ(server().post("/api/ai/policy", bad, bearer(account.accessToken)).status, 422) << bad.dump();
    }
}

TEST_P(AiApi, configurationIsDisabledAndPromptsComeSorted) {
    const Account account = server().registerAccount("config@example.com");
    const nlohmann::json config = server().get("/api/ai/config", account.accessToken).json();
    // The AI stays disabled. provider and model must be present as keys, whatever their values.
    EXPECT_EQ(config["enabled"], false);
    EXPECT_TRUE(config["provider_order"].is_array());
    EXPECT_TRUE(config.contains("provider"));
    EXPECT_TRUE(config.contains("model"));
    EXPECT_TRUE(config["analysis_prompt_version"].is_string());

    const nlohmann::json prompts = server().get("/api/ai/prompts", account.accessToken).json();
    ASSERT_TRUE(prompts.is_array());
    std::vector<std::string> keys;
    for (const auto& prompt : prompts) {
        keys.push_back(prompt["key"]);
        EXPECT_FALSE(prompt["title"].get<std::string>().empty());
        EXPECT_FALSE(prompt["prompt"].get<std::string>().empty());
        EXPECT_TRUE(prompt["sort_order"].is_number_integer());
    }
    // The default prompt set has six keys, returned in this order.
    EXPECT_EQ(keys, (std::vector<std::string>{"full", "preflop", "sizing", "value", "fold", "range"}));
}

TEST_P(AiApi, everyAiEndpointNeedsASignIn) {
    for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{
             {"GET", "/api/ai/policy"}, {"POST", "/api/ai/policy"}, {"GET", "/api/ai/config"},
             {"GET", "/api/ai/prompts"}, {"POST", "/api/ai/hand-summaries/batch"},
             {"GET", "/api/ai/hand-summaries/stats"}, {"POST", "/api/sync/plan"}, {"POST", "/api/sync/commit"}}) {
        // POST requests send "{}" so that the body is valid JSON and the 401 can only come from
        // the missing token.
        EXPECT_EQ(server().request(method, path, method == "POST" ? "{}" : "").status, 401) << path;
    }
}

FELTMARK_ON_BOTH_BACKENDS(AiApi);

TEST(AiConfiguration, comesFromTheConfigFile) {
    // The config file is written before the server starts and removed right after construction, so
    // the server must read it at startup.
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "feltmark-ai-config-test.json";
    std::ofstream(file) << R"({"ai": {"provider": "anthropic", "model": "claude-test",
        "provider_order": ["anthropic", "openai"], "analysis_prompt_version": "7",
        "prompts": [{"key": "b", "title": "Second", "prompt": "two", "sort_order": 2},
                    {"key": "a", "title": "First", "prompt": "one", "sort_order": 1}]}})";
    TestServer server(Backend::sqlite, {"--config", file.string()});
    std::filesystem::remove(file);
    const Account account = server.registerAccount("configured@example.com");
    // enabled stays false even with a provider configured, and the prompts are not part of the
    // config reply.
    EXPECT_EQ(server.get("/api/ai/config", account.accessToken).json(),
              nlohmann::json({{"enabled", false},
                              {"provider", "anthropic"},
                              {"model", "claude-test"},
                              {"provider_order", {"anthropic", "openai"}},
                              {"analysis_prompt_version", "7"}}));
    const nlohmann::json prompts = server.get("/api/ai/prompts", account.accessToken).json();
    ASSERT_EQ(prompts.size(), 2u);
    // Prompts are ordered by sort_order, so "a" (1) comes before "b" (2) although the file lists
    // it second.
    EXPECT_EQ(prompts[0]["key"], "a");
    EXPECT_EQ(prompts[1]["sort_order"], 2);
}

}  // namespace
}  // namespace feltmark::server::test
