// The fingerprint cache file: its exact byte layout, the size-based record
// count, and every damaged or unreadable file reported as a value.
#include "cache_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace brindle::fingerprint;

namespace fs = std::filesystem;

namespace {

// Builds 400 bytes, the block length that the tests pass to the writer. The pattern repeats every
// four bytes, so a block read from a place shifted by one to three bytes would not compare equal.
std::string reservedBlock() {
    std::string block;
    for (int i = 0; i < 100; ++i) block += "test";
    return block;
}

class CacheFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so the pattern must be a writable
        // array and folder_ is set from it afterwards. Each test gets a folder of its own, which
        // lets some of them count its entries.
        char pattern[] = "/tmp/cache_file_test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string path(const std::string& name = "0123456789ABCDEF0123456789ABCDEF.BRDATA") const {
        return (folder_ / name).string();
    }

    static std::string bytesOf(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static void writeBytes(const std::string& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    }

    // Reads eight bytes as a little-endian word, from the highest byte down, so the result does
    // not depend on the host's byte order. Bytes 90 01 followed by six zeros give 0x190, which is
    // 400. The cast to unsigned char keeps bytes from 0x80 up from being sign-extended.
    static std::uint64_t wordAt(const std::string& bytes, std::size_t offset) {
        std::uint64_t word = 0;
        for (int i = 7; i >= 0; --i) word = (word << 8) | static_cast<unsigned char>(bytes[offset + i]);
        return word;
    }

    // For tests that need the list, the error or the sample count but not the block: the metadata
    // buffer is dropped on return. Its 1000 bytes hold the usual 400-byte block with room to
    // spare.
    static CacheFileRead read(const std::string& file, std::uint64_t* samples, std::size_t capacity = 1000) {
        std::vector<char> metadata(capacity);
        return readMatrixWithMetadata(file.c_str(), metadata.data(), capacity, samples);
    }

    fs::path folder_;
};

// The first hash has eight different bytes, so swapped bytes would show. The last pair, with equal
// halves, is the sentinel that closes the list.
const std::vector<par> threeLandmarks = {{3, 0x0102030405060708ull}, {9, 1200027}, {416, 416}};

TEST_F(CacheFile, ByteLayoutAndRoundTrip) {
    const std::string block = reservedBlock();
    ASSERT_TRUE(writeMatrixWithMetadata(path().c_str(), threeLandmarks, block.data(), 400, 80000));

    const std::string bytes = bytesOf(path());
    // Three header words, three records of two words each and the block: 24 + 48 + 400 = 472
    // bytes. The block therefore starts at byte 72.
    ASSERT_EQ(bytes.size(), 24u + 3 * 16 + 400);
    EXPECT_EQ(wordAt(bytes, 0), 3u);
    EXPECT_EQ(wordAt(bytes, 8), 400u);
    EXPECT_EQ(wordAt(bytes, 16), 80000u);
    EXPECT_EQ(wordAt(bytes, 24), 3u);                      // time word, then hash word
    EXPECT_EQ(static_cast<unsigned char>(bytes[32]), 0x08);  // little-endian
    EXPECT_EQ(wordAt(bytes, 32), 0x0102030405060708ull);
    EXPECT_EQ(bytes.substr(24 + 48), block);

    // The buffer is larger than the block and filled with a marker, so the check of byte 400 shows
    // whether the reader wrote past the block's end.
    std::vector<char> metadata(1000, 'x');
    std::uint64_t samples = 0;
    const CacheFileRead back = readMatrixWithMetadata(path().c_str(), metadata.data(), metadata.size(), &samples);
    ASSERT_TRUE(back.ok()) << back.error << ": " << back.detail;
    EXPECT_EQ(back.list, threeLandmarks);
    EXPECT_EQ(samples, 80000u);
    EXPECT_EQ(std::string(metadata.data(), 400), block);
    EXPECT_EQ(metadata[400], 'x');
}

