// Opening a media file for reading with libavformat, the same way everywhere:
// only regular files, only the local file protocol (a name with a colon or a
// playlist inside a file never reaches the network), errors as values.
#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace brindle::media {

struct FormatContextCloser {
    void operator()(AVFormatContext* context) const;
};
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextCloser>;

struct OpenedInput {
    FormatContextPtr context;  // null when the file could not be opened
    std::string error;         // why, for log lines
    int code = 0;              // FFmpeg error code (negative) when known
    bool ok() const { return context != nullptr; }
};

// What the caller reads of the file.
enum class InputUse {
    everything,
    // The sound and the description of every track, never a picture: where
    // the container's index says where every sample lies and how long each
    // track is (QuickTime, MP4), the other streams are discarded before
    // probing and their bytes are jumped over, never read, not even ahead.
    withoutPictures,
};

// Opens path and reads its stream information. A folder, a device, a pipe or a
// missing file is refused before FFmpeg sees it; a still picture after.
OpenedInput openMediaInput(const std::string& path, InputUse use = InputUse::everything);

// FFmpeg's text for an error code.
std::string ffmpegErrorText(int code);

}  // namespace brindle::media
