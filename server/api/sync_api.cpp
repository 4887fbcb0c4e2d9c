/*
 * Implements file sync in three calls: plan, upload and commit. Plan registers or reuses the
 * caller's device and source. For each described file it checks whether content with that hash and
 * size is already stored, and hands out an upload link where it is not. Upload accepts a body only
 * through such a link, checks its size and SHA-256, writes the blob under the key derived from
 * user and hash, and records it. Commit then records the files against the source, and refuses the
 * batch if any of their content is not recorded.
 */
#include "server/api/sync_api.h"

#include "core/crypto/digest.h"
#include "core/crypto/encoding.h"
#include "core/crypto/random.h"
#include "core/time/local_date_time.h"
#include "server/api/api_support.h"
#include "server/blob/storage_key.h"
#include "server/storage/sync_repository.h"

#include <algorithm>

namespace feltmark::server {
namespace {

// Limits in bytes: the path limit also bounds the source label.
constexpr std::size_t maximumPathBytes = 4096;
constexpr std::size_t maximumDeviceNameBytes = 1024;

// A file as the desktop describes it. The path is the desktop's own name for the file
// and is only ever stored as text.
struct FileEntry {
    std::string path;
    std::int64_t size = 0;
    std::int64_t mtime = 0;
    std::string sha256;
};

// Errors carry the entry's index, for example "files[3]: size must be a whole number".
[[noreturn]] void invalidFile(std::size_t index, const std::string& problem) {
    throw HttpError(422, "files[" + std::to_string(index) + "]: " + problem);
}

FileEntry readFile(const nlohmann::json& item, std::size_t index) {
    if (!item.is_object()) invalidFile(index, "must be an object");
    FileEntry file;
    try {
        // Field errors from the shared readers are rethrown with the index prefix.
        file = {requireText(item, "path"), requireInteger(item, "size"), requireInteger(item, "mtime"),
                requireText(item, "sha256")};
    } catch (const HttpError& error) {
        invalidFile(index, error.what());
    }
    // Lower-casing comes before the hex check, so upper-case digits are accepted, and the storage
    // key always uses the lower-case form.
    std::transform(file.sha256.begin(), file.sha256.end(), file.sha256.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    if (file.path.empty() || file.path.size() > maximumPathBytes) invalidFile(index, "path must be 1 to 4096 bytes");
    // Only size is checked for sign; mtime may be any whole number.
    if (file.size < 0) invalidFile(index, "size must not be negative");
    if (!isLowerHex(file.sha256, 64)) invalidFile(index, "sha256 must be 64 hexadecimal digits");
    return file;
}

std::vector<FileEntry> readFiles(const nlohmann::json& body) {
    const nlohmann::json& list = requireList(body, "files");
    std::vector<FileEntry> files;
    files.reserve(list.size());
    // Unlike hand-summary batches, the first bad entry fails the whole request.
    for (std::size_t i = 0; i < list.size(); ++i) files.push_back(readFile(list[i], i));
    return files;
}

std::string limitedText(const nlohmann::json& body, const char* key, std::size_t limit) {
    std::string text = optionalText(body, key).value_or("");
    if (text.size() > limit) throw HttpError(422, std::string(key) + " must be at most " + std::to_string(limit) + " bytes");
    return text;
}

// The device and source ids of a plan: ids the caller does not own are replaced by new
// ones, so a desktop can never write into another user's records.
std::pair<std::string, std::string> registerDevice(SyncRepository& sync, std::int64_t userId,
                                                   const nlohmann::json& body, std::int64_t now) {
    const std::string deviceName = limitedText(body, "device_name", maximumDeviceNameBytes);
    const std::string label = limitedText(body, "source_label", maximumPathBytes);
    // A supplied device id is kept only when the caller owns it. An empty, unknown or foreign id
    // is dropped, and a fresh one is created and returned instead.
    std::string deviceId = optionalText(body, "device_id").value_or("");
    if (!deviceId.empty() && sync.deviceBelongsTo(deviceId, userId)) {
        // touchDevice receives the current name and time for an existing device.
        sync.touchDevice(deviceId, deviceName, now);
    } else {
        deviceId = randomUuid();
        sync.createDevice(deviceId, userId, deviceName, now);
    }
    std::string sourceId = optionalText(body, "source_id").value_or("");
    // An owned source id is kept as given and its label is not compared. Any other id falls back
    // to a lookup by device and label.
    if (sourceId.empty() || !sync.sourceBelongsTo(sourceId, userId)) {
        // The lookup is scoped to deviceId, which belongs to the caller by this point.
        if (const auto known = sync.findSource(deviceId, label)) {
            sourceId = *known;
        } else {
            sourceId = randomUuid();
            sync.createSource(sourceId, userId, deviceId, label, now);
        }
    }
    return {deviceId, sourceId};
}

Response plan(ApiContext& context, const Request& request) {
    const AccessClaims caller = requireCaller(context, request);
    const nlohmann::json body = parseJsonObject(request);
    const std::vector<FileEntry> files = readFiles(body);
    const std::int64_t now = epochMillisNow();
    // The limit is converted to a signed value so it can be compared with the signed file sizes.
    const auto maxUpload = static_cast<std::int64_t>(context.config.maxUploadBytes);

    auto db = context.db.acquire();
    SyncRepository sync(*db);
    // Device and source registration, the size lookups and link creation all run inside one
    // transaction.
    nlohmann::json answer = inTransaction(*db, [&] {
        const auto [deviceId, sourceId] = registerDevice(sync, caller.userId, body, now);
        nlohmann::json entries = nlohmann::json::array();
        for (const FileEntry& file : files) {
            const auto stored = sync.storedSize(caller.userId, file.sha256);
            // An upload is required when no blob is recorded for the hash, or when the recorded
            // size differs. For example, a stored size of 100 against a described size of 120
            // requires one.
            const bool required = !stored || *stored != file.size;
            nlohmann::json entry = {{"path", file.path},
                                    {"size", file.size},
                                    {"mtime", file.mtime},
                                    {"sha256", file.sha256},
                                    {"s3_key", storageKey(caller.userId, file.sha256)},
                                    {"upload_required", required},
                                    {"upload_url", nullptr}};
            // A file over the limit stays upload_required with a null upload_url and gets an
            // upload_error.
            if (required && file.size <= maxUpload) {
                // now is in milliseconds, and upload links take whole seconds.
                entry["upload_url"] = context.uploadLinks.create(caller.userId, file.sha256, file.size, now / 1000);
            } else if (required) {
                entry["upload_error"] = "The file is larger than this server accepts";
            }
            entries.push_back(std::move(entry));
        }
        return nlohmann::json{
            {"device_id", deviceId}, {"source_id", sourceId}, {"total_files", files.size()}, {"files", entries}};
    });
    return jsonResponse(200, answer);
}

// Records files whose content is stored. Committing the same files again changes nothing;
// a file whose content was never uploaded fails the whole batch, so the desktop keeps it
// out of its manifest and offers it again.
Response commit(ApiContext& context, const Request& request) {
    const AccessClaims caller = requireCaller(context, request);
    const nlohmann::json body = parseJsonObject(request);
    const std::string sourceId = requireText(body, "source_id");
    const nlohmann::json& list = requireList(body, "files");
    std::vector<FileEntry> files;
    std::vector<std::optional<std::string>> claimedKeys;
    for (std::size_t i = 0; i < list.size(); ++i) {
        files.push_back(readFile(list[i], i));
        // s3_key is optional per entry. It is checked against the derived key inside the
        // transaction below.
        claimedKeys.push_back(optionalText(list[i], "s3_key"));
    }
    const std::int64_t now = epochMillisNow();

    auto db = context.db.acquire();
    SyncRepository sync(*db);
    inTransaction(*db, [&] {
        // Ownership is checked first, so no file of a foreign or unknown source is recorded.
        if (!sync.sourceBelongsTo(sourceId, caller.userId)) throw HttpError(404, "Unknown source");
        for (std::size_t i = 0; i < files.size(); ++i) {
            const FileEntry& file = files[i];
            const std::string key = storageKey(caller.userId, file.sha256);
            // An absent key defaults to the derived key and passes. A mismatch throws 422 for that
            // index and ends the batch.
            if (claimedKeys[i].value_or(key) != key) invalidFile(i, "s3_key does not belong to this file");
            // An empty optional never equals a size, so content that was never recorded also gives
            // 409.
            if (sync.storedSize(caller.userId, file.sha256) != file.size) {
                throw HttpError(409, "Not uploaded yet: " + file.path);
            }
            sync.recordFile(sourceId, caller.userId, {file.path, file.size, file.mtime, file.sha256, key}, now);
        }
        // The device is touched only when the id is supplied and owned by the caller. Otherwise it
        // is silently skipped.
        const std::string deviceId = optionalText(body, "device_id").value_or("");
        if (!deviceId.empty() && sync.deviceBelongsTo(deviceId, caller.userId)) {
            sync.touchDevice(deviceId, limitedText(body, "device_name", maximumDeviceNameBytes), now);
        }
    });
    // The count covers every file in the request, including files that were already recorded.
    return jsonResponse(200, {{"committed", files.size()}});
}

std::variant<UploadGrant, Response> grantOf(const ApiContext& context, const Request& request) {
    // check yields either a grant or refusal text, and a refusal becomes a 403 response.
    auto checked = context.uploadLinks.check(request, epochMillisNow() / 1000);
    if (auto* refusal = std::get_if<std::string>(&checked)) return errorResponse(403, *refusal);
    return std::get<UploadGrant>(checked);
}

// Runs on the headers alone, so a refused upload is answered before its body is read.
std::optional<Response> screenUpload(const ApiContext& context, const Request& request) {
    auto grant = grantOf(context, request);
    if (auto* refusal = std::get_if<Response>(&grant)) return std::move(*refusal);
    const auto length = request.header("Content-Length");
    if (!length) return errorResponse(411, "Content-Length is required");
    // The header is compared as text with the decimal form of the granted size. Another spelling
    // of the same number, such as a leading zero, does not match.
    if (*length != std::to_string(std::get<UploadGrant>(grant).size)) {
        return errorResponse(400, "Content-Length does not match the planned size");
    }
    return std::nullopt;
}

Response upload(ApiContext& context, const Request& request) {
    // The link is checked again here instead of relying on the screen that ran on the headers.
    auto checked = grantOf(context, request);
    if (auto* refusal = std::get_if<Response>(&checked)) return std::move(*refusal);
    const UploadGrant& grant = std::get<UploadGrant>(checked);
    if (static_cast<std::int64_t>(request.body.size()) != grant.size) {
        throw HttpError(400, "Content-Length does not match the planned size");
    }
    // The digest is compared in lower-case hex, the form the plan stored after lower-casing.
    if (sha256Hex(request.body) != grant.sha256) throw HttpError(400, "The content does not match the planned SHA-256");

    const std::string key = storageKey(grant.userId, grant.sha256);
    // The key depends only on user and hash, so content already stored under it is not written
    // again.
    if (!context.blobs.exists(key)) context.blobs.put(key, request.body);
    auto db = context.db.acquire();
    // The blob is recorded only after its content is stored, so plan and commit never count
    // content that is missing from the blob store.
    SyncRepository(*db).recordBlob(grant.userId, grant.sha256, grant.size, key, epochMillisNow());
    return jsonResponse(200, {{"s3_key", key}, {"size", grant.size}, {"sha256", grant.sha256}});
}

}  // namespace

void addSyncRoutes(Router& router, ApiContext& context) {
    router.add("POST", "/api/sync/plan", withContext(context, plan));
    router.add("POST", "/api/sync/commit", withContext(context, commit));
    // The route caps bodies at the configured upload size and runs screenUpload on the headers
    // before reading the body.
    router.add("PUT", UploadLinks::path, withContext(context, upload), context.config.maxUploadBytes,
                [&context](const Request& request) { return screenUpload(context, request); });
}

}  // namespace feltmark::server
