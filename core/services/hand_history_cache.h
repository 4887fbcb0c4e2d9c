#pragma once

#include "core/models/session.h"
#include "core/services/session_payload.h"
#include "core/services/startup_index.h"

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace feltmark {

class Executor;
class WorkerPool;
class HandHistoryCacheService;
namespace db {
class Connection;
}

// $XDG_DATA_HOME/feltmark/feltmark.db, else ~/.local/share/feltmark/feltmark.db.
std::filesystem::path defaultCacheDatabasePath();

// Stored sessions read back, with what the load found out on the way.
struct CachedSessionsResult {
    std::vector<Session> sessions;
    std::int64_t stamp = 0;  // the folder stamp the sessions are valid for
    bool stampValidated = false;
    bool payloadCompressed = false;
    bool payloadMigrated = false;         // read from legacy plain JSON text
    bool payloadMigrationQueued = false;  // this load queued the rewrite as a blob
    std::string payloadStorage;           // "blob", "gz64" or "plain"
    std::int64_t payloadBytes = 0;        // compressed bytes, or characters of plain text
    double queryMs = 0;
    double stampMs = 0;
    double decodeMs = 0;
    double hydrateMs = 0;
};

// A stored payload being turned into sessions a slice at a time. The desktop app runs one
// step per turn of its event loop; other callers simply loop.
class CachedSessionsLoad {
public:
    static constexpr std::size_t kSliceSessions = 50;

    // Builds the next slice (all remaining sessions unless slicing was asked for).
    // Returns whether sessions remain. Raises FormatError for a session that does not read.
    bool step();
    // Queues the migration of a legacy payload and hands over the result. Call once,
    // after the last step.
    CachedSessionsResult finish();

private:
    friend class HandHistoryCacheService;
    CachedSessionsLoad(HandHistoryCacheService& cache, SessionPayloadReader reader, CachedSessionsResult result,
                       std::string path, bool sliced)
        : cache_(&cache), reader_(std::move(reader)), result_(std::move(result)), path_(std::move(path)),
          sliced_(sliced) {}

    HandHistoryCacheService* cache_;
    SessionPayloadReader reader_;
    CachedSessionsResult result_;
    std::string path_;
    bool sliced_;
    // What a legacy row needs to be rewritten as a blob.
    std::string legacyPayload_;  // compressed bytes ("gz64") or JSON text ("plain")
    std::int64_t rowUpdatedAt_ = 0;
};

// The startup index of a folder as read back, with how it was found.
struct StartupIndexLoadResult {
    nlohmann::json payload;
    bool stampValidated = false;
    std::string lookupMode;  // "exact" or "normalized"
    std::int64_t payloadBytes = 0;
    double dbOpenMs = 0;
    double queryMs = 0;
    double stampMs = 0;
    double decodeMs = 0;
    bool payloadCompactionQueued = false;

    StartupIndexSnapshot snapshot() const { return StartupIndexSnapshot::fromPayload(payload); }
};

// Why a startup index was not found.
struct StartupIndexDebugInfo {
    std::string dbPath;
    std::string inputPath;
    std::string normalizedPath;
    bool exactMatch = false;
    bool normalizedMatch = false;
    std::int64_t rows = 0;
};

// One file that the sync has uploaded.
struct SyncManifestEntry {
    std::string path;
    std::string sha256;
    std::int64_t size = 0;
    std::int64_t mtime = 0;
};

// Where the cache database lives and what runs its work.
struct HandHistoryCacheOptions {
    std::filesystem::path databasePath = defaultCacheDatabasePath();
    // Runs the detached rewrites; the service keeps its own single worker when none is
    // given. It must run every task it is given: the service waits for them when destroyed.
    std::shared_ptr<Executor> background;
    // Builds sessions in parallel; the service keeps its own when none is given. Loads
    // must not be called from one of these workers.
    std::shared_ptr<WorkerPool> workers;
    // How long a statement waits for a lock held by another process.
    int busyTimeoutMs = 2000;
    // Sees the text of every statement run (diagnostics).
    std::function<void(std::string_view)> traceSql;
};

// The application's SQLite database: parsed sessions per folder with the folder stamp
// they were stored for, the startup index, a copy of a few settings and the upload
// manifest. Synchronous and safe to call from any thread: one connection, used by one
// caller at a time. Rewriting legacy rows and compacting old indexes run detached on
// the background executor.
class HandHistoryCacheService {
public:

    using Options = HandHistoryCacheOptions;

    explicit HandHistoryCacheService(Options options = Options());
    ~HandHistoryCacheService();
    HandHistoryCacheService(const HandHistoryCacheService&) = delete;
    HandHistoryCacheService& operator=(const HandHistoryCacheService&) = delete;

    const std::filesystem::path& databasePath() const { return options_.databasePath; }

    // Opens the database now rather than at first use. Raises db::DatabaseError.
    void warmup();

    std::optional<std::string> getSetting(const std::string& key);
    void saveSetting(const std::string& key, const std::string& value);

    std::int64_t getDirectoryStamp(const std::string& path);

    // Stores the folder's sessions, and their startup index, under the folder's current
    // stamp, which it returns. All or nothing.
    // stamp, which it returns. All or nothing. The hero the hands were parsed for is kept
    // with them, so that loads for another hero miss.
    std::int64_t saveSessions(const std::string& path, const std::vector<Session>& sessions,
                              const std::optional<std::string>& heroName = std::nullopt);

    // The stored sessions of a folder, or nothing when none are stored, the folder
    // changed since (unless a stale cache is allowed) or the payload's version is not 1.
    // Raises FormatError for a payload that does not decode and db::DatabaseError when
    // the database fails; callers treat both as nothing stored.
    // With `heroName`, sessions stored for another hero count as none stored.
    std::optional<CachedSessionsResult> loadSessionsWithStamp(const std::string& path, bool allowStaleCache = false,
                                                              bool hydration = false,
                                                              const std::optional<std::string>& heroName = std::nullopt);
    // The same load split into steps: decoding happens here, sessions are built by the
    // steps, in slices of 50 when `hydration` is set.
    std::optional<CachedSessionsLoad> beginLoadSessions(const std::string& path, bool allowStaleCache,
                                                        bool hydration,
                                                        const std::optional<std::string>& heroName = std::nullopt);

    void markSynced(const std::vector<SyncManifestEntry>& entries);
    // Path to sha256 of the given paths that have a manifest row.
    std::map<std::string, std::string> getSyncedManifest(const std::vector<std::string>& paths);

    void saveStartupIndex(const std::string& path, const std::vector<Session>& sessions, std::int64_t stamp,
                          const std::optional<std::string>& heroName = std::nullopt);
    // With `heroName`, an index made for another hero counts as none.
    std::optional<StartupIndexLoadResult> loadStartupIndexWithMetrics(
        const std::string& path, bool allowStaleCache = false,
        const std::optional<std::string>& heroName = std::nullopt);
    StartupIndexDebugInfo startupIndexDebugInfo(const std::string& path);

private:
    friend class CachedSessionsLoad;

    // Runs the work with the open connection, one caller at a time.
    template <typename Work>
    auto withDb(Work work);
    db::Connection& open();
    std::unique_ptr<db::Connection> connect();
    void writeStartupIndex(db::Connection& db, const std::string& path, const nlohmann::json& payload,
                           std::int64_t stamp);
    // Each returns whether it queued the rewrite (at most one per path at a time).
    bool schedulePayloadMigration(CachedSessionsLoad& load);
    bool scheduleIndexCompaction(const std::string& storedPath, const nlohmann::json& payload, std::int64_t stamp,
                                 std::int64_t updatedAt);
    // Replaces a row's blob with makeBlob() on the background executor, under the stored
    // stamp, unless the row was rewritten since it was read (updatedAt).
    bool scheduleBlobRewrite(std::set<std::string>& inProgress, std::string update, const std::string& path,
                             std::int64_t stamp, std::int64_t updatedAt, std::function<std::string()> makeBlob);
    bool claim(std::set<std::string>& inProgress, const std::string& path);
    void release(std::set<std::string>& inProgress, const std::string& path);
    // Posts to the background executor; the destructor waits for such work to end.
    void runDetached(std::function<void()> task);

    Options options_;
    std::shared_ptr<Executor> background_;
    std::shared_ptr<WorkerPool> workers_;

    std::mutex openMutex_;
    std::unique_ptr<db::Connection> db_;
    std::shared_future<void> opening_;
    std::mutex dbMutex_;

    std::mutex progressMutex_;
    std::set<std::string> migrating_;
    std::set<std::string> compacting_;
    std::size_t detached_ = 0;
    std::condition_variable detachedDone_;
};

}  // namespace feltmark
