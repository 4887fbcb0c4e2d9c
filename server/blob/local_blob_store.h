#pragma once

#include "server/blob/blob_store.h"

#include <filesystem>

namespace feltmark::server {

// Blobs as files under one directory, written to a temporary file, flushed and renamed
// into place.
class LocalBlobStore final : public BlobStore {
public:
    explicit LocalBlobStore(std::filesystem::path root);

    bool exists(const std::string& key) override;
    void put(const std::string& key, std::string_view bytes) override;

private:
    std::filesystem::path pathOf(const std::string& key) const;

    std::filesystem::path root_;
};

}  // namespace feltmark::server
