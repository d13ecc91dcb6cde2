#include "file_writing.h"
#include "write_behind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media_fixtures.h"

namespace fs = std::filesystem;
using namespace brindle::media;

TEST(FileWriting, WritesWhatTheMuxerWritesAndGivesBackTheReservedRoom) {
    // A large packet (written straight through), small writes (gathered), a
    // seek back to fill in a header, as the muxer writes a movie; 8 MB were
    // reserved for what turns out to be a little over 1 MB.
    const std::string folder = brindle::media::testing::scratchFolder("file_writing");
    const std::string path = folder + "/movie.MOV";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    AVIOContext* io = openFileWriting(fd, 8 << 20);
    ASSERT_NE(io, nullptr);
    std::vector<uint8_t> expected(4, 0);
    avio_wb32(io, 0);  // filled in below
    std::vector<uint8_t> packet(1 << 20);
    for (size_t i = 0; i < packet.size(); ++i) packet[i] = static_cast<uint8_t>(i * 7);
    avio_write(io, packet.data(), static_cast<int>(packet.size()));
    expected.insert(expected.end(), packet.begin(), packet.end());
    for (int i = 0; i < 1000; ++i) {
        avio_w8(io, static_cast<uint8_t>(i));
        expected.push_back(static_cast<uint8_t>(i));
    }
    avio_seek(io, 0, SEEK_SET);
    avio_wb32(io, 0x6d646174);
    expected[0] = 0x6d, expected[1] = 0x64, expected[2] = 0x61, expected[3] = 0x74;
    ASSERT_EQ(closeFileWriting(io), 0);

    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, expected);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_LE(info.st_blocks * 512, info.st_size + 64 * 1024) << "the room reserved beyond the movie is free again";
    fs::remove_all(folder);
}

TEST(WriteBehind, AFlushThatFailsIsReportedAndNeverHoldsTheWriter) {
    // A pipe cannot be flushed to disk: the first flush fails. The writer,
    // far past what may stay unflushed, must go on rather than wait for a
    // flush that never comes, and finishing names the failure.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    WriteBehind flushing(ends[1], 10, 20);
    for (int64_t end = 10; end <= 1000; end += 10) flushing.wrote(end);
    EXPECT_EQ(flushing.finish(), EINVAL);
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(WriteBehind, AWriterFarAheadOfTheDiskIsHeldOnlyUntilItCatchesUp) {
    // Each write goes past what may stay unflushed: every one waits for a
    // flush, and each wait must end (a lost wake-up hangs here).
    const std::string folder = brindle::media::testing::scratchFolder("write_behind");
    const std::string path = folder + "/movie.MOV";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    {
        WriteBehind flushing(fd, 1 << 16, 1 << 17);
        std::vector<uint8_t> block(1 << 16, 7);
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(::write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
            flushing.wrote(static_cast<int64_t>(i + 1) * static_cast<int64_t>(block.size()));
        }
        EXPECT_EQ(flushing.finish(), 0);
    }
    ::close(fd);
    EXPECT_EQ(fs::file_size(path), 64u << 16);
    fs::remove_all(folder);
}
