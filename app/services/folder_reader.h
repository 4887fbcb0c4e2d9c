#pragma once

#include "core/services/file_service.h"
#include "core/state/session_list.h"

#include <QFuture>
#include <QThreadPool>

#include <memory>
#include <string>

namespace feltmark {

// Reads a hand-history folder for the interface thread: the file service parses on its
// worker threads, and a thread of `waits` turns the result into a session list (with its
// lookups built) and hands it over through a future that can be co_awaited.
class FolderReader {
public:
    // `waits` must outlive the reader; its threads only wait and build lookups.
    FolderReader(std::shared_ptr<const FileService> files, QThreadPool& waits)
        : files_(std::move(files)), waits_(waits) {}

    const FileService& files() const { return *files_; }

    // Fails with the file service's error, e.g. FileSystemError for a missing folder.
    QFuture<SessionListPtr> read(const std::string& folder) const;

private:
    std::shared_ptr<const FileService> files_;
    QThreadPool& waits_;
};

}  // namespace feltmark
