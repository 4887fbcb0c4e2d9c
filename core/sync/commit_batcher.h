#pragma once

#include "core/sync/sync_messages.h"

#include <cstddef>
#include <vector>

namespace feltmark {

// Uploaded files waiting to be confirmed to the service. A batch takes every waiting file
// at once, so uploads that end meanwhile start the next batch.
class CommitBatcher {
public:
    static constexpr std::size_t batchSize = 50;

    void add(SyncPlanFile file) { pending_.push_back(std::move(file)); }
    std::size_t pending() const { return pending_.size(); }

    // All waiting files when there are at least batchSize of them; nothing otherwise.
    std::vector<SyncPlanFile> takeBatchIfReady() {
        if (pending_.size() < batchSize) return {};
        return takeAll();
    }
    std::vector<SyncPlanFile> takeAll() {
        std::vector<SyncPlanFile> batch;
        batch.swap(pending_);
        return batch;
    }

private:
    std::vector<SyncPlanFile> pending_;
};

}  // namespace feltmark
