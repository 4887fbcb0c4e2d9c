#pragma once

#include "core/models/session.h"
#include "core/time/local_date_time.h"

#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace feltmark {

class WorkerPool;

// A folder or file that is not where it was expected; carries the path.
class FileSystemError : public std::runtime_error {
public:
    FileSystemError(const std::string& message, std::string path)
        : std::runtime_error(message + ": " + path), message_(message), path_(std::move(path)) {}
    const std::string& message() const { return message_; }
    const std::string& path() const { return path_; }

private:
    std::string message_;
    std::string path_;
};

// What a hand-history file name says about its session.
struct FileMetadata {
    std::string sessionId;
    LocalDateTime date;
    std::string tableName;
    std::string stakes;
};

// A deterministic, non-negative hash of a text, the same on every run and platform
// (session ids built from it are stored and compared with fresh ones).
std::uint32_t stableTextHash(std::string_view text);

// Reads hand-history folders into sessions, one per file.
class FileService {
public:
    // Parses on the given pool, which must outlive the service; without one the
    // service keeps its own, one worker per core.
    explicit FileService(std::string heroName, std::shared_ptr<WorkerPool> pool = nullptr);

    const std::string& heroName() const { return heroName_; }

    // Reads every hand-history file of the folder, parsing files in parallel, off the
    // caller's thread. The sessions come newest first. A missing folder fails the future
    // with FileSystemError("Directory not found"); a file that cannot be read or parsed is
    // logged and skipped.
    std::future<std::vector<Session>> loadHandHistoryDirectory(const std::filesystem::path& folder) const;

    // HH20240115 Alcor IV - $0.05-$0.10 - USD ... gives id 20240115_<hash of "Alcor IV">,
    // local midnight of that date, table Alcor IV, stakes $0.05/$0.10. Other names get the
    // hash of the whole name as id, the current time and stakes "Unknown".
    static FileMetadata parseFilename(std::string_view name);

private:
    std::vector<Session> readDirectory(const std::filesystem::path& folder) const;

    std::string heroName_;
    std::shared_ptr<WorkerPool> pool_;
};

}  // namespace feltmark
