/*
 * Turns session paths into named sync files and fingerprints them. syncLocalFiles makes each path
 * absolute and normal with normalAbsolute, names it with syncRelativePath, and drops later files
 * whose name is already taken. fingerprintFile reads a file's bytes in chunks for its size and
 * SHA-256, then adds its modification time.
 */
#include "core/sync/sync_file.h"

#include "core/crypto/digest.h"
#include "core/crypto/encoding.h"

#include <chrono>
#include <fstream>
#include <set>
#include <system_error>

namespace feltmark {
namespace {

std::filesystem::path normalAbsolute(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // If the path cannot be made absolute, the path as given is still normalised and used.
    if (error) absolute = path;
    absolute = absolute.lexically_normal();
    // "/hh/" and "/hh" name the same folder.
    if (!absolute.has_filename() && absolute.has_parent_path() && absolute != absolute.root_path()) {
        absolute = absolute.parent_path();
    }
    return absolute;
}

std::int64_t modifiedMillis(const std::filesystem::path& path) {
    const auto written = std::filesystem::last_write_time(path);
    // Converting from the file clock to the system clock gives milliseconds since the Unix epoch.
    const auto system = std::chrono::file_clock::to_sys(written);
    return std::chrono::duration_cast<std::chrono::milliseconds>(system.time_since_epoch()).count();
}

}  // namespace

std::string syncRelativePath(const std::optional<std::filesystem::path>& folder, const std::filesystem::path& file) {
    const std::filesystem::path absolute = normalAbsolute(file);
    if (folder && !folder->empty()) {
        const std::string base = normalAbsolute(*folder).string();
        const std::string text = absolute.string();
        // The trailing separator stops folder /hh from matching /hh2/a.txt.
        const std::string prefix = base.ends_with('/') ? base : base + "/";
        // Requiring text longer than the prefix keeps the folder itself from getting an empty
        // name; with folder /hh, the file /hh/site/a.txt becomes site/a.txt.
        if (text.size() > prefix.size() && text.starts_with(prefix)) return text.substr(prefix.size());
    }
    return absolute.filename().string();
}

std::vector<SyncLocalFile> syncLocalFiles(const std::vector<std::string>& sessionPaths,
                                          const std::optional<std::filesystem::path>& folder) {
    std::vector<SyncLocalFile> files;
    std::set<std::string> names;
    for (const std::string& path : sessionPaths) {
        if (path.empty()) continue;
        SyncLocalFile file{syncRelativePath(folder, path), normalAbsolute(path)};
        // The name set keeps the first file for each name; an empty name is skipped.
        if (file.path.empty() || !names.insert(file.path).second) continue;
        files.push_back(std::move(file));
    }
    return files;
}

std::optional<SyncFileFingerprint> fingerprintFile(const SyncLocalFile& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file.absolutePath, error)) return std::nullopt;
    std::ifstream in(file.absolutePath, std::ios::binary);
    if (!in) return std::nullopt;
    Sha256 digest;
    // Reading 64 KiB at a time keeps memory flat however large the file is.
    std::string buffer(1 << 16, '\0');
    std::int64_t size = 0;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = in.gcount();
        // The final short read still counts, because gcount reports it before the stream stops.
        if (got <= 0) break;
        digest.update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        size += got;
    }
    // Reaching end of file sets eof and fail but not bad, so only a real read error is rejected
    // here.
    if (in.bad()) return std::nullopt;
    try {
        // The modification time is read after hashing; if the file vanished meanwhile,
        // last_write_time throws and the catch below returns nothing.
        const Sha256Digest sum = digest.finish();
        return SyncFileFingerprint{file.path, size, modifiedMillis(file.absolutePath),
                                   toHex(std::string_view(reinterpret_cast<const char*>(sum.data()), sum.size()))};
    } catch (const std::filesystem::filesystem_error&) {
        return std::nullopt;
    }
}

}  // namespace feltmark
