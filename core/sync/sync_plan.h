#pragma once

#include "core/services/hand_history_cache.h"
#include "core/sync/sync_file.h"
#include "core/sync/sync_messages.h"

#include <map>
#include <string>
#include <vector>

namespace feltmark {

// The files the manifest does not hold with the same SHA-256: new or changed since they
// were last uploaded.
std::vector<SyncFileFingerprint> syncCandidates(const std::vector<SyncFileFingerprint>& fingerprints,
                                                const std::map<std::string, std::string>& manifest);

// The plan's files by what is to be done with them.
struct SyncPlanSplit {
    // The service holds their content already.
    std::vector<SyncPlanFile> stored;
    // Wanted, with an address to put them to.
    std::vector<SyncPlanFile> uploads;
    // Wanted but without an address: they count as failed.
    std::vector<SyncPlanFile> unaddressed;
};

SyncPlanSplit splitSyncPlan(const std::vector<SyncPlanFile>& files);

std::vector<SyncManifestEntry> manifestEntries(const std::vector<SyncPlanFile>& files);

}  // namespace feltmark
