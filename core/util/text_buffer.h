#pragma once

#include <simdjson.h>

#include <cstddef>
#include <string_view>

namespace feltmark {

// A large block of text followed by the zeroed padding simdjson reads past the end.
// Big blocks come straight from the system, asking for huge pages where the system
// offers them, so that filling hundreds of megabytes does not fault in every 4 KiB page.
class TextBuffer {
public:
    TextBuffer() = default;
    // Room for `size` bytes of text (uninitialised) plus the padding.
    explicit TextBuffer(std::size_t size);
    explicit TextBuffer(std::string_view text);
    ~TextBuffer();
    TextBuffer(TextBuffer&& other) noexcept;
    TextBuffer& operator=(TextBuffer&& other) noexcept;
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    char* data() { return data_; }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {data_, size_}; }
    // The text from `offset` on, for simdjson, which may read into the padding.
    simdjson::padded_string_view padded(std::size_t offset, std::size_t length) const {
        return simdjson::padded_string_view(data_ + offset, length, size_ + simdjson::SIMDJSON_PADDING - offset);
    }

private:
    void release();

    char* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
};

}  // namespace feltmark
