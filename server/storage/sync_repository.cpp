/*
 * Stores the sync server's devices, sources, blobs and committed files, one bound statement per
 * method on the shared connection. The BelongsTo checks match an id together with a user id, so an
 * id owned by another user reads as absent. A blob is recorded once per user and digest, and later
 * records of the same content leave it unchanged. A source's file entry is replaced in place
 * whenever the same path is committed again.
 */
#include "server/storage/sync_repository.h"

namespace feltmark::server {

bool SyncRepository::deviceBelongsTo(const std::string& deviceId, std::int64_t userId) {
    // SELECT 1 only tests whether a matching row exists; no columns are read.
    return !db_.query("SELECT 1 FROM devices WHERE id = ? AND user_id = ?", {deviceId, userId}).empty();
}

void SyncRepository::createDevice(const std::string& deviceId, std::int64_t userId, const std::string& name,
                                  std::int64_t now) {
    // last_seen_at starts equal to created_at.
    db_.execute("INSERT INTO devices (id, user_id, name, created_at, last_seen_at) VALUES (?, ?, ?, ?, ?)",
                {deviceId, userId, name, now, now});
}

void SyncRepository::touchDevice(const std::string& deviceId, const std::string& name, std::int64_t now) {
    // The name is overwritten on every touch. An unknown device id changes no row and raises no
    // error.
    db_.execute("UPDATE devices SET name = ?, last_seen_at = ? WHERE id = ?", {name, now, deviceId});
}

bool SyncRepository::sourceBelongsTo(const std::string& sourceId, std::int64_t userId) {
    return !db_.query("SELECT 1 FROM sources WHERE id = ? AND user_id = ?", {sourceId, userId}).empty();
}

std::optional<std::string> SyncRepository::findSource(const std::string& deviceId, const std::string& label) {
    // The source is found by device and label; the user is not part of this lookup.
    const SqlRows rows = db_.query("SELECT id FROM sources WHERE device_id = ? AND label = ?", {deviceId, label});
    if (rows.empty()) return std::nullopt;
    return rows.front().text(0);
}

void SyncRepository::createSource(const std::string& sourceId, std::int64_t userId, const std::string& deviceId,
                                  const std::string& label, std::int64_t now) {
    db_.execute("INSERT INTO sources (id, user_id, device_id, label, created_at) VALUES (?, ?, ?, ?, ?)",
                {sourceId, userId, deviceId, label, now});
}

std::optional<std::int64_t> SyncRepository::storedSize(std::int64_t userId, const std::string& sha256) {
    const SqlRows rows = db_.query("SELECT size FROM blobs WHERE user_id = ? AND sha256 = ?", {userId, sha256});
    if (rows.empty()) return std::nullopt;
    // integer() accepts the text cells PostgreSQL returns as well as SQLite's integers.
    return rows.front().integer(0);
}

void SyncRepository::recordBlob(std::int64_t userId, const std::string& sha256, std::int64_t size,
                                const std::string& storageKey, std::int64_t now) {
    // If the user already stores this digest, the insert does nothing, and the existing row keeps
    // its size and storage key.
    db_.execute(
        "INSERT INTO blobs (user_id, sha256, size, storage_key, created_at) VALUES (?, ?, ?, ?, ?) "
        "ON CONFLICT (user_id, sha256) DO NOTHING",
        {userId, sha256, size, storageKey, now});
}

void SyncRepository::recordFile(const std::string& sourceId, std::int64_t userId, const CommittedFile& file,
                                std::int64_t now) {
    // excluded.* names the values proposed for insertion. On a repeated path only the content
    // columns and committed_at change, while user_id stays as first written.
    db_.execute(
        "INSERT INTO sync_files (source_id, path, user_id, size, mtime, sha256, storage_key, committed_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (source_id, path) DO UPDATE SET size = excluded.size, "
        "mtime = excluded.mtime, sha256 = excluded.sha256, storage_key = excluded.storage_key, "
        "committed_at = excluded.committed_at",
        {sourceId, file.path, userId, file.size, file.mtime, file.sha256, file.storageKey, now});
}

}  // namespace feltmark::server
