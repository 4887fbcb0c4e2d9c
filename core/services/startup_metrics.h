#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace feltmark {

class PreferencesStore;

// The start-up timeline of the process: named marks with elapsed times, kept for the
// last 20 runs in the preferences store, plus a separate record of each background
// hydration. Marks outside a run are dropped. Safe to call from any thread.
class StartupMetrics {
public:
    static constexpr const char* kRunsKey = "startup_metrics_runs_v1";
    static constexpr const char* kHydrationRunsKey = "startup_hydration_runs_v1";
    static constexpr std::size_t kKeptRuns = 20;

    // The process-wide instance; give it a store with setStore before runs are stored.
    static StartupMetrics& instance();

    explicit StartupMetrics(std::shared_ptr<PreferencesStore> store = nullptr);
    void setStore(std::shared_ptr<PreferencesStore> store);

    // Starts a run (ignored while one is recording) and marks "startup_begin".
    void beginRun();
    void mark(const std::string& name, const nlohmann::json& data = nlohmann::json::object());
    // While recording, hands `afterNextFrame` a callback for it to call once after the next
    // drawn frame; that callback marks "first_frame_rendered".
    void captureFirstFrame(const std::function<void(std::function<void()>)>& afterNextFrame);
    // Ends the run with "startup_finish" and stores it; only once per run.
    void finish(const std::string& reason);

    // Opens a hydration record (ignored while one is open) and, at its end, stores it.
    void beginBackgroundHydration(const nlohmann::json& context = nlohmann::json::object());
    void endBackgroundHydration(const nlohmann::json& data, const std::string& outcome);

    bool recording() const;
    // The marks of the current (or last) run.
    std::vector<nlohmann::json> events() const;

    // Stored runs, newest first; a missing or damaged list reads as empty.
    std::vector<nlohmann::json> recentRuns(std::size_t limit = kKeptRuns);
    std::vector<nlohmann::json> recentHydrationRuns(std::size_t limit = kKeptRuns);

private:
    using Clock = std::chrono::steady_clock;

    void markLocked(const std::string& name, const nlohmann::json& data);
    std::int64_t elapsedMs(Clock::time_point since) const;
    std::vector<nlohmann::json> readList(const char* key, std::size_t limit);
    void persist(const char* key, nlohmann::json object);

    mutable std::mutex mutex_;
    std::shared_ptr<PreferencesStore> store_;

    bool recording_ = false;
    bool finished_ = false;
    Clock::time_point runStart_;
    std::int64_t lastMarkMs_ = 0;
    std::string runId_;
    std::int64_t runStartEpochMs_ = 0;
    std::vector<nlohmann::json> events_;

    bool hydrating_ = false;
    Clock::time_point hydrationStart_;
    std::string hydrationId_;
    std::int64_t hydrationStartEpochMs_ = 0;
    nlohmann::json hydrationContext_ = nlohmann::json::object();
};

}  // namespace feltmark
