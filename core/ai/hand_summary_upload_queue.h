#pragma once

#include "core/services/hand_history_cache.h"
#include "core/time/local_date_time.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace feltmark {

namespace db {
class Connection;
}

// One queued summary as read back.
struct HandSummaryQueueItem {
    std::string key;
    // A stored payload that is not a JSON object reads as an empty object.
    nlohmann::json payload = nlohmann::json::object();
    std::int64_t attempts = 0;
};

struct HandSummaryUploadQueueOptions {
    // The application's database file, shared with the cache, which owns the other tables.
    std::filesystem::path databasePath = defaultCacheDatabasePath();
    // How long a statement waits for a lock held by the cache or another process.
    int busyTimeoutMs = 2000;
    // Milliseconds since the epoch; replaced by tests to check the retry schedule.
    std::function<std::int64_t()> now = epochMillisNow;
};

// The hand summaries waiting to be uploaded, kept in the table ai_hand_summary_queue of
// the application's database so that they survive restarts. A summary stays until an
// upload containing it succeeds or it is among the oldest rows cut by the row limit;
// failed uploads are retried with exponential back-off. The database is opened on first
// use and kept open. Synchronous and safe to call from any thread; each write is one
// transaction. Database failures raise db::DatabaseError.
class HandSummaryUploadQueue {
public:
    using Options = HandSummaryUploadQueueOptions;

    static constexpr std::int64_t kMaxRows = 6000;
    static constexpr std::size_t kBatchSize = 120;
    static constexpr std::int64_t kBaseRetryDelayMs = 5'000;
    static constexpr std::int64_t kMaxRetryDelayMs = 10 * 60'000;

    explicit HandSummaryUploadQueue(Options options = Options());
    ~HandSummaryUploadQueue();
    HandSummaryUploadQueue(const HandSummaryUploadQueue&) = delete;
    HandSummaryUploadQueue& operator=(const HandSummaryUploadQueue&) = delete;

    // hand_id, a vertical bar and hand_hash; a missing part is empty.
    static std::string queueKey(const nlohmann::json& summary);
    // 5 s doubled for every earlier failure, at most 10 minutes.
    static std::int64_t retryDelayMs(std::int64_t attemptsBefore);

    // Queues each summary due at once. A summary already queued (same hand and hash)
    // keeps its row, attempts and schedule; one with neither id nor hash is skipped.
    // Afterwards the oldest rows beyond the row limit are dropped.
    void enqueueAll(const std::vector<nlohmann::json>& summaries);
    // Up to kBatchSize due rows, the earliest due first, then the oldest.
    std::vector<HandSummaryQueueItem> fetchBatch();
    // Drops the rows of an upload that succeeded.
    void markUploaded(const std::vector<std::string>& keys);
    // Counts a failed upload of these rows and schedules their next attempt.
    void markFailed(const std::vector<HandSummaryQueueItem>& items, std::string_view error);

private:
    template <typename Work>
    auto withDb(Work work);
    void trim(db::Connection& db);

    Options options_;
    std::mutex mutex_;
    std::unique_ptr<db::Connection> db_;
};

}  // namespace feltmark
