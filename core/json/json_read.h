#pragma once

#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Field readers over simdjson DOM values for records stored by the app. A required
// field that is missing or has the wrong type raises FormatError naming the key.
namespace feltmark::json {

using Element = simdjson::dom::element;
using Object = simdjson::dom::object;
using Array = simdjson::dom::array;

bool isNull(const Element& value);
// The field, or nothing when it is missing.
std::optional<Element> field(const Object& object, std::string_view key);

Object requireObject(const Element& value, std::string_view what);
std::string requireString(const Object& object, std::string_view key);
double requireNumber(const Object& object, std::string_view key);
std::int64_t requireInt(const Object& object, std::string_view key);
bool requireBool(const Object& object, std::string_view key);
Array requireArray(const Object& object, std::string_view key);

// Missing or null gives nothing; another type raises FormatError.
std::optional<std::string> optionalString(const Object& object, std::string_view key);
std::optional<double> optionalNumber(const Object& object, std::string_view key);
std::optional<std::int64_t> optionalInt(const Object& object, std::string_view key);
// Missing gives the fallback; another type raises FormatError.
bool boolOr(const Object& object, std::string_view key, bool fallback);
double numberOr(const Object& object, std::string_view key, double fallback);

// A number of either kind as a real; raises FormatError for other types.
double asNumber(const Element& value, std::string_view what);

// Parses a whole document and hands its root to the visitor, whose result is returned.
// The root is valid only during the call. Parsers are reused per thread, and calls may
// nest. Raises FormatError when the text is not JSON.
class DocumentScope {
public:
    explicit DocumentScope(std::string_view json);
    ~DocumentScope();
    DocumentScope(const DocumentScope&) = delete;
    DocumentScope& operator=(const DocumentScope&) = delete;
    const Element& root() const { return root_; }

private:
    Element root_;
};

template <typename Visitor>
auto withDocument(std::string_view json, Visitor&& visit) {
    DocumentScope scope(json);
    return visit(scope.root());
}

}  // namespace feltmark::json
