/*
 * Reads typed fields out of simdjson DOM objects, turning a missing key or a value of the wrong
 * type into a FormatError that names the key, and parses whole documents with parsers kept per
 * thread. The required readers fail on a missing key; the optional ones treat missing or null as
 * nothing; the fallback ones give the fallback only when the key is missing, so a null there fails
 * the type check. A DocumentScope's root points into its parser's memory, so scopes have to end in
 * the reverse order they began.
 */
#include "core/json/json_read.h"

#include "core/util/errors.h"

#include <memory>
#include <vector>

namespace feltmark::json {
namespace {

[[noreturn]] void wrongType(std::string_view key, std::string_view expected) {
    throw FormatError("Expected " + std::string(expected) + " for '" + std::string(key) + "'");
}

Element requireField(const Object& object, std::string_view key) {
    Element value;
    if (object.at_key(key).get(value) != simdjson::SUCCESS) {
        throw FormatError("Missing key '" + std::string(key) + "'");
    }
    return value;
}

}  // namespace

bool isNull(const Element& value) { return value.type() == simdjson::dom::element_type::NULL_VALUE; }

std::optional<Element> field(const Object& object, std::string_view key) {
    Element value;
    if (object.at_key(key).get(value) != simdjson::SUCCESS) return std::nullopt;
    return value;
}

Object requireObject(const Element& value, std::string_view what) {
    Object object;
    if (value.get_object().get(object) != simdjson::SUCCESS) wrongType(what, "an object");
    return object;
}

std::string requireString(const Object& object, std::string_view key) {
    std::string_view text;
    if (requireField(object, key).get_string().get(text) != simdjson::SUCCESS) wrongType(key, "a string");
    return std::string(text);
}

double asNumber(const Element& value, std::string_view what) {
    switch (value.type()) {
        // Integers become doubles, which are exact only up to 2^53; for example 9007199254740993
        // reads as 9007199254740992.
        case simdjson::dom::element_type::INT64: return static_cast<double>(value.get_int64().value_unsafe());
        case simdjson::dom::element_type::UINT64: return static_cast<double>(value.get_uint64().value_unsafe());
        case simdjson::dom::element_type::DOUBLE: return value.get_double().value_unsafe();
        default: wrongType(what, "a number");
    }
}

double requireNumber(const Object& object, std::string_view key) { return asNumber(requireField(object, key), key); }

std::int64_t requireInt(const Object& object, std::string_view key) {
    std::int64_t number = 0;
    // get_int64 refuses a value written with a fraction or exponent, such as 3.5, and an unsigned
    // value above the int64 range.
    if (requireField(object, key).get_int64().get(number) != simdjson::SUCCESS) wrongType(key, "an integer");
    return number;
}

bool requireBool(const Object& object, std::string_view key) {
    bool flag = false;
    if (requireField(object, key).get_bool().get(flag) != simdjson::SUCCESS) wrongType(key, "a boolean");
    return flag;
}

Array requireArray(const Object& object, std::string_view key) {
    Array array;
    if (requireField(object, key).get_array().get(array) != simdjson::SUCCESS) wrongType(key, "a list");
    return array;
}

std::optional<std::string> optionalString(const Object& object, std::string_view key) {
    const auto value = field(object, key);
    if (!value || isNull(*value)) return std::nullopt;
    std::string_view text;
    if (value->get_string().get(text) != simdjson::SUCCESS) wrongType(key, "a string");
    return std::string(text);
}

std::optional<double> optionalNumber(const Object& object, std::string_view key) {
    const auto value = field(object, key);
    if (!value || isNull(*value)) return std::nullopt;
    return asNumber(*value, key);
}

std::optional<std::int64_t> optionalInt(const Object& object, std::string_view key) {
    const auto value = field(object, key);
    if (!value || isNull(*value)) return std::nullopt;
    std::int64_t number = 0;
    if (value->get_int64().get(number) != simdjson::SUCCESS) wrongType(key, "an integer");
    return number;
}

bool boolOr(const Object& object, std::string_view key, bool fallback) {
    const auto value = field(object, key);
    if (!value) return fallback;
    bool flag = false;
    if (value->get_bool().get(flag) != simdjson::SUCCESS) wrongType(key, "a boolean");
    return flag;
}

double numberOr(const Object& object, std::string_view key, double fallback) {
    const auto value = field(object, key);
    if (!value) return fallback;
    return asNumber(*value, key);
}

namespace {

// One parser per nesting depth: a nested scope parsing with the outer scope's parser would
// overwrite the memory the outer root points into. Parsers are held by pointer so that growing the
// vector moves no parser.
struct ParserStack {
    std::vector<std::unique_ptr<simdjson::dom::parser>> parsers;
    std::size_t depth = 0;
};

thread_local ParserStack tlsParsers;

}  // namespace

DocumentScope::DocumentScope(std::string_view json) {
    auto& stack = tlsParsers;
    // A new parser is created only when this thread nests deeper than before; later scopes at that
    // depth reuse it.
    if (stack.depth == stack.parsers.size()) stack.parsers.push_back(std::make_unique<simdjson::dom::parser>());
    auto& parser = *stack.parsers[stack.depth];
    // The true lets simdjson copy the text into a padded buffer, since a string_view carries no
    // padding guarantee.
    const auto error = parser.parse(json.data(), json.size(), true).get(root_);
    if (error != simdjson::SUCCESS) throw FormatError(std::string("Invalid JSON: ") + simdjson::error_message(error));
    // Depth rises only after a successful parse; when parsing throws, the destructor does not run,
    // so the count stays balanced.
    ++stack.depth;
}

DocumentScope::~DocumentScope() { --tlsParsers.depth; }

}  // namespace feltmark::json
