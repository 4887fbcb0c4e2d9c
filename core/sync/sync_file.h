#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace feltmark {

// A hand-history file as the service knows it: its name relative to the hand-history
// folder (the bare file name when it lies outside), and its content's fingerprint.
struct SyncFileFingerprint {
    std::string path;
    std::int64_t size = 0;
    // Last modification, in milliseconds since the epoch.
    std::int64_t mtime = 0;
    // Lower-case hexadecimal SHA-256 of the bytes.
    std::string sha256;

    bool operator==(const SyncFileFingerprint&) const = default;
};

// A file behind the loaded sessions: the name it is synced under and where it lies.
struct SyncLocalFile {
    std::string path;
    std::filesystem::path absolutePath;

    bool operator==(const SyncLocalFile&) const = default;
};

// The name a file is synced under: its path below the folder, or its last path segment
// when it lies outside the folder or no folder is known.
std::string syncRelativePath(const std::optional<std::filesystem::path>& folder, const std::filesystem::path& file);

// The files of the sessions' paths, in their order: empty paths and repeats are left out,
// relative paths are made absolute. Two files that would be synced under the same name
// keep only the first, since the service and the manifest tell files apart by name.
std::vector<SyncLocalFile> syncLocalFiles(const std::vector<std::string>& sessionPaths,
                                          const std::optional<std::filesystem::path>& folder);

// Reads the whole file for its digest; none when it no longer exists or cannot be read.
std::optional<SyncFileFingerprint> fingerprintFile(const SyncLocalFile& file);

}  // namespace feltmark
