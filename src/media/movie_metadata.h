// What a new movie keeps of its source beyond picture and sound: the
// container's metadata (creation time, title, the camera's make, model and
// location, ...) and the picture track's (creation time, timecode, reel name).
// The mov muxer writes a timecode found on the picture track as a timecode
// track that the picture track refers to, as the camera did.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

namespace brindle::media {

// Copies onto output and its picture track what they keep of source and
// sourceVideo; 0, or an FFmpeg error code (only for want of memory). Call it
// before the header is written.
int copyMovieMetadata(const AVFormatContext* source, const AVStream* sourceVideo, AVFormatContext* output,
                      AVStream* outputVideo);

}  // namespace brindle::media
