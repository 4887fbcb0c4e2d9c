#include "core/util/gzip.h"

#include "core/util/errors.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace feltmark {
namespace {

constexpr int kLevel = 6;
// Deflate cannot expand data by more than this factor, so a larger size field in a
// gzip trailer is garbage (a truncated stream) and not worth allocating for.
constexpr std::size_t kMaxInflateRatio = 1032;

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

[[noreturn]] void corrupt(const char* why) { throw FormatError(std::string("Invalid gzip data: ") + why); }

// The slow path: zlib, growing the output, for data whose size field does not give the
// inflated size (several members, or more than 4 GiB inflated).
TextBuffer gunzipStreaming(std::span<const std::uint8_t> data) {
    if (data.size() > UINT32_MAX) corrupt("too large");
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK) throw std::runtime_error("Cannot start zlib");
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char chunk[1 << 16];
    int status = Z_OK;
    while (status == Z_OK || (status == Z_STREAM_END && stream.avail_in > 0)) {
        if (status == Z_STREAM_END && inflateReset(&stream) != Z_OK) break;  // the next member
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - stream.avail_out);
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) corrupt(status == Z_BUF_ERROR ? "truncated" : "bad data");
    return TextBuffer(out);
}

}  // namespace

std::string gzipCompress(std::string_view data) {
    const std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(libdeflate_alloc_compressor(kLevel));
    if (!compressor) throw std::bad_alloc();
    std::string out(libdeflate_gzip_compress_bound(compressor.get(), data.size()), '\0');
    const std::size_t size =
        libdeflate_gzip_compress(compressor.get(), data.data(), data.size(), out.data(), out.size());
    if (size == 0) throw std::runtime_error("gzip compression failed");
    out.resize(size);
    return out;
}

TextBuffer gunzip(std::span<const std::uint8_t> data) {
    if (data.size() < 18 || data[0] != 0x1f || data[1] != 0x8b) corrupt("no gzip header");
    std::uint32_t sizeField = 0;
    std::memcpy(&sizeField, data.data() + data.size() - 4, 4);  // little-endian ISIZE
    if (sizeField > data.size() * kMaxInflateRatio) corrupt("truncated");

    TextBuffer out(sizeField);
    const std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
        libdeflate_alloc_decompressor());
    if (!decompressor) throw std::bad_alloc();
    std::size_t consumed = 0;
    std::size_t produced = 0;
    const libdeflate_result result = libdeflate_gzip_decompress_ex(
        decompressor.get(), data.data(), data.size(), out.data(), sizeField, &consumed, &produced);
    if (result == LIBDEFLATE_SUCCESS && consumed == data.size() && produced == sizeField) return out;
    if (result == LIBDEFLATE_BAD_DATA) corrupt("bad data");
    return gunzipStreaming(data);
}

}  // namespace feltmark
