/*
 * Checks StartupMetrics. It records a startup run from beginRun to finish as named events with
 * timings, writes one log line per run, and keeps recent runs and background-hydration records as
 * JSON in a preferences store. The fixture sends log lines into a vector and shares one
 * file-backed store with the metrics object, so tests can write damaged values straight into the
 * stored keys.
 */
#include "core/services/preferences_store.h"
#include "core/services/startup_metrics.h"
#include "core/util/log.h"
#include "tests/core/test_support.h"

#include <gtest/gtest.h>

namespace feltmark {
namespace {

using nlohmann::json;

class MetricsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink adds every log line to the fixture's vector. TearDown clears it so later
        // logging does not write into a fixture that has been destroyed.
        setLogSink([this](std::string_view line) { log.emplace_back(line); });
    }
    void TearDown() override { setLogSink({}); }

    std::vector<std::string> names(const json& run) {
        std::vector<std::string> list;
        for (const json& event : run["events"]) list.push_back(event["name"]);
        return list;
    }

    testing::TempDir dir;
    std::shared_ptr<FilePreferencesStore> store = std::make_shared<FilePreferencesStore>(dir / "prefs.json");
    StartupMetrics metrics{store};
    std::vector<std::string> log;
};

// Marks made outside beginRun and finish are dropped. A second beginRun during a run does nothing,
// and a finish after a run has ended stores nothing.
TEST_F(MetricsTest, aRunKeepsOnlyMarksBetweenBeginAndFinish) {
    metrics.mark("too_early");
    metrics.beginRun();
    metrics.beginRun();  // ignored while recording
    metrics.mark("home_pref_load_start", {{"path", "/hh"}});
    metrics.mark("home_pref_load_end");
    std::function<void()> frameCallback;
    // The metrics object hands its callback to the given scheduler. Calling that callback is what
    // records first_frame_rendered.
    metrics.captureFirstFrame([&](std::function<void()> callback) { frameCallback = std::move(callback); });
    ASSERT_TRUE(frameCallback);
    frameCallback();
    metrics.finish("home_initial_load_finished");
    metrics.mark("too_late");
    metrics.finish("again");  // stores nothing

    const std::vector<json> runs = metrics.recentRuns();
    ASSERT_EQ(runs.size(), 1u);
    const json& run = runs[0];
    EXPECT_EQ(names(run), (std::vector<std::string>{"startup_begin", "home_pref_load_start", "home_pref_load_end",
                                                    "first_frame_rendered", "startup_finish"}));
    // The automatic begin event carries origin "main". A mark with no data has no data key at all.
    EXPECT_EQ(run["events"][0]["data"], json({{"origin", "main"}}));
    EXPECT_EQ(run["events"][1]["data"], json({{"path", "/hh"}}));
    EXPECT_FALSE(run["events"][2].contains("data"));
    EXPECT_EQ(run["events"][4]["data"], json({{"reason", "home_initial_load_finished"}}));
    EXPECT_EQ(run["reason"], "home_initial_load_finished");
    EXPECT_TRUE(run["run_id"].is_string());
    EXPECT_TRUE(run["started_at_utc"].get<std::string>().ends_with("Z"));
    // The deltas add up to the final elapsed time, so each delta_ms is the time since the event
    // before it.
    std::int64_t sum = 0;
    for (const json& event : run["events"]) sum += event["delta_ms"].get<std::int64_t>();
    EXPECT_EQ(sum, run["events"][4]["elapsed_ms"].get<std::int64_t>());
    // A finished run writes exactly one summary log line, giving the total, the reason and the
    // number of events.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "[startup-metrics] total=" + std::to_string(run["total_ms"].get<std::int64_t>()) +
                          "ms reason=home_initial_load_finished events=5");

    // Once the run has finished, captureFirstFrame must not call the scheduler.
    metrics.captureFirstFrame([](std::function<void()>) { FAIL() << "not recording"; });
}

// 21 runs are finished and only the newest 20 are kept, newest first, so run 0 is dropped. An
// explicit limit trims the list further.
TEST_F(MetricsTest, theStoredListKeepsTheNewestTwenty) {
    for (int i = 0; i < 21; ++i) {
        metrics.beginRun();
        metrics.finish("run " + std::to_string(i));
    }
    const std::vector<json> runs = metrics.recentRuns();
    ASSERT_EQ(runs.size(), 20u);
    EXPECT_EQ(runs.front()["reason"], "run 20");
    EXPECT_EQ(runs.back()["reason"], "run 1");
    EXPECT_EQ(metrics.recentRuns(3).size(), 3u);
}

TEST_F(MetricsTest, aDamagedStoredListReadsEmptyAndIsReplaced) {
    // Text that is not JSON, an object instead of an array, and an empty value all read as an
    // empty list.
    for (const std::string damaged : {"{not json", "{\"a\":1}", ""}) {
        store->setString(StartupMetrics::kRunsKey, damaged);
        EXPECT_TRUE(metrics.recentRuns().empty()) << damaged;
    }
    // Entries of the stored array that are not objects are skipped, so only one of three is read.
    store->setString(StartupMetrics::kRunsKey, R"([1,{"reason":"kept"},"x"])");
    ASSERT_EQ(metrics.recentRuns().size(), 1u);
    store->setString(StartupMetrics::kRunsKey, "{not json");
    // Finishing a run over a damaged value replaces it with a new one-element list.
    metrics.beginRun();
    metrics.finish("fresh");
    ASSERT_EQ(metrics.recentRuns().size(), 1u);
    EXPECT_EQ(metrics.recentRuns()[0]["reason"], "fresh");
}

TEST_F(MetricsTest, hydrationRecordsAreStoredOnlyWhenOpened) {
    // An end without an open begin stores nothing.
    metrics.endBackgroundHydration({{"source", "cache"}}, "completed");
    EXPECT_TRUE(metrics.recentHydrationRuns().empty());

    metrics.beginBackgroundHydration({{"path", "/hh"}, {"allow_stale_cache", true}});
    // While a record is open, another begin is ignored, so its path "/other" never shows up.
    metrics.beginBackgroundHydration({{"path", "/other"}});  // ignored while open
    metrics.endBackgroundHydration({{"source", "cache"}, {"sessions", 3}}, "completed");
    metrics.beginBackgroundHydration();
    metrics.endBackgroundHydration(json::object(), "failed");

    // Records are listed newest first. An empty context or empty data is left out of the record,
    // not stored as an empty object.
    const std::vector<json> runs = metrics.recentHydrationRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0]["outcome"], "failed");
    EXPECT_FALSE(runs[0].contains("context"));
    EXPECT_FALSE(runs[0].contains("data"));
    EXPECT_EQ(runs[1]["context"]["path"], "/hh");
    EXPECT_EQ(runs[1]["data"]["sessions"], 3);
    EXPECT_TRUE(runs[1]["duration_ms"].is_number_integer());
}

}  // namespace
}  // namespace feltmark
