/*
 * Finds or creates the server's signing secret and derives per-purpose keys from it.
 * loadSigningKeys uses an explicit key file as given, or creates DATA_DIR/signing.key on first
 * start through generateSecret. It then reads the file through readSecret, which enforces a
 * minimum length and warns about loose permissions. Two HMAC-SHA256 values of the secret over
 * fixed labels become the access-token and upload-link keys.
 */
#include "server/config/signing_key.h"

#include "core/crypto/digest.h"
#include "core/crypto/encoding.h"
#include "core/crypto/random.h"
#include "core/util/log.h"
#include "core/util/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace feltmark::server {
namespace {

constexpr std::size_t minimumSecretLength = 32;

std::runtime_error systemError(const std::string& what, const std::filesystem::path& file) {
    return std::runtime_error(what + " " + file.string() + ": " + std::strerror(errno));
}

// Writes a new secret next to the final name and links it into place, so that two
// processes starting at once end up with the same complete file.
void generateSecret(const std::filesystem::path& file) {
    // The random suffix plus O_EXCL means processes starting at the same time each write their own
    // temporary file and never share or overwrite one.
    const std::filesystem::path temporary = file.string() + ".tmp-" + toHex(randomBytes(8));
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw systemError("cannot create", temporary);
    // 32 random bytes as hex give 64 characters and a newline, above the 32-character minimum that
    // readSecret demands.
    const std::string secret = toHex(randomBytes(32)) + "\n";
    // fsync puts the content on disk before the file gets its final name.
    const bool written = ::write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size()) &&
                         ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        ::unlink(temporary.c_str());
        throw systemError("cannot write", temporary);
    }
    // link, unlike rename, fails with EEXIST instead of replacing an existing file. The first
    // process to link wins, and later ones drop their own secret and read the winner's.
    const int linked = ::link(temporary.c_str(), file.c_str());
    // errno is saved because the unlink below may change it.
    const int linkError = errno;
    ::unlink(temporary.c_str());
    if (linked != 0 && linkError != EEXIST) {
        errno = linkError;
        throw systemError("cannot create", file);
    }
}

std::string readSecret(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) throw systemError("cannot read the signing key", file);
    // Any group or other permission bit only triggers a warning; the key is still used.
    if (status.st_mode & (S_IRWXG | S_IRWXO)) {
        logLine("warning: the signing key " + file.string() + " can be read by other users; chmod 600 it");
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    if (!in) throw systemError("cannot read the signing key", file);
    // Surrounding whitespace, such as the trailing newline written by generateSecret, is not part
    // of the secret.
    const std::string secret(trim(content.str()));
    if (secret.size() < minimumSecretLength) {
        throw std::runtime_error("the signing key " + file.string() + " holds fewer than 32 characters");
    }
    return secret;
}

}  // namespace

SigningKeys loadSigningKeys(const std::filesystem::path& keyFile, const std::filesystem::path& dataDir) {
    std::filesystem::path file = keyFile;
    if (file.empty()) {
        file = dataDir / "signing.key";
        // A missing explicit key file is never generated; readSecret reports it instead.
        if (!std::filesystem::exists(file)) generateSecret(file);
    }
    const std::string secret = readSecret(file);
    // Different labels give unrelated keys from the one secret.
    return {hmacSha256(secret, "feltmark access tokens"), hmacSha256(secret, "feltmark upload links")};
}

}  // namespace feltmark::server
