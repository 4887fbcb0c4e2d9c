/*
 * Reads whole hand-history text files and lists the candidate files of a folder.
 */
#include "core/util/files.h"

#include "core/util/text.h"

#include <simdjson.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <stdexcept>

namespace feltmark {

std::string readTextFile(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) throw std::runtime_error(std::string("Cannot open file: ") + std::strerror(errno));
    std::string bytes;
    std::error_code sizeError;
    // The size only reserves memory; if it cannot be read, the loop still reads everything in 64
    // KiB chunks.
    if (const auto size = std::filesystem::file_size(path, sizeError); !sizeError) bytes.reserve(size);
    char buffer[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    // The file is closed before any error is raised, so neither a read error nor invalid UTF-8
    // leaves it open.
    std::fclose(file);
    if (failed) throw std::runtime_error("Cannot read file");
    if (!simdjson::validate_utf8(bytes.data(), bytes.size())) throw std::runtime_error("File is not valid UTF-8");
    return bytes;
}

std::vector<std::filesystem::path> listHandHistoryFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file() && endsWith(entry.path().native(), ".txt")) files.push_back(entry.path());
    }
    // Sorting makes the result independent of the order in which the directory lists its entries.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace feltmark