TEST_F(CacheFile, SentinelOnlyListIs440Bytes) {
    const std::string block = reservedBlock();
    ASSERT_TRUE(writeMatrixWithMetadata(path().c_str(), {{41, 41}}, block.data(), 400, 8000));
    const std::string bytes = bytesOf(path());
    // One record: 24 + 16 + 400.
    ASSERT_EQ(bytes.size(), 440u);
    EXPECT_EQ(wordAt(bytes, 0), 1u);
    EXPECT_EQ(wordAt(bytes, 8), 400u);
    EXPECT_EQ(wordAt(bytes, 16), 8000u);
}

// The record count comes from the file's size, never from the header.
TEST_F(CacheFile, RecordsCountedBySize) {
    const std::string block = reservedBlock();
    ASSERT_TRUE(writeMatrixWithMetadata(path().c_str(), threeLandmarks, block.data(), 400, 80000));
    const std::string whole = bytesOf(path());
    const std::string header = whole.substr(0, 24);
    const std::string records = whole.substr(24, 48);

    std::string lying = whole;
    lying[0] = 99;  // recordCount says 99
    // 477 bytes in all. Taking off the header and the last 400 bytes leaves 53, which is three
    // whole records and 5 stray bytes to ignore.
    std::string partial = header + records + "12345" + block;
    // 452 bytes remain. The last 400 of them now begin 20 bytes early, inside the records, so the
    // expected block is the final 20 record bytes followed by the first 380 bytes of the real one.
    std::string cut = whole.substr(0, whole.size() - 20);  // cut inside the reserved block

    struct Case {
        const char* name;
        std::string bytes;
        std::vector<par> expected;
        std::string expectedBlock;
    };
    const std::vector<Case> cases = {
        {"header count ignored", lying, threeLandmarks, block},
        {"incomplete last record ignored", partial, threeLandmarks, block},
        // 28 bytes remain between header and the last 400, which are taken
        // as the block: one whole record, without the sentinel.
        {"cut file still at least 24 + L bytes", cut, {threeLandmarks[0]},
         (records.substr(28) + block).substr(0, 400)},
    };
    for (const Case& c : cases) {
        const std::string file = path(std::string("case ") + c.name);
        writeBytes(file, c.bytes);
        std::vector<char> metadata(1000);
        std::uint64_t samples = 0;
        const CacheFileRead back = readMatrixWithMetadata(file.c_str(), metadata.data(), metadata.size(), &samples);
        ASSERT_TRUE(back.ok()) << c.name << ": " << back.error;
        EXPECT_EQ(back.list, c.expected) << c.name;
        EXPECT_EQ(std::string(metadata.data(), 400), c.expectedBlock) << c.name;
        EXPECT_EQ(samples, 80000u) << c.name;
    }
}

