#pragma once

#include "core/util/text_buffer.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace feltmark {

// Standard gzip (RFC 1952, one member) at compression level 6, readable by any gzip reader.
std::string gzipCompress(std::string_view data);

// Inflates gzip data (one or more members) into a buffer padded for simdjson. Raises
// FormatError when the data is not gzip, is truncated or fails its checksum.
TextBuffer gunzip(std::span<const std::uint8_t> data);

}  // namespace feltmark
