/*
 * Loads a folder on a pool thread that blocks on the file service's parse, then precomputes the
 * session list's lookups.
 */
#include "app/services/folder_reader.h"

#include "app/services/run_in_pool.h"

namespace feltmark {

QFuture<SessionListPtr> FolderReader::read(const std::string& folder) const {
    return runInPool(waits_, [files = files_, folder] {
        SessionListPtr sessions = SessionList::make(files->loadHandHistoryDirectory(folder).get());
        sessions->precompute();
        return sessions;
    });
}

}  // namespace feltmark
