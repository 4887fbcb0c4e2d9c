#pragma once

#include "core/util/errors.h"

#include <simdjson.h>

#include <string>
#include <string_view>
#include <utility>

// Readers over simdjson on-demand values for stored records: a value that is missing or
// has the wrong type raises FormatError naming the record and the item.
namespace feltmark::json {

template <typename T>
T take(simdjson::simdjson_result<T> result, std::string_view record, std::string_view what) {
    T value;
    if (std::move(result).get(value) != simdjson::SUCCESS) {
        throw FormatError("Invalid " + std::string(record) + " JSON: " + std::string(what));
    }
    return value;
}

inline std::string takeString(simdjson::ondemand::value value, std::string_view record, std::string_view key) {
    return std::string(take<std::string_view>(value.get_string(), record, key));
}

}  // namespace feltmark::json
