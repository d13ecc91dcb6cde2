// How much room the new movie's index needs, so that it can be written at the
// front of the file in one pass (reserved up front) instead of being moved
// there by a second pass over the whole movie.
#pragma once

#include <cstdint>
#include <optional>

extern "C" {
#include <libavformat/avformat.h>
}

namespace brindle::media {

// What a source container's own sample index tells about one stream.
struct IndexedStream {
    int64_t packets = 0;
    int64_t bytes = 0;
};

// The stream's packet count and total size, when the container keeps a
// complete sample index (QuickTime and MP4 do); nothing when it only keeps
// seek points or none.
std::optional<IndexedStream> completeIndexOf(const AVFormatContext* input, const AVStream* stream);

// An upper bound of the index size for tracks with these packet counts and
// codec setup bytes: every per-sample table at its largest entry size, each
// sample in a chunk of its own, plus the fixed boxes.
int64_t indexBytesFor(int64_t packets, int64_t setupBytes);

}  // namespace brindle::media
