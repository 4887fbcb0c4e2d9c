/*
 * Owns one text block plus simdjson's padding. The block is allocated with new[], or from the
 * threshold up as an anonymous private mapping; mapped_ records which, so release frees it the
 * matching way.
 */
#include "core/util/text_buffer.h"

#include <sys/mman.h>

#include <cstring>
#include <new>
#include <utility>

namespace feltmark {
namespace {

// Below this, the allocator's own pages are just as good.
constexpr std::size_t kMapThreshold = 8u << 20;

std::size_t mappedBytes(std::size_t size) { return size + simdjson::SIMDJSON_PADDING; }

}  // namespace

TextBuffer::TextBuffer(std::size_t size) : size_(size) {
    const std::size_t bytes = mappedBytes(size);
    if (bytes >= kMapThreshold) {
        void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
        madvise(block, bytes, MADV_HUGEPAGE);
#endif
        data_ = static_cast<char*>(block);
        mapped_ = true;
    } else {
        data_ = new char[bytes];
    }
    // Only the padding is zeroed; the text bytes stay uninitialised until the caller fills them.
    std::memset(data_ + size, 0, simdjson::SIMDJSON_PADDING);
}

TextBuffer::TextBuffer(std::string_view text) : TextBuffer(text.size()) {
    if (!text.empty()) std::memcpy(data_, text.data(), text.size());
}

TextBuffer::~TextBuffer() { release(); }

TextBuffer::TextBuffer(TextBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

// Releasing first frees this buffer's own block before taking over the other's. The other is left
// empty, so its destructor frees nothing.
TextBuffer& TextBuffer::operator=(TextBuffer&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, false);
    }
    return *this;
}

void TextBuffer::release() {
    if (data_ == nullptr) return;
    // munmap needs the mapped length, which is recomputed from size_ the same way the constructor
    // computed it.
    if (mapped_) munmap(data_, mappedBytes(size_));
    else delete[] data_;
    data_ = nullptr;
}

}  // namespace feltmark
