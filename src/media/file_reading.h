// libavformat's reading of a file through a descriptor of our own instead of
// its file protocol: the same reads, plus a say in how the kernel reads ahead.
// A demuxer that jumps over the bytes of streams it discards (the picture of a
// movie whose sound alone is wanted) should not have the kernel prefetch those
// very bytes in its place.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

namespace brindle::media {

// A reading context that owns fd (a regular file open for reading), with a
// read buffer of bufferBytes; null when out of memory (fd is then closed).
AVIOContext* openFileReading(int fd, int bufferBytes);

// Frees what openFileReading made, the descriptor included; null is ignored.
void closeFileReading(AVIOContext* io);

// From here on the kernel reads only what is asked for, nothing ahead of it.
void stopReadAhead(AVIOContext* io);

}  // namespace brindle::media
