/*
 * Finds where a JSON value ends without decoding it, by tracking only strings and bracket nesting.
 * skipString and the delimiter table let skipValue jump over long runs of ordinary characters with
 * memchr and a table lookup instead of examining escapes and scalars.
 */
#include "core/json/json_scan.h"

#include "core/util/errors.h"

#include <array>
#include <cstring>
#include <vector>

namespace feltmark::json {
namespace {

[[noreturn]] void malformed(const char* why) { throw FormatError(std::string("Invalid JSON: ") + why); }

bool isWhitespace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Index just past the string whose opening quote is at `pos`.
std::size_t skipString(std::string_view text, std::size_t pos) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin + pos + 1;
    while (true) {
        const auto* quote = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
        if (quote == nullptr) malformed("unterminated string");
        // The quote is escaped when an odd number of backslashes precede it.
        const char* q = quote;
        while (q > p && q[-1] == '\\') --q;
        // For the text "a\\" two backslashes precede the closing quote, an even count, so it ends
        // the string; for "a\" only one does, so the search resumes after it.
        if ((quote - q) % 2 == 0) return static_cast<std::size_t>(quote - begin) + 1;
        p = quote + 1;
    }
}

// 1 for the characters that open or close something.
constexpr std::array<unsigned char, 256> kDelimiters = [] {
    std::array<unsigned char, 256> table{};
    for (const unsigned char c : {'"', '{', '}', '[', ']'}) table[c] = 1;
    return table;
}();

}  // namespace

std::size_t skipWhitespace(std::string_view text, std::size_t pos) {
    while (pos < text.size() && isWhitespace(text[pos])) ++pos;
    return pos;
}

std::size_t skipValue(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) malformed("missing value");
    const char first = text[pos];
    if (first == '"') return skipString(text, pos);
    if (first != '{' && first != '[') {
        const std::size_t start = pos;
        // A scalar runs to the next white space, comma or closing bracket: from 0 in 12,3 the
        // result is 2.
        while (pos < text.size() && !isWhitespace(text[pos]) && text[pos] != ',' && text[pos] != '}' &&
               text[pos] != ']') {
            ++pos;
        }
        if (pos == start) malformed("missing value");
        return pos;
    }
    // The stack of open brackets lets a ] close only a [ and a } only a {; strings are skipped
    // whole, so brackets inside them are never counted.
    std::vector<char> open{first};
    ++pos;
    while (true) {
        while (pos < text.size() && !kDelimiters[static_cast<unsigned char>(text[pos])]) ++pos;
        if (pos >= text.size()) malformed("unterminated object or list");
        const char c = text[pos];
        if (c == '"') {
            pos = skipString(text, pos);
            continue;
        }
        ++pos;
        if (c == '{' || c == '[') {
            open.push_back(c);
            continue;
        }
        // For [} the closer does not match the open [ and the text is refused.
        if (open.back() != (c == '}' ? '{' : '[')) malformed("mismatched brackets");
        open.pop_back();
        if (open.empty()) return pos;
    }
}

}  // namespace feltmark::json
