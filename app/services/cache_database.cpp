/*
 * Wraps the hand history cache service so that every call runs on one dedicated pool thread and
 * answers through a QFuture. Each method captures its arguments by value, including the shared
 * session lists, because the work runs after the caller has returned. Loading stored sessions is
 * split into begin, step and finish, each a separate queued call sharing one CachedSessionsLoad
 * through a shared_ptr, so other queued calls can run between slices.
 */
#include "app/services/cache_database.h"

namespace feltmark {

CacheDatabase::CacheDatabase(HandHistoryCacheOptions options)
    : cache_(std::make_unique<HandHistoryCacheService>(std::move(options))) {
    // One thread, kept for the application's life: the connection is only ever used there.
    thread_.setMaxThreadCount(1);
    // An expiry of -1 keeps the idle thread from being retired, so the connection stays on the
    // same thread.
    thread_.setExpiryTimeout(-1);
}

// This runs in the destructor body, before any member is destroyed, so queued work never touches a
// destroyed service.
CacheDatabase::~CacheDatabase() { thread_.waitForDone(); }

QFuture<void> CacheDatabase::warmup() {
    return run([](HandHistoryCacheService& cache) { cache.warmup(); });
}

QFuture<std::int64_t> CacheDatabase::directoryStamp(const std::string& path) {
    return run([path](HandHistoryCacheService& cache) { return cache.getDirectoryStamp(path); });
}

QFuture<std::int64_t> CacheDatabase::saveSessions(const std::string& path, SessionListPtr sessions,
                                                  const std::string& heroName) {
    return run([path, sessions = std::move(sessions), heroName](HandHistoryCacheService& cache) {
        // The shared pointer keeps the session list alive until the queued save runs.
        return cache.saveSessions(path, sessions->items(), heroName);
    });
}

QFuture<void> CacheDatabase::saveStartupIndex(const std::string& path, SessionListPtr sessions, std::int64_t stamp,
                                              const std::string& heroName) {
    return run([path, sessions = std::move(sessions), stamp, heroName](HandHistoryCacheService& cache) {
        cache.saveStartupIndex(path, sessions->items(), stamp, heroName);
    });
}

QFuture<std::optional<StartupIndexLoadResult>> CacheDatabase::loadStartupIndex(const std::string& path,
                                                                              bool allowStaleCache,
                                                                              const std::string& heroName) {
    return run([path, allowStaleCache, heroName](HandHistoryCacheService& cache) {
        return cache.loadStartupIndexWithMetrics(path, allowStaleCache, heroName);
    });
}

QFuture<StartupIndexDebugInfo> CacheDatabase::startupIndexDebugInfo(const std::string& path) {
    return run([path](HandHistoryCacheService& cache) { return cache.startupIndexDebugInfo(path); });
}

QFuture<CacheDatabase::SessionsLoad> CacheDatabase::beginLoadSessions(const std::string& path, bool allowStaleCache,
                                                                      bool hydration, const std::string& heroName) {
    return run([=](HandHistoryCacheService& cache) -> SessionsLoad {
        std::optional<CachedSessionsLoad> begun = cache.beginLoadSessions(path, allowStaleCache, hydration, heroName);
        // A null load tells the caller that nothing usable is stored.
        if (!begun) return nullptr;
        return std::make_shared<CachedSessionsLoad>(std::move(*begun));
    });
}

QFuture<bool> CacheDatabase::stepLoadSessions(SessionsLoad load) {
    // A step ignores the service argument; it is queued on the database thread only to keep calls
    // on the connection in order.
    return run([load = std::move(load)](HandHistoryCacheService&) { return load->step(); });
}

QFuture<StoredSessions> CacheDatabase::finishLoadSessions(SessionsLoad load) {
    return run([load = std::move(load)](HandHistoryCacheService&) {
        // facts comes from finish; its sessions are then moved into the list and left moved-from.
        // precompute builds the lookups here on the database thread rather than on the interface
        // thread.
        StoredSessions stored{nullptr, load->finish()};
        stored.sessions = SessionList::make(std::move(stored.facts.sessions));
        stored.sessions->precompute();
        return stored;
    });
}

}  // namespace feltmark
