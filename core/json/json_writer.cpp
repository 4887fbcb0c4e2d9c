/*
 * Builds compact JSON text in a string, with one flag, needComma_, deciding whether the next item
 * needs a comma: opening a container or writing a key clears it, and finishing a value or
 * container sets it. nullable, flag and optionalMember apply the writer's style to members that
 * hold nothing. Strings are escaped as they are copied, and bytes that are not valid UTF-8 are
 * replaced.
 */
#include "core/json/json_writer.h"

#include "core/util/text.h"

#include <cmath>

namespace feltmark {
namespace {

// Length of the valid UTF-8 sequence at the start of the text, 0 when invalid.
std::size_t validSequenceLength(std::string_view text) {
    // Only called from writeString with a non-empty text whose first byte is 0x80 or above; a
    // stray continuation byte or a lead of 0xF8 or above returns 0.
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    std::uint32_t codePoint = 0;
    if ((lead & 0xE0) == 0xC0) { length = 2; codePoint = lead & 0x1F; }
    else if ((lead & 0xF0) == 0xE0) { length = 3; codePoint = lead & 0x0F; }
    else if ((lead & 0xF8) == 0xF0) { length = 4; codePoint = lead & 0x07; }
    else return 0;
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // Rejects overlong forms by the smallest code point each length may hold: C0 80 decodes to 0,
    // below 0x80, so it returns 0. Surrogates and values past 0x10FFFF are refused too.
    static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < kSmallest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

}  // namespace

void JsonWriter::separate() {
    if (needComma_) out_.push_back(',');
}

JsonWriter& JsonWriter::beginObject() {
    separate();
    out_.push_back('{');
    needComma_ = false;
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    out_.push_back('}');
    needComma_ = true;
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    separate();
    out_.push_back('[');
    needComma_ = false;
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    out_.push_back(']');
    needComma_ = true;
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    separate();
    writeString(name);
    out_.push_back(':');
    // Clearing the flag keeps the value after a key from getting a comma.
    needComma_ = false;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
    separate();
    writeString(text);
    needComma_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(double number) {
    separate();
    // JSON has no infinities or NaN; they never arise from hand histories.
    if (std::isfinite(number)) out_ += formatShortest(number);
    else out_ += "null";
    needComma_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::int64_t number) {
    separate();
    out_ += std::to_string(number);
    needComma_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
    separate();
    out_ += flag ? "true" : "false";
    needComma_ = true;
    return *this;
}

JsonWriter& JsonWriter::null() {
    separate();
    out_ += "null";
    needComma_ = true;
    return *this;
}

bool JsonWriter::nullable(std::string_view name, bool present) {
    // Compact style writes nothing at all for an absent member; full style writes the key and
    // null, and both return false so the caller skips the value.
    if (!present && style_ == JsonStyle::compact) return false;
    key(name);
    if (!present) null();
    return present;
}

JsonWriter& JsonWriter::flag(std::string_view name, bool value) {
    if (value || style_ == JsonStyle::full) key(name).value(value);
    return *this;
}

// The text goes in unchecked, so it must be exactly one complete JSON value.
JsonWriter& JsonWriter::raw(std::string_view json) {
    separate();
    out_ += json;
    needComma_ = true;
    return *this;
}

void JsonWriter::writeString(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out_.push_back('"');
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Printable ASCII other than quote and backslash is copied as is, which is the common
        // case.
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            out_.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        switch (c) {
            case '"': out_ += "\\\""; ++i; continue;
            case '\\': out_ += "\\\\"; ++i; continue;
            case '\n': out_ += "\\n"; ++i; continue;
            case '\r': out_ += "\\r"; ++i; continue;
            case '\t': out_ += "\\t"; ++i; continue;
            default: break;
        }
        if (c < 0x20) {
            out_ += "\\u00";
            out_.push_back(kHex[c >> 4]);
            out_.push_back(kHex[c & 0xF]);
            ++i;
            continue;
        }
        // Text that is not valid UTF-8 would make the document unreadable; such bytes
        // become U+FFFD.
        const std::size_t length = validSequenceLength(text.substr(i));
        if (length == 0) {
            out_ += "\xEF\xBF\xBD";
            ++i;
        } else {
            out_.append(text.substr(i, length));
            i += length;
        }
    }
    out_.push_back('"');
}

}  // namespace feltmark
