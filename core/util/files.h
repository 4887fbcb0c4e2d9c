#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace feltmark {

// Reads a whole file as UTF-8 text. Raises std::runtime_error naming the reason when the
// file cannot be read or is not valid UTF-8.
std::string readTextFile(const std::filesystem::path& path);

// The folder's direct entries that are regular files whose path ends in ".txt" (exact
// case), in name order. Raises std::filesystem::filesystem_error when it cannot be listed.
std::vector<std::filesystem::path> listHandHistoryFiles(const std::filesystem::path& folder);

}  // namespace feltmark
