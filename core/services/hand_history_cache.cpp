/*
 * A SQLite cache keyed by normalised folder path. For each folder it holds the gzip-compressed
 * sessions payload and a startup index, and it also stores app settings and a sync manifest. The
 * single connection is opened lazily, once, even when several threads ask at the same time, and
 * every query runs through withDb under dbMutex_. Loads compare the row's stored stamp with the
 * folder's current one unless stale rows are allowed, check the hero name, and return nothing on a
 * mismatch. Rows in older formats are rewritten as blobs on the background pool, with an
 * updated_at guard. The destructor waits for those rewrites.
 */
#include "core/services/hand_history_cache.h"

#include "core/db/sqlite.h"
#include "core/services/folder_stamp.h"
#include "core/time/local_date_time.h"
#include "core/util/base64.h"
#include "core/util/errors.h"
#include "core/util/gzip.h"
#include "core/util/text.h"
#include "core/util/worker_pool.h"

#include <chrono>
#include <cstdlib>

namespace feltmark {
namespace {

// The encoding tag written beside every blob the service stores.
constexpr std::string_view kBlobEncoding = "gzip_json_v1_blob";
// Text payloads starting with this prefix hold Base64 of gzip bytes.
constexpr std::string_view kGz64Prefix = "gz64:";
// Manifest lookups bind at most this many paths per IN query.
constexpr std::size_t kManifestSlice = 500;

// Every statement uses IF NOT EXISTS, so running them on each open leaves an existing database
// unchanged. Blob rows fill the NOT NULL payload text column with ''.
constexpr std::string_view kSchema[] = {
    "CREATE TABLE IF NOT EXISTS hand_history_cache (path TEXT PRIMARY KEY, payload TEXT NOT NULL, "
    "payload_gzip_blob BLOB, payload_encoding TEXT, last_scan_mtime INTEGER NOT NULL, updated_at INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS app_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS startup_index_cache (path TEXT PRIMARY KEY, payload_gzip_blob BLOB NOT NULL, "
    "payload_encoding TEXT NOT NULL, last_scan_mtime INTEGER NOT NULL, updated_at INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS sync_manifest (path TEXT PRIMARY KEY, sha256 TEXT NOT NULL, size INTEGER NOT NULL, "
    "mtime INTEGER NOT NULL, synced_at INTEGER NOT NULL)",
};

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The span views the string's bytes without copying, so it is valid only while that string lives.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Counts UTF-8 code points by skipping continuation bytes of the form 10xxxxxx, so "é", stored as
// two bytes, counts as one.
std::int64_t countCharacters(std::string_view utf8) {
    std::int64_t count = 0;
    for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// Databases of earlier versions had only the plain payload column.
void ensureCacheColumns(db::Connection& db) {
    // Column 1 of table_info is the column name. Added columns are nullable, so old rows read NULL
    // in them.
    std::set<std::string> columns;
    db::Statement info = db.prepare("PRAGMA table_info(hand_history_cache)");
    while (info.step()) columns.emplace(info.text(1));
    if (!columns.count("payload_gzip_blob")) {
        db.exec("ALTER TABLE hand_history_cache ADD COLUMN payload_gzip_blob BLOB");
    }
    if (!columns.count("payload_encoding")) db.exec("ALTER TABLE hand_history_cache ADD COLUMN payload_encoding TEXT");
}

// What a stored payload decodes to.
struct DecodedPayload {
    TextBuffer json;
    std::string legacy;  // what a rewrite as a blob needs
};

// Checks in order: blob first, then gz64 text, then plain text. A blob is already in its final
// form, so it keeps no legacy copy. gz64 keeps the decoded gzip bytes so a migration can store
// them without compressing again. Plain text keeps the text itself, and for it payloadBytes counts
// characters, not bytes.
DecodedPayload decodePayload(std::string_view text, std::span<const std::uint8_t> blob, CachedSessionsResult& result) {
    if (!blob.empty()) {
        result.payloadStorage = "blob";
        result.payloadCompressed = true;
        result.payloadBytes = static_cast<std::int64_t>(blob.size());
        return {gunzip(blob), {}};
    }
    if (startsWith(text, kGz64Prefix)) {
        std::optional<std::string> compressed = base64Decode(text.substr(kGz64Prefix.size()));
        // Bad Base64 raises FormatError rather than reading as a missing row.
        if (!compressed) throw FormatError("Invalid gz64 payload: not Base64");
        result.payloadStorage = "gz64";
        result.payloadCompressed = true;
        result.payloadBytes = static_cast<std::int64_t>(compressed->size());
        TextBuffer json = gunzip(bytesOf(*compressed));
        return {std::move(json), std::move(*compressed)};
    }
    result.payloadStorage = "plain";
    result.payloadMigrated = true;
    result.payloadBytes = countCharacters(text);
    return {TextBuffer(text), std::string(text)};
}

}  // namespace

std::filesystem::path defaultCacheDatabasePath() {
    // XDG_DATA_HOME is used only when it is an absolute path. Otherwise HOME/.local/share is used,
    // or ./.local/share when HOME is unset; HOME=/home/u gives
    // /home/u/.local/share/feltmark/feltmark.db.
    const char* data = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    if (data != nullptr && data[0] == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home != nullptr ? home : ".") / ".local" / "share";
    }
    return base / "feltmark" / "feltmark.db";
}

// ---- CachedSessionsLoad -------------------------------------------------------------

bool CachedSessionsLoad::step() {
    const auto start = Clock::now();
    // A sliced load builds at most kSliceSessions sessions per call; an unsliced one builds them
    // all at once. The result is true while sessions remain, and hydrateMs adds up over all calls.
    const bool more = reader_.buildNext(sliced_ ? kSliceSessions : reader_.sessionCount(), *cache_->workers_);
    result_.hydrateMs += millisSince(start);
    return more;
}

CachedSessionsResult CachedSessionsLoad::finish() {
    result_.sessions = reader_.takeSessions();
    // Call this once, after step has returned false. It moves the sessions, the result and,
    // through the migration, the legacy payload out of the load. Any storage other than "blob"
    // queues a rewrite.
    if (result_.payloadStorage != "blob") result_.payloadMigrationQueued = cache_->schedulePayloadMigration(*this);
    return std::move(result_);
}

// ---- HandHistoryCacheService --------------------------------------------------------

HandHistoryCacheService::HandHistoryCacheService(Options options)
    : options_(std::move(options)),
      background_(options_.background ? options_.background : std::make_shared<WorkerPool>(1)),
      workers_(options_.workers ? options_.workers : std::make_shared<WorkerPool>()) {}

// Waits until every task queued by runDetached has finished, since those tasks use this object's
// connection and in-progress sets.
HandHistoryCacheService::~HandHistoryCacheService() {
    std::unique_lock lock(progressMutex_);
    detachedDone_.wait(lock, [this] { return detached_ == 0; });
}

template <typename Work>
auto HandHistoryCacheService::withDb(Work work) {
    db::Connection& connection = open();
    std::lock_guard lock(dbMutex_);
    return work(connection);
}

db::Connection& HandHistoryCacheService::open() {
    std::unique_lock lock(openMutex_);
    if (db_) return *db_;
    // Another caller is connecting. This one waits on that attempt with openMutex_ released; on
    // failure, pending.get() rethrows that attempt's exception here.
    if (opening_.valid()) {
        // Someone else is opening it: share that outcome, failure included.
        const std::shared_future<void> pending = opening_;
        lock.unlock();
        pending.get();
        lock.lock();
        if (db_) return *db_;
    }
    std::promise<void> done;
    // The pending future is published before the lock is released, so concurrent callers wait for
    // this attempt instead of connecting a second time.
    opening_ = done.get_future().share();
    lock.unlock();
    try {
        std::unique_ptr<db::Connection> connection = connect();
        lock.lock();
        db_ = std::move(connection);
        opening_ = {};
        done.set_value();
        return *db_;
    } catch (...) {
        // The lock may or may not be held here, depending on where the throw came from. opening_
        // is cleared before the exception is delivered to waiters.
        if (!lock.owns_lock()) lock.lock();
        opening_ = {};  // the next call tries again
        done.set_exception(std::current_exception());
        throw;
    }
}

std::unique_ptr<db::Connection> HandHistoryCacheService::connect() {
    auto connection = std::make_unique<db::Connection>(options_.databasePath,
                                                       db::Connection::Options{options_.busyTimeoutMs});
    if (options_.traceSql) connection->setTrace(options_.traceSql);
    // Schema creation, column upgrades and the version mark run in one transaction that is
    // committed only at the end.
    db::Transaction transaction(*connection);
    for (const std::string_view statement : kSchema) connection->exec(statement);
    ensureCacheColumns(*connection);
    db::Statement version = connection->prepare("PRAGMA user_version");
    // A user_version of 0, SQLite's value for an unmarked database, is set to 1; any other version
    // is left as it is. The statement is reset before the next exec.
    const bool created = version.step() && version.integer(0) == 0;
    version.reset();
    if (created) connection->exec("PRAGMA user_version = 1");
    transaction.commit();
    return connection;
}

// Opens the connection ahead of first use, so errors in opening show here.
void HandHistoryCacheService::warmup() { open(); }

std::optional<std::string> HandHistoryCacheService::getSetting(const std::string& key) {
    return withDb([&](db::Connection& db) -> std::optional<std::string> {
        db::Statement query = db.prepare("SELECT value FROM app_settings WHERE key = ? LIMIT 1");
        query.bind(1, key);
        // A missing key gives nullopt, while a stored empty value gives "".
        if (!query.step()) return std::nullopt;
        return std::string(query.text(0));
    });
}

void HandHistoryCacheService::saveSetting(const std::string& key, const std::string& value) {
    withDb([&](db::Connection& db) {
        db.prepare("INSERT OR REPLACE INTO app_settings (key, value) VALUES (?, ?)").bind(1, key).bind(2, value).run();
    });
}

std::int64_t HandHistoryCacheService::getDirectoryStamp(const std::string& path) {
    return computeDirectoryStamp(normalizeFolderPath(path));
}

// The stamp is taken first, and compression and index building happen before dbMutex_ is taken.
// Both rows are written in one transaction with the same stamp, and that stamp is returned. A file
// changed during encoding makes a later stamp differ, so the row is not taken as fresh then.
std::int64_t HandHistoryCacheService::saveSessions(const std::string& path, const std::vector<Session>& sessions,
                                                  const std::optional<std::string>& heroName) {
    const std::string key = normalizeFolderPath(path);
    // Opening first makes an unavailable database fail before the costly encoding.
    open();
    const std::int64_t stamp = computeDirectoryStamp(key);
    const std::string blob = gzipCompress(encodeSessionsPayload(sessions, heroName));
    const std::int64_t now = epochMillisNow();
    const nlohmann::json index = buildStartupIndexPayload(sessions, now, heroName);
    withDb([&](db::Connection& db) {
        db::Transaction transaction(db);
        // The payload column gets '' because it is NOT NULL; the data lives in the blob.
        db.prepare(
              "INSERT OR REPLACE INTO hand_history_cache (path, payload, payload_gzip_blob, payload_encoding, "
              "last_scan_mtime, updated_at) VALUES (?, '', ?, ?, ?, ?)")
            .bind(1, key)
            .bindBlob(2, bytesOf(blob))
            .bind(3, kBlobEncoding)
            .bind(4, stamp)
            .bind(5, now)
            .run();
        writeStartupIndex(db, key, index, stamp);
        transaction.commit();
    });
    return stamp;
}

std::optional<CachedSessionsResult> HandHistoryCacheService::loadSessionsWithStamp(const std::string& path,
                                                                                   bool allowStaleCache,
                                                                                   bool hydration,
                                                                                   const std::optional<std::string>& heroName) {
    // Drives a load to completion in one call: step until it returns false, then finish.
    std::optional<CachedSessionsLoad> load = beginLoadSessions(path, allowStaleCache, hydration, heroName);
    if (!load) return std::nullopt;
    while (load->step()) {
    }
    return load->finish();
}

std::optional<CachedSessionsLoad> HandHistoryCacheService::beginLoadSessions(const std::string& path,
                                                                             bool allowStaleCache, bool hydration,
                                                                             const std::optional<std::string>& heroName) {
    struct Row {
        std::string payload;
        std::vector<std::uint8_t> blob;
        std::int64_t stamp = 0;
        std::int64_t updatedAt = 0;
    };
    const std::string key = normalizeFolderPath(path);
    CachedSessionsResult result;
    auto start = Clock::now();
    // The row's text and blob are copied out while the lock is held, so nothing refers to
    // statement buffers after it is released.
    std::optional<Row> row = withDb([&](db::Connection& db) -> std::optional<Row> {
        db::Statement query = db.prepare(
            "SELECT payload, payload_gzip_blob, last_scan_mtime, updated_at FROM hand_history_cache "
            "WHERE path = ? LIMIT 1");
        query.bind(1, key);
        if (!query.step()) return std::nullopt;
        Row found;
        found.payload = query.text(0);
        if (query.isBlob(1)) found.blob.assign(query.blob(1).begin(), query.blob(1).end());
        found.stamp = query.integer(2);  // NULL reads as 0
        found.updatedAt = query.integer(3);
        return found;
    });
    result.queryMs = millisSince(start);
    if (!row) return std::nullopt;
    result.stamp = row->stamp;
    // In strict mode any difference, older or newer, rejects the row. With stale rows allowed,
    // stampMs stays at its default.
    if (!allowStaleCache) {
        start = Clock::now();
        const std::int64_t current = computeDirectoryStamp(key);
        result.stampMs = millisSince(start);
        if (current != row->stamp) return std::nullopt;
    }
    result.stampValidated = !allowStaleCache;

    start = Clock::now();
    DecodedPayload decoded = decodePayload(row->payload, row->blob, result);
    // The raw copies are dropped once decoding has taken what it needs, before sessions are built.
    row->payload.clear();
    row->blob = {};
    std::optional<SessionPayloadReader> reader = SessionPayloadReader::open(std::move(decoded.json));
    result.decodeMs = millisSince(start);
    // An unreadable payload or a payload for another hero reads as "nothing cached", which leads
    // the caller to a parse.
    if (!reader || !payloadMatchesHero(reader->heroName(), heroName)) return std::nullopt;

    // Slicing applies only to hydration loads with more than kSliceSessions sessions.
    const bool sliced = hydration && reader->sessionCount() > CachedSessionsLoad::kSliceSessions;
    CachedSessionsLoad load(*this, std::move(*reader), std::move(result), key, sliced);
    // The legacy copy and the row's updated_at are what a later migration needs to rewrite exactly
    // this row.
    load.legacyPayload_ = std::move(decoded.legacy);
    load.rowUpdatedAt_ = row->updatedAt;
    return load;
}

bool HandHistoryCacheService::schedulePayloadMigration(CachedSessionsLoad& load) {
    // gz64 already holds gzip bytes, which are stored as they are; plain text is compressed on the
    // background thread.
    const bool compressed = load.result_.payloadStorage == "gz64";
    return scheduleBlobRewrite(
        migrating_,
        "UPDATE hand_history_cache SET payload = '', payload_gzip_blob = ?, payload_encoding = ?, "
        "last_scan_mtime = ?, updated_at = ? WHERE path = ? AND updated_at = ?",
        load.path_, load.result_.stamp, load.rowUpdatedAt_,
        [legacy = std::move(load.legacyPayload_), compressed] { return compressed ? legacy : gzipCompress(legacy); });
}

bool HandHistoryCacheService::scheduleBlobRewrite(std::set<std::string>& inProgress, std::string update,
                                                  const std::string& path, std::int64_t stamp,
                                                  std::int64_t updatedAt, std::function<std::string()> makeBlob) {
    // A path already being rewritten in this set is not queued again, and the caller sees false.
    if (!claim(inProgress, path)) return false;
    runDetached([this, &inProgress, update = std::move(update), path, stamp, updatedAt,
                 makeBlob = std::move(makeBlob)] {
        try {
            // The blob is made on the background thread, so compressing a plain payload does not
            // hold up the load.
            const std::string blob = makeBlob();
            withDb([&](db::Connection& db) {
                // Only a row nobody rewrote since it was read: a newer save must not be undone.
                db.prepare(update)
                    .bindBlob(1, bytesOf(blob))
                    .bind(2, kBlobEncoding)
                    .bind(3, stamp)
                    .bind(4, epochMillisNow())
                    .bind(5, path)
                    .bind(6, updatedAt)
                    .run();
            });
        } catch (...) {
            // The row stays as it was and is rewritten after a later load.
        }
        // The path is released after success and failure alike, so a later load can queue it
        // again.
        release(inProgress, path);
    });
    return true;
}

void HandHistoryCacheService::markSynced(const std::vector<SyncManifestEntry>& entries) {
    // An empty list returns before the database is touched.
    if (entries.empty()) return;
    const std::int64_t now = epochMillisNow();
    // All entries are written in one transaction with the same synced_at and one reused statement.
    withDb([&](db::Connection& db) {
        db::Transaction transaction(db);
        db::Statement insert = db.prepare(
            "INSERT OR REPLACE INTO sync_manifest (path, sha256, size, mtime, synced_at) VALUES (?, ?, ?, ?, ?)");
        for (const SyncManifestEntry& entry : entries) {
            insert.bind(1, entry.path).bind(2, entry.sha256).bind(3, entry.size).bind(4, entry.mtime).bind(5, now).run();
        }
        transaction.commit();
    });
}

std::map<std::string, std::string> HandHistoryCacheService::getSyncedManifest(const std::vector<std::string>& paths) {
    std::map<std::string, std::string> found;
    if (paths.empty()) return found;
    withDb([&](db::Connection& db) {
        // Paths are queried in slices: 1200 paths give queries of 500, 500 and 200. Paths with no
        // manifest row are simply absent from the map.
        for (std::size_t first = 0; first < paths.size(); first += kManifestSlice) {
            const std::size_t count = std::min(kManifestSlice, paths.size() - first);
            std::string sql = "SELECT path, sha256 FROM sync_manifest WHERE path IN (";
            for (std::size_t i = 0; i < count; ++i) sql += i == 0 ? "?" : ",?";
            sql += ")";
            db::Statement query = db.prepare(sql);
            for (std::size_t i = 0; i < count; ++i) query.bind(static_cast<int>(i + 1), paths[first + i]);
            while (query.step()) found.emplace(query.text(0), query.text(1));
        }
    });
    return found;
}

// Expects the caller to hold the connection through withDb, and inside saveSessions also its
// transaction.
void HandHistoryCacheService::writeStartupIndex(db::Connection& db, const std::string& path,
                                                const nlohmann::json& payload, std::int64_t stamp) {
    const std::string blob = gzipCompress(payload.dump());
    db.prepare(
          "INSERT OR REPLACE INTO startup_index_cache (path, payload_gzip_blob, payload_encoding, last_scan_mtime, "
          "updated_at) VALUES (?, ?, ?, ?, ?)")
        .bind(1, path)
        .bindBlob(2, bytesOf(blob))
        .bind(3, kBlobEncoding)
        .bind(4, stamp)
        .bind(5, epochMillisNow())
        .run();
}

void HandHistoryCacheService::saveStartupIndex(const std::string& path, const std::vector<Session>& sessions,
                                               std::int64_t stamp, const std::optional<std::string>& heroName) {
    const std::string key = normalizeFolderPath(path);
    // The payload is built before the lock is taken. It is stored with the given stamp, not a
    // freshly computed one.
    const nlohmann::json payload = buildStartupIndexPayload(sessions, epochMillisNow(), heroName);
    withDb([&](db::Connection& db) { writeStartupIndex(db, key, payload, stamp); });
}

std::optional<StartupIndexLoadResult> HandHistoryCacheService::loadStartupIndexWithMetrics(
    const std::string& path, bool allowStaleCache, const std::optional<std::string>& heroName) {
    struct Row {
        std::string path;
        std::vector<std::uint8_t> blob;
        bool hasBlob = false;
        std::int64_t stamp = 0;
        std::int64_t updatedAt = 0;
    };
    const std::string key = normalizeFolderPath(path);
    StartupIndexLoadResult result;
    auto start = Clock::now();
    // Opening is timed on its own, so dbOpenMs separates connection cost from query cost.
    open();
    result.dbOpenMs = millisSince(start);

    start = Clock::now();
    std::optional<Row> row = withDb([&](db::Connection& db) -> std::optional<Row> {
        db::Statement query = db.prepare(
            "SELECT path, payload_gzip_blob, last_scan_mtime, updated_at FROM startup_index_cache "
            "WHERE path = ? LIMIT 1");
        // The statement is reset after each use, so the same one can be bound again for the
        // normalised retry.
        const auto fetch = [&query](const std::string& storedPath) -> std::optional<Row> {
            query.bind(1, storedPath);
            if (!query.step()) {
                query.reset();
                return std::nullopt;
            }
            Row found{std::string(query.text(0)), {}, query.isBlob(1), query.integer(2), query.integer(3)};
            if (found.hasBlob) found.blob.assign(query.blob(1).begin(), query.blob(1).end());
            query.reset();
            return found;
        };
        result.lookupMode = "exact";
        // On a miss, every stored path is normalised and compared; the first match is fetched
        // under its stored form.
        if (std::optional<Row> exact = fetch(key)) return exact;
        // Rows written by older versions may hold paths that were not normalised.
        std::optional<std::string> storedPath;
        db::Statement all = db.prepare("SELECT path FROM startup_index_cache");
        while (!storedPath && all.step()) {
            if (normalizeFolderPath(all.text(0)) == key) storedPath = std::string(all.text(0));
        }
        if (!storedPath) return std::nullopt;
        result.lookupMode = "normalized";
        return fetch(*storedPath);
    });
    result.queryMs = millisSince(start);
    if (!row) return std::nullopt;
    if (!allowStaleCache) {
        start = Clock::now();
        const std::int64_t current = computeDirectoryStamp(key);
        result.stampMs = millisSince(start);
        if (current != row->stamp) return std::nullopt;
    }
    // A row without a blob, or with an empty one, counts as having no index.
    if (!row->hasBlob || row->blob.empty()) return std::nullopt;
    result.payloadBytes = static_cast<std::int64_t>(row->blob.size());

    start = Clock::now();
    // gunzip errors propagate as they are, while JSON errors are turned into FormatError.
    const TextBuffer text = gunzip(row->blob);
    try {
        result.payload = nlohmann::json::parse(std::string_view(text.data(), text.size()));
    } catch (const nlohmann::json::exception& error) {
        throw FormatError(std::string("Invalid startup index: ") + error.what());
    }
    result.decodeMs = millisSince(start);
    // version must equal 1; a missing version reads as JSON null, which fails the check.
    if (!result.payload.is_object() || result.payload.value("version", nlohmann::json()) != 1) return std::nullopt;
    const nlohmann::json& storedHero = result.payload.value("hero_name", nlohmann::json());
    // The hero is checked only when hero_name is a string, so an index without one is accepted for
    // any hero.
    if (storedHero.is_string() && !payloadMatchesHero(storedHero.get<std::string>(), heroName)) return std::nullopt;

    if (!isCompactStartupIndex(result.payload)) {
        // A non-compact index is still returned as read. Its compaction targets the stored path,
        // which may be the unnormalised one, so the row actually found is the one updated.
        result.payloadCompactionQueued = scheduleIndexCompaction(row->path, result.payload, row->stamp, row->updatedAt);
    }
    result.stampValidated = !allowStaleCache;
    return result;
}

bool HandHistoryCacheService::scheduleIndexCompaction(const std::string& storedPath, const nlohmann::json& payload,
                                                      std::int64_t stamp, std::int64_t updatedAt) {
    // Compactions use their own set, compacting_, so one path can have a migration and a
    // compaction pending at once.
    return scheduleBlobRewrite(
        compacting_,
        "UPDATE startup_index_cache SET payload_gzip_blob = ?, payload_encoding = ?, last_scan_mtime = ?, "
        "updated_at = ? WHERE path = ? AND updated_at = ?",
        storedPath, stamp, updatedAt,
        [payload] { return gzipCompress(compactStartupIndexPayload(payload, epochMillisNow()).dump()); });
}

// Reports whether the normalised path matches a row exactly and whether any stored path normalises
// to it, counting all rows along the way.
StartupIndexDebugInfo HandHistoryCacheService::startupIndexDebugInfo(const std::string& path) {
    StartupIndexDebugInfo info;
    info.inputPath = path;
    info.normalizedPath = normalizeFolderPath(path);
    withDb([&](db::Connection& db) {
        info.dbPath = db.path().string();
        db::Statement exact = db.prepare("SELECT 1 FROM startup_index_cache WHERE path = ? LIMIT 1");
        exact.bind(1, info.normalizedPath);
        info.exactMatch = exact.step();
        db::Statement all = db.prepare("SELECT path FROM startup_index_cache");
        while (all.step()) {
            ++info.rows;
            if (normalizeFolderPath(all.text(0)) == info.normalizedPath) info.normalizedMatch = true;
        }
    });
    return info;
}

bool HandHistoryCacheService::claim(std::set<std::string>& inProgress, const std::string& path) {
    std::lock_guard lock(progressMutex_);
    // insert returns false for a path already in the set, which is what makes the claim exclusive.
    return inProgress.insert(path).second;
}

void HandHistoryCacheService::release(std::set<std::string>& inProgress, const std::string& path) {
    std::lock_guard lock(progressMutex_);
    inProgress.erase(path);
}

void HandHistoryCacheService::runDetached(std::function<void()> task) {
    {
        std::lock_guard lock(progressMutex_);
        // The count goes up before posting, so the destructor also waits for tasks that are queued
        // but not yet started.
        ++detached_;
    }
    background_->post([this, task = std::move(task)] {
        task();
        std::lock_guard lock(progressMutex_);
        --detached_;
        detachedDone_.notify_all();
    });
}

}  // namespace feltmark
