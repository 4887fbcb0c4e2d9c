/*
 * Encodes and decodes padded standard Base64 through OpenSSL's block functions.
 */
#include "core/util/base64.h"

#include <openssl/evp.h>

namespace feltmark {

std::string base64Encode(std::string_view bytes) {
    // Four output characters for each started group of three bytes, e.g. 5 bytes give 8; the
    // written count then trims the buffer.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    // Text whose length is not a multiple of four is refused before decoding; empty text decodes
    // to an empty string.
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out(text.size() / 4 * 3, '\0');
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int>(text.size()));
    if (written < 0) return std::nullopt;
    // EVP_DecodeBlock counts the padding as zero bytes.
    std::size_t padding = 0;
    // One or two trailing '=' remove that many bytes, e.g. "QQ==" decodes to three bytes, of which
    // two are dropped.
    if (!text.empty() && text.back() == '=') ++padding;
    if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
    out.resize(static_cast<std::size_t>(written) - padding);
    return out;
}

}  // namespace feltmark
