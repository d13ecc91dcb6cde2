#include "file_writing.h"
#include "write_behind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media_fixtures.h"

namespace fs = std::filesystem;
using namespace brindle::media;

namespace {

// A new empty file at path, open for writing.
int createFile(const std::string& path) { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); }

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(FileWriting, WritesWhatTheMuxerWritesAndGivesBackTheReservedRoom) {
    // A large packet, small writes (both gathered before they are written), a
    // seek back to fill in a header, as the muxer writes a movie; 8 MB were
    // reserved for what turns out to be a little over 1 MB.
    const std::string folder = brindle::media::testing::scratchFolder("file_writing");
    const std::string path = folder + "/movie.MOV";
    const int fd = createFile(path);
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

    const std::vector<uint8_t> written = fileBytes(path);
    EXPECT_EQ(written, expected);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_LE(info.st_blocks * 512, info.st_size + 64 * 1024) << "the room reserved beyond the movie is free again";
    fs::remove_all(folder);
}

namespace {

// The file as the writes below should leave it, byte for byte.
struct ModelFile {
    std::vector<uint8_t> bytes;
    int64_t position = 0;
    void write(const std::vector<uint8_t>& piece) {
        if (bytes.size() < position + piece.size()) bytes.resize(position + piece.size(), 0);
        std::copy(piece.begin(), piece.end(), bytes.begin() + position);
        position += static_cast<int64_t>(piece.size());
    }
};

std::vector<uint8_t> pattern(size_t size, int seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + seed * 7 + (i >> 9));
    return bytes;
}

}  // namespace

TEST(FileWriting, AMovieOfManyBuffersKeepsEveryByteWhereverTheMuxerPutIt) {
    // As the muxer writes with the index at the front: a header patched at
    // once, a skip over the room kept for the index, some 6 MB of packets of
    // camera-like odd sizes with the muxer's small writes between them
    // (several times what is gathered before a write), then a size filled in
    // near the start, long written out by then, the index in the kept room
    // and a last piece at the end.
    const std::string folder = brindle::media::testing::scratchFolder("file_writing_many");
    const std::string path = folder + "/movie.MOV";
    const int fd = createFile(path);
    ASSERT_GE(fd, 0);
    AVIOContext* io = openFileWriting(fd, 16 << 20);
    ASSERT_NE(io, nullptr);
    ModelFile model;
    const auto write = [&](const std::vector<uint8_t>& piece) {
        avio_write(io, piece.data(), static_cast<int>(piece.size()));
        model.write(piece);
    };
    const auto seek = [&](int64_t to) {
        avio_seek(io, to, SEEK_SET);
        model.position = to;
    };
    write(pattern(40, 1));
    seek(0);
    write(pattern(4, 2));
    const int64_t indexRoom = 40, mediaStart = indexRoom + 300000;
    seek(mediaStart);
    int seed = 3;
    for (int64_t written = 0; written < (6 << 20); ++seed) {
        const size_t size = seed % 3 == 0 ? 28800 : seed % 3 == 1 ? 77551 + seed : 9;
        write(pattern(size, seed));
        written += static_cast<int64_t>(size);
    }
    const int64_t end = model.position;
    seek(mediaStart + 8);
    write(pattern(8, seed++));
    seek(indexRoom);
    write(pattern(250000, seed++));
    seek(end);
    write(pattern(5000, seed));
    ASSERT_EQ(closeFileWriting(io), 0);

    const std::vector<uint8_t> written = fileBytes(path);
    ASSERT_EQ(written.size(), model.bytes.size());
    EXPECT_TRUE(written == model.bytes) << "the file differs from what was written";
    fs::remove_all(folder);
}

TEST(FileWriting, AFailedWriteFailsTheMovieWhenItIsFinishedAtTheLatest) {
    // Nothing can be written at an offset into a pipe. Whether the failure
    // comes while the muxer still writes (more than is gathered) or only when
    // the last gathered bytes go out at the close, the movie fails, and
    // nothing waits forever.
    for (const size_t size : {size_t{100000}, size_t{3} << 20}) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        AVIOContext* io = openFileWriting(ends[1], 0);
        ASSERT_NE(io, nullptr);
        const std::vector<uint8_t> piece = pattern(50000, 1);
        for (size_t written = 0; written < size; written += piece.size())
            avio_write(io, piece.data(), static_cast<int>(piece.size()));
        EXPECT_EQ(closeFileWriting(io), AVERROR(ESPIPE)) << size << " bytes";
        ::close(ends[0]);
    }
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
    const int fd = createFile(path);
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
