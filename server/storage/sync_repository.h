#pragma once

#include "server/storage/sql.h"

#include <cstdint>
#include <optional>
#include <string>

namespace feltmark::server {

// Devices, hand-history sources, the user's stored files (blobs, by content) and the
// committed file list of each source.
class SyncRepository {
public:
    explicit SyncRepository(SqlConnection& db) : db_(db) {}

    bool deviceBelongsTo(const std::string& deviceId, std::int64_t userId);
    void createDevice(const std::string& deviceId, std::int64_t userId, const std::string& name, std::int64_t now);
    void touchDevice(const std::string& deviceId, const std::string& name, std::int64_t now);

    bool sourceBelongsTo(const std::string& sourceId, std::int64_t userId);
    std::optional<std::string> findSource(const std::string& deviceId, const std::string& label);
    void createSource(const std::string& sourceId, std::int64_t userId, const std::string& deviceId,
                      const std::string& label, std::int64_t now);

    // The size of the user's stored content with this digest, none when not stored.
    std::optional<std::int64_t> storedSize(std::int64_t userId, const std::string& sha256);
    void recordBlob(std::int64_t userId, const std::string& sha256, std::int64_t size, const std::string& storageKey,
                    std::int64_t now);

    struct CommittedFile {
        std::string path;
        std::int64_t size = 0;
        std::int64_t mtime = 0;
        std::string sha256;
        std::string storageKey;
    };
    void recordFile(const std::string& sourceId, std::int64_t userId, const CommittedFile& file, std::int64_t now);

private:
    SqlConnection& db_;
};

}  // namespace feltmark::server
