#pragma once

#include "app/services/run_in_pool.h"
#include "core/services/hand_history_cache.h"
#include "core/state/session_list.h"

#include <QFuture>
#include <QThreadPool>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace feltmark {

// A folder's stored sessions, with what reading them found out.
struct StoredSessions {
    SessionListPtr sessions;
    CachedSessionsResult facts;  // its `sessions` moved into the list
};

// The cache database on a thread of its own. Every call runs there, in the order given,
// and answers through a future, so the interface thread never waits for the disk. A call
// that fails raises its error from the future.
class CacheDatabase {
public:
    using SessionsLoad = std::shared_ptr<CachedSessionsLoad>;

    explicit CacheDatabase(HandHistoryCacheOptions options);
    // Finishes the calls already queued.
    ~CacheDatabase();
    CacheDatabase(const CacheDatabase&) = delete;
    CacheDatabase& operator=(const CacheDatabase&) = delete;

    const std::filesystem::path& databasePath() const { return cache_->databasePath(); }

    QFuture<void> warmup();
    QFuture<std::int64_t> directoryStamp(const std::string& path);
    // Stores the sessions with the folder's stamp, which it gives back.
    // Sessions and indexes are stored with the hero their hands were parsed for, and a
    // load for another hero finds nothing.
    QFuture<std::int64_t> saveSessions(const std::string& path, SessionListPtr sessions, const std::string& heroName);
    QFuture<void> saveStartupIndex(const std::string& path, SessionListPtr sessions, std::int64_t stamp,
                                   const std::string& heroName);
    QFuture<std::optional<StartupIndexLoadResult>> loadStartupIndex(const std::string& path, bool allowStaleCache,
                                                                    const std::string& heroName);
    QFuture<StartupIndexDebugInfo> startupIndexDebugInfo(const std::string& path);

    // The stored sessions a slice at a time: begin (null when nothing usable is stored),
    // step until it gives false, then finish, which builds the list's lookups too.
    QFuture<SessionsLoad> beginLoadSessions(const std::string& path, bool allowStaleCache, bool hydration,
                                            const std::string& heroName);
    QFuture<bool> stepLoadSessions(SessionsLoad load);
    QFuture<StoredSessions> finishLoadSessions(SessionsLoad load);

    // Runs work(cache) on the database thread, for calls the methods above do not cover.
    template <typename Work>
    auto run(Work work) {
        return runInPool(thread_, [cache = cache_.get(), work = std::move(work)]() mutable { return work(*cache); });
    }

private:
    QThreadPool thread_;
    std::unique_ptr<HandHistoryCacheService> cache_;
};

}  // namespace feltmark
