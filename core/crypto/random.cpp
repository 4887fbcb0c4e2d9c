/*
 * Draws bytes from OpenSSL's generator and shapes sixteen of them into a version 4 UUID, printed
 * as hex groups of 8, 4, 4, 4 and 12 characters.
 */
#include "core/crypto/random.h"

#include "core/crypto/encoding.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace feltmark {

std::string randomBytes(std::size_t count) {
    std::string out(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
        throw std::runtime_error("the random generator failed");
    }
    return out;
}

std::string randomUuid() {
    std::string bytes = randomBytes(16);
    // Forces the version nibble to 4 and the top two variant bits to 10; the other 122 bits stay
    // random.
    bytes[6] = static_cast<char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<char>((bytes[8] & 0x3f) | 0x80);
    const std::string hex = toHex(bytes);
    return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' + hex.substr(16, 4) + '-' +
           hex.substr(20);
}

}  // namespace feltmark