TEST_F(CacheFile, DamagedFilesAreReportedNotFatal) {
    const std::string block = reservedBlock();
    ASSERT_TRUE(writeMatrixWithMetadata(path().c_str(), threeLandmarks, block.data(), 400, 80000));
    const std::string whole = bytesOf(path());
    std::string hugeBlock = whole;
    // Subtracting this length from the 448 bytes after the header in unsigned arithmetic would
    // wrap round to 704, which looks like room for 44 records. The length has to be compared with
    // the file size before it is used.
    hugeBlock[8] = 0;  // L = 0xFF...00: larger than the file
    for (int i = 9; i < 16; ++i) hugeBlock[i] = static_cast<char>(0xFF);
    // The explicit length 8 is needed because the literal contains zero bytes. Apart from its
    // length the file is well formed, 24 + 48 + 1024 bytes, so the caller's capacity is the one
    // thing that fails, and it has its own error text.
    std::string longBlock = whole.substr(0, 8) + std::string("\x00\x04\x00\x00\x00\x00\x00\x00", 8) +
                            whole.substr(16) + std::string(1024 - 400, 'z');  // L = 1024, room for 1000

    struct Case {
        const char* name;
        std::string bytes;  // empty name: no file at all
        const char* error;
    };
    // The sizes sit just below the limits: 23 is one byte short of the header, and 423 one byte
    // short of header plus block.
    const std::vector<Case> cases = {
        {"empty file", "", "Reading error par vector"},
        {"shorter than the header", whole.substr(0, 23), "Reading error par vector"},
        {"header only", whole.substr(0, 24), "Reading error par vector"},
        {"shorter than header and block", whole.substr(0, 24 + 399), "Reading error par vector"},
        {"block length beyond the file", hugeBlock, "Reading error par vector"},
        {"block longer than the caller's room", longBlock, "Reading error 500 metadata"},
    };
    for (const Case& c : cases) {
        const std::string file = path(std::string("damaged ") + c.name);
        writeBytes(file, c.bytes);
        // An arbitrary start value: a failed read must leave the caller's sample count as it was.
        std::uint64_t samples = 7;
        const CacheFileRead back = read(file, &samples);
        EXPECT_FALSE(back.ok()) << c.name;
        EXPECT_EQ(back.error, c.error) << c.name;
        EXPECT_FALSE(back.detail.empty()) << c.name;
        EXPECT_TRUE(back.list.empty()) << c.name;
        EXPECT_EQ(samples, 7u) << c.name;
    }

    std::uint64_t samples = 7;
    EXPECT_EQ(read(path("missing.BRDATA"), &samples).error, "File error");
    EXPECT_EQ(read(folder_.string(), &samples).error, "File error");  // a folder
    // A plain open for reading on a FIFO blocks until a writer appears, and this test has none.
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    EXPECT_EQ(read(path("fifo"), &samples).error, "File error");  // and it does not hang
    EXPECT_EQ(samples, 7u);
}

TEST_F(CacheFile, AwkwardNamesRoundTrip) {
    const std::string block = reservedBlock();
    // Spaces, quotes and a newline are legal in file names and must reach the file system
    // unchanged.
    for (const std::string name : {"with space.BRDATA", "quote\"and'.BRDATA", "new\nline.BRDATA", "-leading dash"}) {
        ASSERT_TRUE(writeMatrixWithMetadata(path(name).c_str(), threeLandmarks, block.data(), 400, 5)) << name;
        std::uint64_t samples = 0;
        const CacheFileRead back = read(path(name), &samples);
        EXPECT_TRUE(back.ok()) << name;
        EXPECT_EQ(back.list, threeLandmarks) << name;
    }
}

// A rewrite replaces the whole file, and no temporary file is left beside it.
TEST_F(CacheFile, RewriteReplacesTheWholeFile) {
    const std::string block = reservedBlock();
    // The first file takes 24 + 8000 + 400 = 8424 bytes, the second 440. Since records are counted
    // by size, any tail left from the first would be read back as landmarks.
    std::vector<par> many(500, par{1, 2});
    ASSERT_TRUE(writeMatrixWithMetadata(path().c_str(), many, block.data(), 400, 1));
    ASSERT_TRUE(writeMatrixWithMetadata(path().c_str(), {{41, 41}}, block.data(), 400, 8000));
    EXPECT_EQ(fs::file_size(path()), 440u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(CacheFile, FailedWritesLeaveNoFile) {
    const std::string block = reservedBlock();
    EXPECT_FALSE(writeMatrixWithMetadata((folder_ / "no such folder" / "x.BRDATA").c_str(), threeLandmarks,
                                         block.data(), 400, 1));

    // A full disk, as the file-size limit makes writes fail part-way.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Once it is ignored
    // the write call fails instead, so this comes before the limit is lowered.
    const auto previous = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // The file would need 16424 bytes, so writing breaks off part-way. Lowering just the soft
    // limit allows it to be raised again without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked after limit and signal handler are restored, so that the
    // test's own output and later tests do not run under the small limit.
    const bool written =
        writeMatrixWithMetadata(path().c_str(), std::vector<par>(1000, par{1, 2}), block.data(), 400, 1);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_FALSE(fs::exists(path()));
    // Neither the target nor a temporary file may remain.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 0);
}

}  // namespace
