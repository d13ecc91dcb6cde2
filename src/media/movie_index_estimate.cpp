#include "movie_index_estimate.h"

#include <cstring>

namespace brindle::media {

std::optional<IndexedStream> completeIndexOf(const AVFormatContext* input, const AVStream* stream) {
    // Only the QuickTime family's demuxer lists every sample; others list
    // seek points, which would undercount.
    if (!input->iformat || std::strncmp(input->iformat->name, "mov,", 4) != 0) return std::nullopt;
    const int count = avformat_index_get_entries_count(stream);
    if (count <= 0) return std::nullopt;
    IndexedStream indexed;
    indexed.packets = count;
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(const_cast<AVStream*>(stream), i);
        if (entry) indexed.bytes += entry->size;
    }
    return indexed;
}

int64_t indexBytesFor(int64_t packets, int64_t setupBytes) {
    // Per sample: size (4), time-to-sample (8), composition offset (8), sync
    // sample (4), chunk offset (8), sample-to-chunk (12), dependency (1).
    constexpr int64_t kPerPacket = 45;
    constexpr int64_t kPerTrack = 4096;
    constexpr int64_t kFixed = 32768;
    return kFixed + 2 * kPerTrack + packets * kPerPacket + setupBytes;
}

}  // namespace brindle::media
