// Writing a QuickTime movie with libavformat's mov muxer into a file we
// created: streams that copy their codec setup from a source, packets copied
// as given, and the index at the front of the file, either in room reserved
// up front or moved there when the movie is finished.
#pragma once

#include <cstdint>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace brindle::media {

class MovieWriter {
public:
    // path must name an existing file of ours; it is written from the start.
    // expectedBytes, when known, is reserved on the disk up front.
    explicit MovieWriter(const std::string& path, int64_t expectedBytes = 0);
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // A stream for packets of this codec in this time base; its index, or -1.
    // Picture orientation (display matrix) is taken over from origin if given.
    int addStream(const AVCodecParameters* codec, AVRational timeBase, const AVStream* origin = nullptr);

    // Keeps on the new movie, and on its picture track videoOut, what they
    // keep of source and its picture track (copyMovieMetadata).
    bool keepMetadataOf(const AVFormatContext* source, const AVStream* sourceVideo, int videoOut);

    // Names the sound track index so that an editor can tell it from the
    // others, and says whether it is the one played by default.
    bool describeSoundTrack(int index, const char* name, bool playedByDefault);

    // Writes the header. reservedIndexBytes > 0 reserves that much room for
    // the index; 0 moves the index to the front after the last packet.
    bool start(int64_t reservedIndexBytes);

    // Writes one packet whose timestamps are in timeBase; leaves it empty.
    bool write(AVPacket* packet, int stream, AVRational timeBase);

    // Writes the index and flushes everything to the file.
    bool finish();

    // The reserved room turned out too small for the index.
    bool indexRoomShort() const { return indexRoomShort_; }

private:
    bool fail(const std::string& what, int code);

    AVFormatContext* output_ = nullptr;
    std::string error_;
    bool started_ = false;
    bool reserved_ = false;
    bool indexRoomShort_ = false;
};

}  // namespace brindle::media
