/*
 * Stores blobs as files under one root directory. pathOf accepts only well-formed storage keys
 * before joining them to the root. put writes a uniquely named temporary file in the target
 * directory, flushes it, renames it over the final name and then flushes the directory. A reader
 * therefore finds either no file or the complete one.
 */
#include "server/blob/local_blob_store.h"

#include "core/crypto/encoding.h"
#include "core/crypto/random.h"
#include "server/blob/storage_key.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace feltmark::server {
namespace {

std::runtime_error systemError(const std::string& what, const std::filesystem::path& file) {
    return std::runtime_error(what + " " + file.string() + ": " + std::strerror(errno));
}

void syncDirectory(const std::filesystem::path& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A directory that cannot be opened is not synced, and no error is raised.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void writeAll(int fd, std::string_view bytes, const std::filesystem::path& file) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        // Interrupted writes are retried, and short writes loop until every byte is written.
        if (written < 0 && errno == EINTR) continue;
        // A zero-byte write is also treated as failure, so the loop cannot spin forever.
        if (written <= 0) throw systemError("cannot write", file);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

LocalBlobStore::LocalBlobStore(std::filesystem::path root) : root_(std::move(root)) {
    std::filesystem::create_directories(root_);
}

std::filesystem::path LocalBlobStore::pathOf(const std::string& key) const {
    // Keys come from storageKey(); refusing anything else keeps a faulty caller from
    // ever writing outside the store.
    if (!isStorageKey(key)) throw std::invalid_argument("not a storage key: " + key);
    return root_ / key;
}

bool LocalBlobStore::exists(const std::string& key) { return std::filesystem::exists(pathOf(key)); }

void LocalBlobStore::put(const std::string& key, std::string_view bytes) {
    const std::filesystem::path file = pathOf(key);
    const std::filesystem::path directory = file.parent_path();
    std::filesystem::create_directories(directory);
    // The temporary file sits in the same directory so the rename stays within one filesystem. The
    // random name plus O_EXCL keeps concurrent puts of the same key from sharing a file.
    const std::filesystem::path temporary = directory / (".upload-" + toHex(randomBytes(8)));
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw systemError("cannot create", temporary);
    try {
        writeAll(fd, bytes, temporary);
        if (::fsync(fd) != 0) throw systemError("cannot flush", temporary);
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        // Rethrows after closing and removing the temporary file, so a failed put leaves nothing
        // behind.
        throw;
    }
    ::close(fd);
    // rename replaces any existing file of the same key in a single step.
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        // The error is built before unlink, because unlink may change errno.
        const std::runtime_error error = systemError("cannot move into place", file);
        ::unlink(temporary.c_str());
        throw error;
    }
    // Flushing the directory makes the rename itself durable, not just the file contents.
    syncDirectory(directory);
}

}  // namespace feltmark::server
