/*
 * Pairs a libavformat I/O context with its buffer, so that both are made and released together.
 */
#include "io_context.h"

namespace brindle::media {

AVIOContext* allocateIoContext(int bufferBytes, bool writing, void* opaque,
                               int (*read)(void*, uint8_t*, int), int (*write)(void*, uint8_t*, int),
                               int64_t (*seek)(void*, int64_t, int)) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(static_cast<size_t>(bufferBytes)));
    AVIOContext* io = buffer ? avio_alloc_context(buffer, bufferBytes, writing ? 1 : 0, opaque, read, write, seek)
                             : nullptr;
    // Without a context nothing else owns the buffer.
    if (!io) av_free(buffer);
    return io;
}

void freeIoContext(AVIOContext* io) {
    if (!io) return;
    // Freed through the context, since libavformat may have replaced the buffer it was given;
    // avio_context_free leaves it alone.
    av_freep(&io->buffer);
    avio_context_free(&io);
}

}  // namespace brindle::media
