#pragma once

#include "core/models/session.h"
#include "core/services/startup_index.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace feltmark {

class FileService;
class HandHistoryCacheService;

// One step of a folder load: what was done, how long it took and what came of it.
struct FolderLoadStep {
    std::string name;
    double ms = 0;
    std::string outcome;
};

struct FolderLoadReport {
    // What gave the first complete picture: "index", "cache" or "parse".
    std::string source;
    // The startup index, when it was shown before the sessions.
    std::optional<StartupIndexSnapshot> index;
    // The sessions, from the cache or a parse; when the index was shown they came after
    // it, as a background hydration would bring them.
    std::vector<Session> sessions;
    std::string sessionsSource;  // "cache" or "parse"
    std::int64_t stamp = 0;      // the folder stamp the sessions are valid for
    std::vector<FolderLoadStep> steps;

    std::int64_t handCount() const;
    double heroProfit() const;
};

// Loads a folder the way the app does at start: the startup index first when asked
// (trusting the stored stamp), then the stored sessions when the folder's stamp matches
// (or is trusted), else a parse whose result is stored. A cache that cannot be opened,
// is locked or holds a damaged row is passed over for a parse; the failure is reported
// as a step. Raises only when the folder itself cannot be read.
FolderLoadReport loadFolder(const FileService& files, HandHistoryCacheService& cache, const std::string& folder,
                            bool preferIndex);

}  // namespace feltmark
