/*
 * Decides which scanned files to offer the service, sorts the service's plan by what is to be
 * done, and turns plan files into manifest entries, each function keeping the input order.
 */
#include "core/sync/sync_plan.h"

namespace feltmark {

std::vector<SyncFileFingerprint> syncCandidates(const std::vector<SyncFileFingerprint>& fingerprints,
                                                const std::map<std::string, std::string>& manifest) {
    std::vector<SyncFileFingerprint> candidates;
    for (const SyncFileFingerprint& file : fingerprints) {
        const auto known = manifest.find(file.path);
        // Only the hash is compared, so a file with the same path and SHA-256 but another size or
        // mtime is not offered.
        if (known == manifest.end() || known->second != file.sha256) candidates.push_back(file);
    }
    return candidates;
}

SyncPlanSplit splitSyncPlan(const std::vector<SyncPlanFile>& files) {
    SyncPlanSplit split;
    for (const SyncPlanFile& file : files) {
        if (!file.uploadRequired) {
            split.stored.push_back(file);
        } else if (file.uploadUrl && !file.uploadUrl->empty()) {
            split.uploads.push_back(file);
        } else {
            split.unaddressed.push_back(file);
        }
    }
    return split;
}

std::vector<SyncManifestEntry> manifestEntries(const std::vector<SyncPlanFile>& files) {
    std::vector<SyncManifestEntry> entries;
    entries.reserve(files.size());
    for (const SyncPlanFile& file : files) entries.push_back({file.path, file.sha256, file.size, file.mtime});
    return entries;
}

}  // namespace feltmark
