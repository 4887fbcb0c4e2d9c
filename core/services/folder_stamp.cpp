/*
 * Gives a folder a canonical key and a cheap change stamp, the newest modification time among its
 * hand-history files, which the cache compares with stored values.
 */
#include "core/services/folder_stamp.h"

#include "core/util/files.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace feltmark {

namespace fs = std::filesystem;

std::string normalizeFolderPath(std::string_view path) {
    std::string absolute = fs::absolute(fs::path(path)).string();
    // The size check keeps the root "/" intact.
    if (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
    return absolute;
}

std::int64_t computeDirectoryStamp(const std::string& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) return 0;
    std::int64_t newest = 0;
    for (const fs::path& file : listHandHistoryFiles(folder)) {
        // The file clock is converted to the system clock so the stamp is an epoch value that
        // stays comparable between runs.
        const auto modified = std::chrono::file_clock::to_sys(fs::last_write_time(file));
        newest = std::max<std::int64_t>(
            newest, std::chrono::duration_cast<std::chrono::milliseconds>(modified.time_since_epoch()).count());
    }
    return newest;
}

}  // namespace feltmark
