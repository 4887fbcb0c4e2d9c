/*
 * Validates sign-up input. normalizeEmail trims and lower-cases an address, then accepts it only
 * when it splits at a single '@' into an unquoted local part and a domain of at least two labels.
 * passwordProblem counts UTF-8 characters for the minimum length and bytes for the maximum.
 */
#include "server/auth/credentials.h"

#include "core/util/text.h"

#include <algorithm>
#include <cctype>

namespace feltmark::server {
namespace {

constexpr std::size_t minimumPasswordCharacters = 8;
constexpr std::size_t maximumPasswordBytes = 1024;

bool isLocalPartCharacter(char c) {
    // These are the unquoted local-part characters besides letters and digits. Dots are allowed
    // here; where they may sit is checked by the caller.
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+/=?^_`{|}~.-").find(c) !=
                                                              std::string_view::npos;
}

bool isDomainLabel(std::string_view label) {
    // A label is 1 to 63 letters, digits or hyphens, and it may not start or end with a hyphen.
    return !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-' &&
           std::all_of(label.begin(), label.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; });
}

bool isDottedName(std::string_view text, bool needsDot) {
    // needsDot demands two or more labels, so "localhost" is refused while "example.org" passes.
    if (text.empty() || (needsDot && text.find('.') == std::string_view::npos)) return false;
    // Each pass checks the text up to the next dot. An empty label, as in "a..b" or a trailing
    // dot, fails isDomainLabel.
    while (true) {
        const std::size_t dot = text.find('.');
        if (!isDomainLabel(text.substr(0, dot))) return false;
        if (dot == std::string_view::npos) return true;
        text.remove_prefix(dot + 1);
    }
}

}  // namespace

std::optional<std::string> normalizeEmail(std::string_view text) {
    std::string email(trim(text));
    std::transform(email.begin(), email.end(), email.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    const std::size_t at = email.find('@');
    // The whole address is limited to 254 bytes. A second '@' anywhere after the first one rejects
    // it.
    if (email.size() > 254 || at == std::string::npos || email.find('@', at + 1) != std::string::npos) {
        return std::nullopt;
    }
    const std::string_view local = std::string_view(email).substr(0, at);
    const std::string_view domain = std::string_view(email).substr(at + 1);
    // The local part is 1 to 64 bytes, with no dot at either end and no two dots in a row.
    const bool localOk = !local.empty() && local.size() <= 64 && local.front() != '.' && local.back() != '.' &&
                         local.find("..") == std::string_view::npos &&
                         std::all_of(local.begin(), local.end(), isLocalPartCharacter);
    if (!localOk || !isDottedName(domain, true)) return std::nullopt;
    return email;
}

std::optional<std::string> passwordProblem(std::string_view password) {
    const auto characters = static_cast<std::size_t>(std::count_if(
        password.begin(), password.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    if (characters < minimumPasswordCharacters) return "Password must be at least 8 characters";
    // The byte limit is checked only after the character minimum, so a short password always
    // reports the minimum.
    if (password.size() > maximumPasswordBytes) return "Password must be at most 1024 bytes";
    return std::nullopt;
}

}  // namespace feltmark::server
