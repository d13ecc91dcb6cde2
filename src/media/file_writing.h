// libavformat's writing of a movie through a descriptor of our own, at the
// pace of a plain file copy: the muxer's pieces are gathered into whole-page
// writes that a thread of its own makes (gathered_writing.h); what is
// written goes on to the disk while the writing goes on (write_behind.h), not
// all at the end; the expected size is reserved up front where the file
// system can, so the movie lies in one piece.
#pragma once

#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
}

namespace brindle::media {

// A writing context that owns fd (a file open for writing, written from its
// start), reserving expectedBytes beyond its end when > 0; null when out of
// memory (fd is then closed).
AVIOContext* openFileWriting(int fd, int64_t expectedBytes);

// From here on every write goes straight to the file, and what was written
// can be read back from it: for a muxer that rereads its own file. 0, or
// the first error of any write so far.
int writeThroughFromHere(AVIOContext* io);

// Flushes and frees what openFileWriting made: the room reserved beyond
// what was written is given back, the descriptor closed. 0, or the first
// error of any write, flush or of the closing itself.
int closeFileWriting(AVIOContext* io);

}  // namespace brindle::media
