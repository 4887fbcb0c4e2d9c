/*
 * Encodes a folder's sessions as one compact JSON payload and reads such a payload back in two
 * phases. open walks the top-level object by hand, checking UTF-8 on each key and each value other
 * than the sessions list, and noting the version and the hero. For the sessions it records only
 * the offset and length of each element. buildNext then parses a slice of those ranges in parallel
 * and appends the results in payload order. The reader owns the text, so the ranges stay valid
 * across slices.
 */
#include "core/services/session_payload.h"

#include "core/json/json_read.h"
#include "core/json/json_scan.h"
#include "core/json/json_writer.h"
#include "core/util/errors.h"
#include "core/util/worker_pool.h"

namespace feltmark {
namespace {

namespace od = simdjson::ondemand;

// Every payload failure goes through here, so callers catch a single FormatError with a common
// prefix.
[[noreturn]] void invalid(const std::string& why) { throw FormatError("Invalid sessions payload: " + why); }

void requireUtf8(std::string_view text) {
    if (!simdjson::validate_utf8(text.data(), text.size())) invalid("not UTF-8");
}

// The decoded text of a key given with its quotes.
std::string keyText(std::string_view quoted) {
    // A key with no backslash is the raw text between its quotes, for example the 9 characters of
    // quoted version give the 7 inside; a key with escapes is decoded by a real parse, so an
    // escaped spelling still matches.
    if (quoted.find('\\') == std::string_view::npos) return std::string(quoted.substr(1, quoted.size() - 2));
    return json::withDocument(quoted, [](const json::Element& root) {
        std::string_view text;
        if (root.get_string().get(text) != simdjson::SUCCESS) invalid("bad key");
        return std::string(text);
    });
}

bool isVersionOne(std::string_view value) {
    return json::withDocument(value, [](const json::Element& root) {
        std::int64_t integer = 0;
        // Integer 1 and the real 1.0 both count as version 1; the string "1" does not.
        if (root.get_int64().get(integer) == simdjson::SUCCESS) return integer == 1;
        double real = 0;
        return root.get_double().get(real) == simdjson::SUCCESS && real == 1.0;
    });
}

// The text of a JSON string value; nothing for any other value.
std::optional<std::string> textValue(std::string_view value) {
    return json::withDocument(value, [](const json::Element& root) -> std::optional<std::string> {
        std::string_view text;
        if (root.get_string().get(text) != simdjson::SUCCESS) return std::nullopt;
        return std::string(text);
    });
}

char expectOneOf(std::string_view text, std::size_t& pos, std::string_view allowed) {
    pos = json::skipWhitespace(text, pos);
    if (pos >= text.size() || allowed.find(text[pos]) == std::string_view::npos) invalid("malformed JSON");
    return text[pos++];
}

// The offset and length of every element of the list starting at `pos`; moves `pos` past it.
std::vector<std::pair<std::size_t, std::size_t>> listElements(std::string_view text, std::size_t& pos) {
    std::vector<std::pair<std::size_t, std::size_t>> elements;
    if (expectOneOf(text, pos, "[") != '[') invalid("sessions is not a list");
    pos = json::skipWhitespace(text, pos);
    if (pos < text.size() && text[pos] == ']') {
        ++pos;
        return elements;
    }
    while (true) {
        pos = json::skipWhitespace(text, pos);
        const std::size_t start = pos;
        // The end of each element is found without building it; leading whitespace is left out of
        // the range, and a list of two objects yields two offset and length pairs.
        pos = json::skipValue(text, pos);
        elements.emplace_back(start, pos - start);
        if (expectOneOf(text, pos, ",]") == ']') return elements;
    }
}

Session buildSession(simdjson::padded_string_view text) {
    // One parser per thread, reused across calls, because pool workers build sessions at the same
    // time and a simdjson parser must not be shared between threads.
    thread_local od::parser parser;
    od::document document;
    const auto error = parser.iterate(text).get(document);
    if (error != simdjson::SUCCESS) invalid(simdjson::error_message(error));
    od::object object;
    if (document.get_object().get(object) != simdjson::SUCCESS) invalid("a session is not an object");
    return Session::fromJson(object);
}

}  // namespace

std::string encodeSessionsPayload(const std::vector<Session>& sessions, const std::optional<std::string>& heroName) {
    // Members holding nothing are left out: they read back the same, and a stored
    // history is a third smaller, which matters for loading it and for the memory its
    // undecoded hands keep.
    JsonWriter out(JsonStyle::compact);
    std::size_t hands = 0;
    for (const Session& session : sessions) hands += session.hands.size();
    // For 100 hands this reserves 2048 × 100 + 4096 = 208,896 bytes, above the roughly 1.8 KB per
    // hand, so the buffer rarely regrows.
    out.reserve(2048 * hands + 4096);  // a hand's compact JSON is some 1.8 KB
    out.beginObject();
    out.key("version").value(1);
    if (heroName) out.key("hero_name").value(*heroName);
    out.key("sessions").beginArray();
    for (const Session& session : sessions) session.writeJson(out);
    out.endArray();
    out.endObject();
    return out.take();
}

std::optional<SessionPayloadReader> SessionPayloadReader::open(TextBuffer json) {
    SessionPayloadReader reader(std::move(json));
    const std::string_view text = reader.json_.view();
    std::optional<bool> versionOne;
    bool haveSessions = false;
    std::size_t pos = 0;
    if (expectOneOf(text, pos, "{") != '{') invalid("not an object");
    pos = json::skipWhitespace(text, pos);
    // For an empty object the loop is skipped; with no version seen, the reader then returns
    // nothing.
    bool more = pos >= text.size() || text[pos] != '}';
    if (!more) ++pos;
    while (more) {
        if (expectOneOf(text, pos, "\"") != '"') invalid("malformed JSON");
        const std::size_t keyStart = pos - 1;
        pos = json::skipValue(text, keyStart);
        const std::string_view quotedKey = text.substr(keyStart, pos - keyStart);
        requireUtf8(quotedKey);
        const std::string key = keyText(quotedKey);
        expectOneOf(text, pos, ":");
        pos = json::skipWhitespace(text, pos);
        // A repeated key replaces the earlier one: the last sessions list, version and hero_name
        // win.
        if (key == "sessions") {
            reader.ranges_ = listElements(text, pos);
            haveSessions = true;
        } else {
            const std::size_t start = pos;
            pos = json::skipValue(text, pos);
            const std::string_view value = text.substr(start, pos - start);
            requireUtf8(value);
            if (key == "version") versionOne = isVersionOne(value);
            if (key == "hero_name") reader.heroName_ = textValue(value);
        }
        more = expectOneOf(text, pos, ",}") == ',';
    }
    // The whole text is walked before the version is checked, so malformed text raises even when
    // the version is not 1.
    if (json::skipWhitespace(text, pos) != text.size()) invalid("text after the payload");
    if (!versionOne.value_or(false)) return std::nullopt;
    // A missing version returns nothing before this check, so only a version-1 payload with no
    // sessions raises.
    if (!haveSessions) invalid("no sessions");
    reader.sessions_.reserve(reader.ranges_.size());
    return reader;
}

bool SessionPayloadReader::buildNext(std::size_t count, WorkerPool& pool) {
    const std::size_t first = sessions_.size();
    // With 120 ranges, 50 built and a count of 50, this builds 50 to 99; the next call builds 100
    // to 119, and a call after that builds none and returns false.
    const std::size_t last = std::min(ranges_.size(), first + count);
    std::vector<Session> built(last - first);
    // Each worker writes only its own slot of `built`, so no lock is needed; if this call raises,
    // the move below is skipped and sessions_ keeps its earlier contents.
    parallelFor(pool, built.size(), [&](std::size_t, std::size_t index) {
        const auto [offset, length] = ranges_[first + index];
        built[index] = buildSession(json_.padded(offset, length));
    });
    for (Session& session : built) sessions_.push_back(std::move(session));
    return !done();
}

}  // namespace feltmark
