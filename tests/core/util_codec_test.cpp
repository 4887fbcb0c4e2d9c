/*
 * Tests the gzip codec against zlib's own reader, base64 round trips and rejects,
 * json::skipValue's end offsets, and WorkerPool's parallelFor and submit.
 */
#include "core/json/json_scan.h"
#include "core/util/base64.h"
#include "core/util/errors.h"
#include "core/util/gzip.h"
#include "core/util/worker_pool.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <string>

namespace feltmark {
namespace {

// A byte view over the string's own storage, so the string must outlive the span.
std::span<const std::uint8_t> bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string asText(const TextBuffer& buffer) { return std::string(buffer.view()); }

// What any other gzip reader would make of the data.
std::string zlibGunzip(const std::string& data) {
    z_stream stream{};
    // Window bits 15 + 16 make zlib expect a gzip header and trailer, giving an independent check
    // of the format.
    inflateInit2(&stream, 15 + 16);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    // A 1 MiB output buffer covers the roughly 100 KB test text in one inflate call.
    std::string out(1 << 20, '\0');
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

TEST(Gzip, roundTripsAndIsStandardGzip) {
    std::string text;
    // 2000 copies of one record compress well, so the packed size must be under a tenth of the
    // input.
    for (int i = 0; i < 2000; ++i) text += R"({"playerName":"Hero","amount":0.25,"street":"flop"},)";
    const std::string packed = gzipCompress(text);
    EXPECT_LT(packed.size(), text.size() / 10);
    EXPECT_EQ(zlibGunzip(packed), text);
    EXPECT_EQ(asText(gunzip(bytes(packed))), text);
    EXPECT_EQ(asText(gunzip(bytes(gzipCompress("")))), "");
}

TEST(Gzip, readsSeveralMembers) {
    // Concatenated gzip members decode to the concatenated texts.
    const std::string packed = gzipCompress("first ") + gzipCompress("second");
    EXPECT_EQ(asText(gunzip(bytes(packed))), "first second");
}

TEST(Gzip, rejectsDamagedData) {
    const std::string packed = gzipCompress(std::string(5000, 'x') + "tail");
    std::string flipped = packed;
    flipped[flipped.size() / 2] ^= 0x55;
    // The cases are: the first half only, the trailer's last three bytes cut off, one flipped
    // middle byte, text with no gzip header, and empty input. Each must throw FormatError.
    const std::string cases[] = {packed.substr(0, packed.size() / 2), packed.substr(0, packed.size() - 3), flipped,
                                 "not gzip at all, not gzip at all", ""};
    for (const std::string& damaged : cases) {
        EXPECT_THROW(gunzip(bytes(damaged)), FormatError) << damaged.size();
    }
}

TEST(Base64, roundTripsAndRejectsGarbage) {
    for (const std::string& text : std::vector<std::string>{"", "a", "ab", "abc", "abcd", std::string("\0\xff\x10", 3)}) {
        EXPECT_EQ(base64Decode(base64Encode(text)), text);
    }
    EXPECT_EQ(base64Encode("hello"), "aGVsbG8=");
    // The decoder returns an empty optional for text without padding or with a character outside
    // the alphabet.
    EXPECT_FALSE(base64Decode("aGVsbG8"));
    EXPECT_FALSE(base64Decode("a$b="));
}

TEST(JsonScan, skipsValuesByTheirDelimiters) {
    struct Case {
        std::string text;
        std::size_t end;
    };
    // end is the offset just past the value. Brackets inside strings are ignored, so the nested
    // case ends at 29 after its closing brace. The number stops at the comma, at offset 6.
    const Case cases[] = {
        {R"("plain" ,)", 7},
        {R"("esc\"aped\\" x)", 13},
        {R"({"a":[1,{"b":"}]"}],"c":null} tail)", 29},
        {R"([[],{},"]"] ,)", 11},
        {"12.5e3,", 6},
        {"true}", 4},
    };
    for (const Case& c : cases) EXPECT_EQ(json::skipValue(c.text, 0), c.end) << c.text;
    // An unclosed object, an unterminated string, an unclosed array and a string whose only quote
    // is escaped must all throw FormatError.
    for (const std::string& bad : std::vector<std::string>{R"({"a":[1})", R"({"a":"open)", "[[]", R"("\")"}) {
        EXPECT_THROW(json::skipValue(bad, 0), FormatError) << bad;
    }
}

TEST(WorkerPool, parallelForCoversEveryIndexOnceAndRethrows) {
    WorkerPool pool(3);
    std::vector<std::atomic<int>> seen(1000);
    std::atomic<bool> laneOutOfRange{false};
    // The callback gets a lane below pool.size() and an index; each of the 1000 indexes must be
    // visited exactly once.
    parallelFor(pool, seen.size(), [&](std::size_t lane, std::size_t index) {
        if (lane >= pool.size()) laneOutOfRange = true;
        ++seen[index];
    });
    EXPECT_FALSE(laneOutOfRange);
    for (const auto& count : seen) EXPECT_EQ(count, 1);
    // An exception thrown for one index reaches the caller of parallelFor.
    EXPECT_THROW(parallelFor(pool, 10,
                             [](std::size_t, std::size_t index) {
                                 if (index == 7) throw std::runtime_error("seven");
                             }),
                 std::runtime_error);
    // submit returns a future whose get yields the task's result.
    EXPECT_EQ(pool.submit([] { return 41 + 1; }).get(), 42);
}

}  // namespace
}  // namespace feltmark
