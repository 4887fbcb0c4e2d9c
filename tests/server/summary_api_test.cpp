/*
 * Exercises the hand-summary batch upload and per-day stats endpoints for an authenticated
 * account. The SummaryApi fixture registers one account in SetUp. Its send and stats helpers
 * default to that account, so tests can pass another account to check per-caller isolation. The
 * tests are value-parameterized and are instantiated by the macro invocation at the end of the
 * file.
 */
#include "tests/server/support/test_server.h"

namespace feltmark::server::test {
namespace {

// The hash is the prefix plus 62 zeros, giving 64 characters. Varying the prefix produces a
// different hash for the same hand.
nlohmann::json summary(const std::string& handId, const std::string& day, const std::string& hash = "h1") {
    return {{"hand_id", handId},
            {"hand_hash", hash + std::string(62, '0')},
            {"site", "pokerstars"},
            {"played_at", day + "T20:04:33.000Z"},
            {"local_day", day},
            {"table_name", "Alcor"},
            {"big_blind", 0.1},
            {"hero_profit_usd", -2.5},
            {"total_pot_usd", 7.25},
            {"has_all_in", false}};
}

class SummaryApi : public ServerTest {
protected:
    // The base SetUp must run first because registering the account goes through server().
    void SetUp() override {
        ServerTest::SetUp();
        account = server().registerAccount("summaries@example.com");
    }

    // who == nullptr selects the fixture's own account.
    HttpReply send(const nlohmann::json& items, const Account* who = nullptr) {
        return server().post("/api/ai/hand-summaries/batch", {{"items", items}}, bearer((who ? who : &account)->accessToken));
    }

    // Asserts status 200 inside the helper, so callers can compare the returned JSON directly.
    nlohmann::json stats(const std::string& query, const Account* who = nullptr) {
        const HttpReply reply = server().get("/api/ai/hand-summaries/stats" + query, (who ? who : &account)->accessToken);
        EXPECT_EQ(reply.status, 200) << reply.body;
        return reply.json();
    }

    Account account;
};

TEST_P(SummaryApi, batchesAreStoredOncePerHandAndHash) {
    const nlohmann::json batch = {summary("1001", "2024-01-15"), summary("1002", "2024-01-15"),
                                  summary("1003", "2024-01-16")};
    const HttpReply first = send(batch);
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.json()["stored"], 3);
    const HttpReply again = send(batch);
    EXPECT_EQ(again.json()["stored"], 0);
    EXPECT_EQ(again.json()["duplicates"], 3);
    // The same hand_id with a new hash counts as a new summary, so duplicates are keyed on both
    // fields.
    EXPECT_EQ(send(nlohmann::json::array({summary("1001", "2024-01-15", "h2")})).json()["stored"], 1) << "a changed hand is new";

    // Both ends of the range are inclusive. Days are grouped by local_day, so the 15th has two
    // summaries and the 16th one (the h2 copy falls on the 15th).
    EXPECT_EQ(stats("?start=2024-01-15&end=2024-01-16"),
              nlohmann::json({{"items", {{{"day", "2024-01-15"}, {"count", 2}}, {{"day", "2024-01-16"}, {"count", 1}}}},
                              {"total", 3}}));
}

TEST_P(SummaryApi, statsCoverTheRequestedDaysOfTheCaller) {
    send({summary("1", "2024-01-14"), summary("2", "2024-01-15"), summary("3", "2024-01-16"),
          summary("4", "2024-01-17")});
    const Account other = server().registerAccount("other@example.com");
    send(nlohmann::json::array({summary("9", "2024-01-15")}), &other);

    const nlohmann::json range = stats("?start=2024-01-15&end=2024-01-16");
    EXPECT_EQ(range["total"], 2);
    EXPECT_EQ(range["items"].size(), 2u);
    // Without an end, the range is open: the 16th and 17th give a total of 2.
    EXPECT_EQ(stats("?start=2024-01-16")["total"], 2);
    EXPECT_EQ(stats("")["total"], 4);
    // An empty range still returns an items array and a total of 0.
    EXPECT_EQ(stats("?start=2024-02-01&end=2024-02-28"), nlohmann::json({{"items", nlohmann::json::array()}, {"total", 0}}));
    EXPECT_EQ(stats("", &other)["total"], 1);

    // An unpadded month, a nonexistent day and a word are each refused with 422.
    for (const char* query : {"?start=2024-1-15", "?end=2024-02-30", "?start=yesterday"}) {
        EXPECT_EQ(server().get(std::string("/api/ai/hand-summaries/stats") + query, account.accessToken).status, 422) << query;
    }
}

TEST_P(SummaryApi, itemsThatCanNeverBeStoredAreReportedNotRetried) {
    nlohmann::json noId = summary("x", "2024-01-15");
    noId.erase("hand_id");
    nlohmann::json badDay = summary("11", "2024-02-30");
    nlohmann::json badNumber = summary("12", "2024-01-15");
    badNumber["big_blind"] = "0.10";
    nlohmann::json badTime = summary("13", "2024-01-15");
    badTime["played_at"] = "yesterday";
    // Items are checked one by one. Index 0 is valid, indices 1 to 5 cover a missing id, the date
    // February 30, a string number, an unparseable time and a bare string, and the batch as a
    // whole still succeeds.
    const HttpReply reply = send({summary("10", "2024-01-15"), noId, badDay, badNumber, badTime, "text"});
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.json()["stored"], 1) << reply.body;
    std::vector<int> rejected;
    const nlohmann::json answer = reply.json();
    for (const auto& item : answer["rejected"]) {
        rejected.push_back(item["index"]);
        EXPECT_FALSE(item["detail"].get<std::string>().empty());
    }
    EXPECT_EQ(rejected, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(stats("")["total"], 1);
}

TEST_P(SummaryApi, batchShapeIsChecked) {
    EXPECT_EQ(server().post("/api/ai/hand-summaries/batch", {{"items", "none"}}, bearer(account.accessToken)).status, 422);
    EXPECT_EQ(server().post("/api/ai/hand-summaries/batch", nlohmann::json::object(), bearer(account.accessToken)).status,
              422);
    nlohmann::json many = nlohmann::json::array();
    // 1001 items exceed the batch limit, so the whole batch is refused and nothing from it is
    // stored.
    for (int i = 0; i < 1001; ++i) many.push_back(summary(std::to_string(i), "2024-01-15"));
    EXPECT_EQ(send(many).status, 422);
    many.erase(many.begin());
    // With the first item removed, the remaining 1000 are accepted. None were stored by the
    // refused batch, so all 1000 are new.
    EXPECT_EQ(send(many).json()["stored"], 1000);
}

FELTMARK_ON_BOTH_BACKENDS(SummaryApi);

}  // namespace
}  // namespace feltmark::server::test
