/*
 * Implements the lookup helpers of Request and the shared builders for JSON answers. Header names
 * compare case-insensitively. Query strings are split on '&' and '=', and both keys and values are
 * decoded through percentDecode.
 */
#include "server/http/http_message.h"

#include <algorithm>
#include <cctype>

namespace feltmark::server {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // Casts to unsigned char before tolower, because passing a negative char to it is undefined.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Returns the first header with that name; any later repeats are not seen.
std::optional<std::string> Request::header(std::string_view name) const {
    for (const HttpHeader& header : headers) {
        if (equalsIgnoringCase(header.name, name)) return header.value;
    }
    return std::nullopt;
}

std::optional<std::string> Request::queryParam(std::string_view name) const {
    std::string_view rest = query;
    while (!rest.empty()) {
        const std::size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        const std::size_t eq = pair.find('=');
        // A key with a broken escape decodes to nothing and never matches, so that pair is
        // skipped.
        const auto key = percentDecode(pair.substr(0, eq));
        if (key && *key == name) {
            // A bare "flag" without '=' reads as an empty value. A matching key whose value has a
            // broken escape returns nothing rather than searching further.
            return eq == std::string_view::npos ? std::optional<std::string>("") : percentDecode(pair.substr(eq + 1));
        }
    }
    return std::nullopt;
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // '+' is a space in this form-style decoding, so "a%20b+c" decodes to "a b c".
        if (text[i] == '+') {
            out.push_back(' ');
        } else if (text[i] == '%') {
            // An escape needs two characters after '%', so "%4" at the end of the text fails.
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

Response jsonResponse(int status, const nlohmann::json& body) {
    Response response;
    response.status = status;
    response.body = body.dump();
    response.header("Content-Type", "application/json");
    return response;
}

Response errorResponse(int status, std::string_view detail) {
    return jsonResponse(status, nlohmann::json{{"detail", detail}});
}

Response noContent() {
    Response response;
    response.status = 204;
    return response;
}

}  // namespace feltmark::server
