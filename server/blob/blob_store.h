#pragma once

#include <string>
#include <string_view>

namespace feltmark::server {

// Where uploaded file contents live. Keys are made by the server (see storage_key.h),
// never taken from a client, so an implementation may map them straight to its own
// names: files in a directory here, objects in a bucket elsewhere.
class BlobStore {
public:
    virtual ~BlobStore() = default;

    virtual bool exists(const std::string& key) = 0;
    // Stores the bytes so that readers see either all of them or no object at all.
    virtual void put(const std::string& key, std::string_view bytes) = 0;
};

}  // namespace feltmark::server
