/*
 * Records the process's start-up timeline and its background hydration periods, storing each
 * finished record in a preferences store as a JSON list, newest first, trimmed to kKeptRuns. A run
 * goes beginRun, then mark calls, then finish; hydration runs independently through
 * beginBackgroundHydration and endBackgroundHydration. All in-memory state is guarded by mutex_,
 * while store reads and writes run outside the lock on a copied store_ pointer.
 */
#include "core/services/startup_metrics.h"

#include "core/services/preferences_store.h"
#include "core/time/local_date_time.h"
#include "core/util/log.h"

namespace feltmark {

using Json = nlohmann::json;

// A function-local static built on first call with no store, so until setStore is called persist
// stores nothing and recentRuns returns an empty list.
StartupMetrics& StartupMetrics::instance() {
    static StartupMetrics metrics;
    return metrics;
}

StartupMetrics::StartupMetrics(std::shared_ptr<PreferencesStore> store) : store_(std::move(store)) {}

void StartupMetrics::setStore(std::shared_ptr<PreferencesStore> store) {
    std::lock_guard lock(mutex_);
    store_ = std::move(store);
}

// Uses the steady clock so wall-clock changes do not distort durations; the UTC stamps come
// separately from the epoch clock.
std::int64_t StartupMetrics::elapsedMs(Clock::time_point since) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// A call while recording is ignored; once finish clears recording_, a new run resets the events,
// the finished flag and the last-mark time.
void StartupMetrics::beginRun() {
    std::lock_guard lock(mutex_);
    if (recording_) return;
    recording_ = true;
    finished_ = false;
    events_.clear();
    lastMarkMs_ = 0;
    runId_ = std::to_string(epochMicrosNow());
    runStartEpochMs_ = epochMillisNow();
    runStart_ = Clock::now();
    markLocked("startup_begin", {{"origin", "main"}});
}

void StartupMetrics::mark(const std::string& name, const Json& data) {
    std::lock_guard lock(mutex_);
    markLocked(name, data);
}

// The caller must hold mutex_. delta_ms is the time since the previous mark: marks at 120 ms and
// 450 ms give delta 330. data is attached only when it is a non-empty object.
void StartupMetrics::markLocked(const std::string& name, const Json& data) {
    if (!recording_) return;
    const std::int64_t elapsed = elapsedMs(runStart_);
    Json event = {{"name", name}, {"elapsed_ms", elapsed}, {"delta_ms", elapsed - lastMarkMs_}};
    if (data.is_object() && !data.empty()) event["data"] = data;
    events_.push_back(std::move(event));
    lastMarkMs_ = elapsed;
}

void StartupMetrics::captureFirstFrame(const std::function<void(std::function<void()>)>& afterNextFrame) {
    // The check happens before the callback is handed over; the callback later calls mark, which
    // checks again, so it is dropped if the run ended meanwhile. It captures `this`, so the
    // instance must outlive it.
    if (!recording()) return;
    afterNextFrame([this] { mark("first_frame_rendered"); });
}

void StartupMetrics::finish(const std::string& reason) {
    Json run;
    {
        // finished_ is set under the lock, so concurrent finish calls store the run only once.
        std::lock_guard lock(mutex_);
        if (!recording_ || finished_) return;
        finished_ = true;
        markLocked("startup_finish", {{"reason", reason}});
        const std::int64_t total = elapsedMs(runStart_);
        run = {{"run_id", runId_},
               {"started_at_utc", isoUtc(runStartEpochMs_)},
               {"finished_at_utc", isoUtc(epochMillisNow())},
               {"total_ms", total},
               {"reason", reason},
               {"events", events_}};
    }
    // The run is stored after the lock is released because persist takes mutex_ itself, and
    // std::mutex is not recursive.
    persist(kRunsKey, run);
    logLine("[startup-metrics] total=" + std::to_string(run["total_ms"].get<std::int64_t>()) + "ms reason=" + reason +
            " events=" + std::to_string(run["events"].size()));
    std::lock_guard lock(mutex_);
    // recording_ is cleared only after the run is stored, so until then recording() stays true and
    // beginRun is ignored.
    recording_ = false;
}

void StartupMetrics::beginBackgroundHydration(const Json& context) {
    std::lock_guard lock(mutex_);
    if (hydrating_) return;
    hydrating_ = true;
    hydrationId_ = std::to_string(epochMicrosNow());
    hydrationStartEpochMs_ = epochMillisNow();
    // A non-object context is replaced by an empty object, so the record's context field is simply
    // omitted.
    hydrationContext_ = context.is_object() ? context : Json::object();
    hydrationStart_ = Clock::now();
}

void StartupMetrics::endBackgroundHydration(const Json& data, const std::string& outcome) {
    Json run;
    {
        std::lock_guard lock(mutex_);
        // With no hydration open this does nothing; the id and context are reset below so the next
        // hydration starts clean.
        if (!hydrating_) return;
        run = {{"hydration_id", hydrationId_},
               {"started_at_utc", isoUtc(hydrationStartEpochMs_)},
               {"finished_at_utc", isoUtc(epochMillisNow())},
               {"duration_ms", elapsedMs(hydrationStart_)},
               {"outcome", outcome}};
        if (!hydrationContext_.empty()) run["context"] = hydrationContext_;
        if (data.is_object() && !data.empty()) run["data"] = data;
        hydrating_ = false;
        hydrationId_.clear();
        hydrationContext_ = Json::object();
    }
    persist(kHydrationRunsKey, std::move(run));
}

bool StartupMetrics::recording() const {
    std::lock_guard lock(mutex_);
    return recording_;
}

std::vector<Json> StartupMetrics::events() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so callers read the events without holding the lock.
    return events_;
}

std::vector<Json> StartupMetrics::recentRuns(std::size_t limit) { return readList(kRunsKey, limit); }

std::vector<Json> StartupMetrics::recentHydrationRuns(std::size_t limit) {
    return readList(kHydrationRunsKey, limit);
}

// The store pointer is copied under the lock and used without it. Parse errors give a discarded
// value, which is not an array and so yields an empty list; non-object entries are skipped and do
// not count toward `limit`.
std::vector<Json> StartupMetrics::readList(const char* key, std::size_t limit) {
    std::shared_ptr<PreferencesStore> store;
    {
        std::lock_guard lock(mutex_);
        store = store_;
    }
    std::vector<Json> runs;
    if (!store) return runs;
    try {
        const std::optional<std::string> text = store->getString(key);
        if (!text || text->empty()) return runs;
        const Json list = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
        if (!list.is_array()) return runs;
        for (const Json& entry : list) {
            if (runs.size() >= limit) break;
            if (entry.is_object()) runs.push_back(entry);
        }
    } catch (const std::exception&) {
        runs.clear();
    }
    return runs;
}

// Read, prepend, trim, write: with 20 runs stored and one new run, the new run and the 19 newest
// old ones are kept. A store write failure is logged, not thrown.
void StartupMetrics::persist(const char* key, Json object) {
    std::vector<Json> runs = readList(key, kKeptRuns);
    runs.insert(runs.begin(), std::move(object));
    if (runs.size() > kKeptRuns) runs.resize(kKeptRuns);
    std::shared_ptr<PreferencesStore> store;
    {
        std::lock_guard lock(mutex_);
        store = store_;
    }
    if (!store) return;
    try {
        store->setString(key, Json(runs).dump());
    } catch (const std::exception& error) {
        logLine(std::string("[startup-metrics] cannot store ") + key + ": " + error.what());
    }
}

}  // namespace feltmark
