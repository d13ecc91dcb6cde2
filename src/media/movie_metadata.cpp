#include "movie_metadata.h"

#include <cstring>
#include <initializer_list>

extern "C" {
#include <libavutil/dict.h>
}

namespace brindle::media {
namespace {

// What the demuxer states about the file it read rather than about the
// footage: the new movie states its own.
bool describesTheSourceFile(const char* key) {
    static const char* const kOwn[] = {"major_brand", "minor_version", "compatible_brands", "handler_name", "vendor_id"};
    for (const char* own : kOwn)
        if (std::strcmp(key, own) == 0) return true;
    return false;
}

// Phones write these as keyed metadata; the QuickTime user data the muxer
// writes holds them under the plain names.
struct Alias {
    const char* from;
    const char* to;
};
constexpr Alias kAliases[] = {
    {"com.apple.quicktime.make", "make"},
    {"com.apple.quicktime.model", "model"},
    {"com.apple.quicktime.location.ISO6709", "location"},
    {"com.apple.quicktime.software", "encoder"},
    {"com.apple.quicktime.title", "title"},
};

int copyEntries(const AVDictionary* from, AVDictionary** to) {
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(from, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        if (describesTheSourceFile(entry->key)) continue;
        const int set = av_dict_set(to, entry->key, entry->value, 0);
        if (set < 0) return set;
    }
    for (const Alias& alias : kAliases) {
        const AVDictionaryEntry* found = av_dict_get(from, alias.from, nullptr, 0);
        if (!found || av_dict_get(*to, alias.to, nullptr, 0)) continue;
        const int set = av_dict_set(to, alias.to, found->value, 0);
        if (set < 0) return set;
    }
    return 0;
}

// Sets key on the picture track from the source's timecode track when the
// picture track lacks it: the demuxer puts the reel name there, and the
// timecode too when the picture track does not refer to it.
int takeFromTimecodeTrack(const AVFormatContext* source, const char* key, AVDictionary** video) {
    if (av_dict_get(*video, key, nullptr, 0)) return 0;
    for (unsigned i = 0; i < source->nb_streams; ++i) {
        const AVStream* stream = source->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_DATA) continue;
        if (!av_dict_get(stream->metadata, "timecode", nullptr, 0)) continue;
        const AVDictionaryEntry* found = av_dict_get(stream->metadata, key, nullptr, 0);
        if (found) return av_dict_set(video, key, found->value, 0);
    }
    return 0;
}

}  // namespace

int copyMovieMetadata(const AVFormatContext* source, const AVStream* sourceVideo, AVFormatContext* output,
                      AVStream* outputVideo) {
    int result = copyEntries(source->metadata, &output->metadata);
    if (result >= 0) result = copyEntries(sourceVideo->metadata, &outputVideo->metadata);
    for (const char* key : {"timecode", "reel_name"})
        if (result >= 0) result = takeFromTimecodeTrack(source, key, &outputVideo->metadata);
    return result < 0 ? result : 0;
}

}  // namespace brindle::media
