/*
 * Turns a folder of hand-history files into sessions. readDirectory lists the files and parses
 * them in parallel on the pool, giving each lane its own parser. It builds one Session per file
 * that yields hands, taking the metadata from the file name, then sorts the sessions newest first.
 * loadHandHistoryDirectory runs readDirectory on a detached thread and returns the outcome through
 * a promise. parseFilename and stableTextHash derive session ids that stay the same across runs.
 */
#include "core/services/file_service.h"

#include "core/parser/pokerstars_parser.h"
#include "core/parser/regex.h"
#include "core/util/files.h"
#include "core/util/log.h"
#include "core/util/text.h"
#include "core/util/worker_pool.h"

#include <algorithm>
#include <optional>
#include <thread>

namespace feltmark {
namespace {

namespace fs = std::filesystem;

const Regex& filenamePattern() {
    // The pattern is anchored at the start of the name. Groups 1–3 are year, month and day, group
    // 4 is the table name up to the first " - ", and groups 5 and 6 are the two stake amounts,
    // each with an optional "$".
    static const Regex pattern(R"(^HH(\d{4})(\d{2})(\d{2})\s+(.+?)\s*-\s*\$?([\d.]+)-\$?([\d.]+))");
    return pattern;
}

std::string lastSegment(const std::string& path) {
    // Only '/' is treated as a separator; a path with none is returned whole.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One session per file with hands; nothing for a file without any.
std::optional<Session> readSession(const fs::path& file, const PokerStarsParser& parser) {
    std::vector<HandPtr> hands = parser.parseFile(readTextFile(file));
    // A file that parses to no hands yields no session at all, not an empty one.
    if (hands.empty()) return std::nullopt;
    Session session;
    session.filePath = file.string();
    session.filename = lastSegment(session.filePath);
    FileMetadata meta = FileService::parseFilename(session.filename);
    session.id = std::move(meta.sessionId);
    session.date = meta.date;
    session.tableName = std::move(meta.tableName);
    session.stakes = std::move(meta.stakes);
    // The summary is computed before the hands are moved into the session, because it reads them.
    session.summary = SessionSummary::fromHands(hands);
    session.hands = std::move(hands);
    return session;
}

}  // namespace

std::uint32_t stableTextHash(std::string_view text) {
    // 32-bit FNV-1a over the UTF-8 bytes.
    std::uint32_t hash = 2166136261u;
    for (const char c : text) {
        // Each byte is widened through unsigned char, so the hash does not depend on whether char
        // is signed on the platform.
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

FileService::FileService(std::string heroName, std::shared_ptr<WorkerPool> pool)
    : heroName_(std::move(heroName)), pool_(pool ? std::move(pool) : std::make_shared<WorkerPool>()) {}

FileMetadata FileService::parseFilename(std::string_view name) {
    RegexMatch m;
    if (!filenamePattern().search(name, m)) {
        // For a name that does not match, the id is the hash of the whole name, so the same
        // unmatched name always gives the same id.
        return FileMetadata{std::to_string(stableTextHash(name)), LocalDateTime::now(), std::string(name), "Unknown"};
    }
    // The table name is trimmed before it is hashed, so trailing spaces before the dash do not
    // change the id.
    const std::string table(trim(m[4]));
    const LocalDateTime date = LocalDateTime::fromParts(parseInt(m[1]), parseInt(m[2]), parseInt(m[3]));
    return FileMetadata{std::string(m[1]) + std::string(m[2]) + std::string(m[3]) + "_" +
                            std::to_string(stableTextHash(table)),
                        date, table, "$" + std::string(m[5]) + "/$" + std::string(m[6])};
}

std::future<std::vector<Session>> FileService::loadHandHistoryDirectory(const fs::path& folder) const {
    std::error_code error;
    // The error_code overload turns a failed status query into "not a directory" instead of an
    // exception.
    if (!fs::is_directory(folder, error)) {
        std::promise<std::vector<Session>> failed;
        failed.set_exception(std::make_exception_ptr(FileSystemError("Directory not found", folder.string())));
        return failed.get_future();
    }
    // The coordinating thread only waits; the pool's workers do the parsing, so a pool of
    // one worker parses with exactly one thread. Unlike std::async's, this future does not
    // block the thread that drops it.
    std::promise<std::vector<Session>> read;
    std::future<std::vector<Session>> result = read.get_future();
    // The thread captures a copy of the service, so it holds its own heroName_ and a reference to
    // the pool. It also owns the promise, so any exception from readDirectory reaches the caller's
    // future.
    std::thread([service = *this, folder, read = std::move(read)]() mutable {
        try {
            read.set_value(service.readDirectory(folder));
        } catch (...) {
            read.set_exception(std::current_exception());
        }
    }).detach();
    return result;
}

std::vector<Session> FileService::readDirectory(const fs::path& folder) const {
    // The folder is checked again on the worker thread; a throw here ends up in the future through
    // the catch above.
    if (!fs::is_directory(folder)) throw FileSystemError("Directory not found", folder.string());
    const std::vector<fs::path> files = listHandHistoryFiles(folder);
    // Results are stored by file index, so the order of the listing survives however the lanes
    // finish. Files that fail or hold no hands leave their slot empty.
    std::vector<std::optional<Session>> read(files.size());
    // There is one parser slot per lane, up to the pool's size. Each slot is created on the first
    // file that lane handles and reused for its later files.
    std::vector<std::unique_ptr<PokerStarsParser>> parsers(pool_->size());
    parallelFor(*pool_, files.size(), [&](std::size_t lane, std::size_t index) {
        if (!parsers[lane]) parsers[lane] = std::make_unique<PokerStarsParser>(heroName_);
        try {
            read[index] = readSession(files[index], *parsers[lane]);
        } catch (const std::exception& error) {
            logLine("Error parsing " + files[index].string() + ": " + error.what());
        }
    });
    std::vector<Session> sessions;
    sessions.reserve(files.size());
    for (std::optional<Session>& session : read) {
        if (session) sessions.push_back(std::move(*session));
    }
    // Sorting is descending by date, and the stable sort keeps listing order among sessions with
    // equal dates.
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const Session& a, const Session& b) { return a.date > b.date; });
    return sessions;
}

}  // namespace feltmark
