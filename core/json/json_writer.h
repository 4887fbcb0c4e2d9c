#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace feltmark {

// How records write members that hold nothing. `full` writes every member, with null
// or false; `compact` leaves such members out, which every reader of the records takes
// as the same value, and which stored histories use to stay small.
enum class JsonStyle { full, compact };

// Streams JSON without white space into a string. Commas are placed automatically; the
// caller keeps keys and values in a valid order.
class JsonWriter {
public:
    explicit JsonWriter(JsonStyle style = JsonStyle::full) : style_(style) {}

    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    JsonWriter& key(std::string_view name);

    JsonWriter& value(std::string_view text);
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(const std::string& text) { return value(std::string_view(text)); }
    JsonWriter& value(double number);
    JsonWriter& value(std::int64_t number);
    JsonWriter& value(int number) { return value(static_cast<std::int64_t>(number)); }
    JsonWriter& value(bool flag);
    JsonWriter& null();

    template <typename T>
    JsonWriter& value(const std::optional<T>& maybe) {
        return maybe ? value(*maybe) : null();
    }

    // A member that may hold nothing: writes the key and returns true when a value is to
    // follow; otherwise writes null (full style) or leaves the member out (compact).
    bool nullable(std::string_view name, bool present);
    template <typename T>
    JsonWriter& optionalMember(std::string_view name, const std::optional<T>& maybe) {
        if (nullable(name, maybe.has_value())) value(*maybe);
        return *this;
    }
    // A boolean member; compact style leaves out false.
    JsonWriter& flag(std::string_view name, bool value);

    // Appends already encoded JSON as one value.
    JsonWriter& raw(std::string_view json);

    const std::string& str() const { return out_; }
    std::string take() { return std::move(out_); }
    void reserve(std::size_t bytes) { out_.reserve(bytes); }

private:
    void separate();
    void writeString(std::string_view text);

    JsonStyle style_;
    std::string out_;
    bool needComma_ = false;
};

}  // namespace feltmark
