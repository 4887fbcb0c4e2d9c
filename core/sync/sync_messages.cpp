/*
 * Builds the JSON bodies of the sync plan and commit requests and reads the service's plan reply
 * into a SyncPlanResponse. The reply's top-level device_id, source_id and files are checked
 * strictly through required. Each file entry is read leniently: a missing or mistyped field falls
 * back to empty text, zero or false. Commit bodies are built from the SyncPlanFile values of a
 * plan, so a plan read here can be sent back after the uploads.
 */
#include "core/sync/sync_messages.h"

namespace feltmark {
namespace {

// Absent values become JSON null, so the key is always present in the body.
nlohmann::json optionalText(const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

// Takes the type test as a member-function pointer such as &nlohmann::json::is_string; the message
// then reads e.g. "Invalid sync plan: files must be a list".
const nlohmann::json& required(const nlohmann::json& object, const char* key, bool (nlohmann::json::*isType)() const noexcept,
                               const char* typeName) {
    const auto found = object.find(key);
    if (found == object.end() || !((*found).*isType)()) {
        throw SyncPlanFormatError(std::string("Invalid sync plan: ") + key + " must be " + typeName);
    }
    return *found;
}

std::string textOr(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Any JSON number, taken as an integer.
std::int64_t integerOr(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) return 0;
    if (found->is_number_float()) return static_cast<std::int64_t>(found->get<double>());
    return found->get<std::int64_t>();
}

SyncPlanFile readPlanFile(const nlohmann::json& item) {
    if (!item.is_object()) throw SyncPlanFormatError("Invalid sync plan: files must hold objects");
    SyncPlanFile file;
    file.path = textOr(item, "path");
    file.size = integerOr(item, "size");
    file.mtime = integerOr(item, "mtime");
    file.sha256 = textOr(item, "sha256");
    file.s3Key = textOr(item, "s3_key");
    // This local iterator hides the helper named required inside this function; upload_required
    // counts only when it is the boolean true.
    const auto required = item.find("upload_required");
    file.uploadRequired = required != item.end() && required->is_boolean() && required->get<bool>();
    const auto url = item.find("upload_url");
    if (url != item.end() && url->is_string()) file.uploadUrl = url->get<std::string>();
    return file;
}

}  // namespace

nlohmann::json syncPlanBody(const SyncPlanRequest& request) {
    nlohmann::json files = nlohmann::json::array();
    for (const SyncFileFingerprint& file : request.files) {
        files.push_back({{"path", file.path}, {"size", file.size}, {"mtime", file.mtime}, {"sha256", file.sha256}});
    }
    return {{"device_id", request.deviceId},
            {"device_name", request.deviceName},
            {"source_id", optionalText(request.sourceId)},
            {"source_label", optionalText(request.sourceLabel)},
            {"files", std::move(files)}};
}

SyncPlanResponse readSyncPlanResponse(const nlohmann::json& body) {
    if (!body.is_object()) throw SyncPlanFormatError("Invalid sync plan: not an object");
    SyncPlanResponse plan;
    plan.deviceId = required(body, "device_id", &nlohmann::json::is_string, "a text").get<std::string>();
    plan.sourceId = required(body, "source_id", &nlohmann::json::is_string, "a text").get<std::string>();
    for (const nlohmann::json& item : required(body, "files", &nlohmann::json::is_array, "a list")) {
        plan.files.push_back(readPlanFile(item));
    }
    return plan;
}

// Sends back only the fingerprint and s3_key of each file, leaving out the upload fields.
nlohmann::json syncCommitBody(const std::string& deviceId, const std::string& sourceId,
                              const std::vector<SyncPlanFile>& files) {
    nlohmann::json list = nlohmann::json::array();
    for (const SyncPlanFile& file : files) {
        list.push_back({{"path", file.path},
                        {"size", file.size},
                        {"mtime", file.mtime},
                        {"sha256", file.sha256},
                        {"s3_key", file.s3Key}});
    }
    return {{"device_id", deviceId}, {"source_id", sourceId}, {"files", std::move(list)}};
}

}  // namespace feltmark
