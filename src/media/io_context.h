// The allocation both of our libavformat I/O contexts share: a context with a
// buffer of its own, freed together.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

namespace brindle::media {

// A context over opaque with a buffer of bufferBytes; null when out of memory.
AVIOContext* allocateIoContext(int bufferBytes, bool writing, void* opaque,
                               int (*read)(void*, uint8_t*, int), int (*write)(void*, uint8_t*, int),
                               int64_t (*seek)(void*, int64_t, int));

// Frees the context and its buffer, not its opaque.
void freeIoContext(AVIOContext* io);

}  // namespace brindle::media
