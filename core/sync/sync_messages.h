#pragma once

#include "core/sync/sync_file.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace feltmark {

// One file of the service's plan: the fingerprint as sent, where the service keeps it,
// and whether (and where) it wants the content.
struct SyncPlanFile {
    std::string path;
    std::int64_t size = 0;
    std::int64_t mtime = 0;
    std::string sha256;
    std::string s3Key;
    bool uploadRequired = false;
    std::optional<std::string> uploadUrl{};

    bool operator==(const SyncPlanFile&) const = default;
};

struct SyncPlanResponse {
    std::string deviceId;
    std::string sourceId;
    std::vector<SyncPlanFile> files;
};

// What the plan request says about this installation and folder.
struct SyncPlanRequest {
    std::string deviceId;
    std::string deviceName;
    std::optional<std::string> sourceId{};
    // The hand-history folder's absolute path.
    std::optional<std::string> sourceLabel{};
    std::vector<SyncFileFingerprint> files;
};

// The service's plan did not have the expected shape.
class SyncPlanFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

nlohmann::json syncPlanBody(const SyncPlanRequest& request);
// Raises SyncPlanFormatError when a required field is missing or of another type.
SyncPlanResponse readSyncPlanResponse(const nlohmann::json& body);
nlohmann::json syncCommitBody(const std::string& deviceId, const std::string& sourceId,
                              const std::vector<SyncPlanFile>& files);

}  // namespace feltmark
