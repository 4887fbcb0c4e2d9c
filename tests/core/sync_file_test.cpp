/*
 * Checks the sync helpers. syncRelativePath names a file by its path under the remembered hand
 * history folder, or by its bare name when it lies outside. syncLocalFiles turns a session's file
 * paths into unique names, in order. fingerprintFile reports a file's name, size, modification
 * time in epoch milliseconds and SHA-256 content digest, or nothing when there is no readable
 * file.
 */
#include "core/sync/sync_file.h"

#include "core/crypto/digest.h"
#include "tests/core/test_support.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace feltmark;
using feltmark::testing::TempDir;

namespace {

// One table case: the remembered folder, the file path, and the relative name expected.
struct NameCase {
    const char* folder;  // "" for no remembered folder
    const char* file;
    const char* expected;
};

class SyncRelativePathTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SyncRelativePathTest, NamesTheFileBelowTheFolderOrByItsBareName) {
    const NameCase& c = GetParam();
    // An empty folder string stands for having no remembered folder.
    const std::optional<std::filesystem::path> folder =
        *c.folder ? std::optional<std::filesystem::path>(c.folder) : std::nullopt;
    EXPECT_EQ(syncRelativePath(folder, c.file), c.expected);
}

// The cases check that a trailing slash makes no difference, that a nested subfolder is kept, and
// that files outside the folder get a bare name. This holds even for a sibling folder whose name
// starts the same way and for a path that uses ".." to step out of the folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, SyncRelativePathTest,
    ::testing::Values(NameCase{"/hh", "/hh/a.txt", "a.txt"}, NameCase{"/hh/", "/hh/a.txt", "a.txt"},
                      NameCase{"/hh", "/hh/2024/b.txt", "2024/b.txt"}, NameCase{"/hh", "/other/c.txt", "c.txt"},
                      // A sibling whose name begins like the folder's is outside it.
                      NameCase{"/hh", "/hh2/d.txt", "d.txt"}, NameCase{"/hh", "/hh/../x/e.txt", "e.txt"},
                      NameCase{"", "/anywhere/f.txt", "f.txt"}, NameCase{"/", "/g.txt", "g.txt"}));

// The empty path and the repeated /hh/b.txt are dropped. /elsewhere/a.txt would also be named
// a.txt, so only the first a.txt is kept. The files keep the order they had in the session.
TEST(SyncLocalFilesTest, KeepsSessionOrderAndLeavesOutEmptyRepeatedAndCollidingNames) {
    const std::vector<std::string> paths = {"/hh/b.txt", "", "/hh/a.txt", "/hh/b.txt", "/elsewhere/a.txt",
                                            "/elsewhere/c.txt"};
    const std::vector<SyncLocalFile> files = syncLocalFiles(paths, std::filesystem::path("/hh"));
    const std::vector<SyncLocalFile> expected = {
        {"b.txt", "/hh/b.txt"}, {"a.txt", "/hh/a.txt"}, {"c.txt", "/elsewhere/c.txt"}};
    EXPECT_EQ(files, expected);
}

TEST(FingerprintFileTest, DigestsTheWholeFileWithItsSizeAndModificationTime) {
    TempDir dir;
    const auto path = dir / "a.txt";
    std::ofstream(path) << "abc";
    // The modification time is set five hours back so it cannot match the time of writing. It is
    // compared as epoch milliseconds after file_clock::to_sys.
    const auto modified = std::filesystem::file_time_type::clock::now() - std::chrono::hours(5);
    std::filesystem::last_write_time(path, modified);

    const auto print = fingerprintFile({"a.txt", path});
    ASSERT_TRUE(print);
    EXPECT_EQ(print->path, "a.txt");
    EXPECT_EQ(print->size, 3);
    // The expected value is the SHA-256 digest of the three content bytes "abc"; size and
    // modification time are reported in their own fields.
    EXPECT_EQ(print->sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const auto expectedMillis = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::file_clock::to_sys(modified).time_since_epoch())
                                    .count();
    EXPECT_EQ(print->mtime, expectedMillis);
}

TEST(FingerprintFileTest, LargeFilesAreDigestedAcrossReads) {
    TempDir dir;
    const auto path = dir / "big.txt";
    const std::string bytes(200'000, 'x');
    std::ofstream(path) << bytes;
    const auto print = fingerprintFile({"big.txt", path});
    ASSERT_TRUE(print);
    EXPECT_EQ(print->size, 200'000);
    // The digest must equal sha256Hex of all 200,000 bytes, so reading in pieces has to feed every
    // byte into the digest.
    EXPECT_EQ(print->sha256, sha256Hex(bytes));
}

TEST(FingerprintFileTest, AFileThatIsGoneHasNoFingerprint) {
    TempDir dir;
    EXPECT_FALSE(fingerprintFile({"gone.txt", dir / "gone.txt"}));
    // A missing path and a directory both give no fingerprint.
    EXPECT_FALSE(fingerprintFile({"dir", dir.path()}));
}

}  // namespace
