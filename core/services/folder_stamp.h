#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace feltmark {

// The absolute form of a folder path without one trailing "/", so that /a/b/ and /a/b
// name the same folder; a path of one character stays as it is.
std::string normalizeFolderPath(std::string_view path);

// The newest modification time, in milliseconds since the epoch, of the folder's
// hand-history files (direct ".txt" regular files); 0 when the folder does not exist or
// holds none. One listing and one status per file: nothing is read.
std::int64_t computeDirectoryStamp(const std::string& folder);

}  // namespace feltmark
