/*
 * Issues and verifies signed upload URLs. create writes the grant's fields into the query and
 * appends signature(grant). check parses the same fields back, recomputes the signature and
 * compares it, so changing any signed field invalidates the link. The signed message also includes
 * storageKey(userId, sha256).
 */
#include "server/sync/upload_link.h"

#include "core/crypto/digest.h"
#include "core/crypto/encoding.h"
#include "server/blob/storage_key.h"

#include <charconv>

namespace feltmark::server {
namespace {

std::optional<std::int64_t> readInteger(const std::optional<std::string>& text) {
    // A missing or empty parameter gives none.
    if (!text || text->empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The whole text must parse and be non-negative, so "-5" and "12abc" both give none.
    if (error != std::errc() || end != text->data() + text->size() || value < 0) return std::nullopt;
    return value;
}

}  // namespace

UploadLinks::UploadLinks(std::string key, std::string baseUrl, std::chrono::seconds lifetime)
    : key_(std::move(key)), baseUrl_(std::move(baseUrl)), lifetime_(lifetime) {}

std::string UploadLinks::signature(const UploadGrant& grant) const {
    const std::string message = "upload\n" + std::to_string(grant.userId) + "\n" +
                                storageKey(grant.userId, grant.sha256) + "\n" + std::to_string(grant.size) + "\n" +
                                grant.sha256 + "\n" + std::to_string(grant.expiresAt);
    // Base64url output can go into the query string without escaping.
    return base64UrlEncode(hmacSha256(key_, message));
}

std::string UploadLinks::create(std::int64_t userId, const std::string& sha256, std::int64_t size,
                                std::int64_t nowSeconds) const {
    const UploadGrant grant{userId, sha256, size, nowSeconds + lifetime_.count()};
    // sha256 goes into the URL as given; check later accepts it only as 64 lowercase hex
    // characters.
    return baseUrl_ + path + "?user=" + std::to_string(grant.userId) + "&sha256=" + grant.sha256 +
           "&size=" + std::to_string(grant.size) + "&expires=" + std::to_string(grant.expiresAt) +
           "&signature=" + signature(grant);
}

std::variant<UploadGrant, std::string> UploadLinks::check(const Request& request, std::int64_t nowSeconds) const {
    const auto user = readInteger(request.queryParam("user"));
    const auto sha256 = request.queryParam("sha256");
    const auto size = readInteger(request.queryParam("size"));
    const auto expires = readInteger(request.queryParam("expires"));
    const auto presented = request.queryParam("signature");
    // Missing or malformed fields get the same message as a bad signature.
    if (!user || !sha256 || !isLowerHex(*sha256, 64) || !size || !expires || !presented) {
        return std::string("Invalid upload link");
    }
    UploadGrant grant{*user, *sha256, *size, *expires};
    // The comparison's timing does not depend on where the strings first differ.
    if (!constantTimeEquals(*presented, signature(grant))) return std::string("Invalid upload link");
    // The signature is checked first, so an edited expired link reads as invalid. A link whose
    // expiry equals now is already expired.
    if (grant.expiresAt <= nowSeconds) return std::string("Upload link expired");
    return grant;
}

}  // namespace feltmark::server
