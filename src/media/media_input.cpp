#include "media_input.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "pcm_header_fields.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

namespace brindle::media {

namespace {

// FFmpeg reads photographs and text art as one-frame videos; to the user they
// are no movies, and a photo among the selected files must not count as one.
bool isPictureFormat(const char* name) {
    const std::string format = name ? name : "";
    const auto endsWith = [&](const std::string& tail) {
        return format.size() >= tail.size() && format.compare(format.size() - tail.size(), tail.size(), tail) == 0;
    };
    return format == "image2" || format == "tty" || format == "gif" || format == "apng" || endsWith("_pipe");
}

}  // namespace

void FormatContextCloser::operator()(AVFormatContext* context) const {
    avformat_close_input(&context);
}

std::string ffmpegErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, text, sizeof text) < 0)
        std::snprintf(text, sizeof text, "error %d", code);
    return text;
}

OpenedInput openMediaInput(const std::string& path) {
    OpenedInput result;
    struct stat info {};
    if (path.empty() || path.find('\0') != std::string::npos) {
        result.code = AVERROR(ENOENT);
        result.error = "no file name";
        return result;
    }
    if (::stat(path.c_str(), &info) != 0) {
        result.code = AVERROR(errno);
        result.error = "cannot open \"" + path + "\": " + std::strerror(errno);
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        // Reading a pipe or a device could block forever; a folder is no media.
        result.code = AVERROR(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
        result.error = "\"" + path + "\" is not a regular file";
        return result;
    }

    // The "file:" prefix keeps a name such as "take:1.mov" from being read as
    // a protocol; the whitelist keeps playlists from opening anything else.
    const std::string url = "file:" + path;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* context = nullptr;
    const int opened = avformat_open_input(&context, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        result.code = opened;
        result.error = "cannot read \"" + path + "\": " + ffmpegErrorText(opened);
        return result;
    }
    result.context.reset(context);
    if (isPictureFormat(context->iformat->name)) {
        result.context.reset();
        result.code = AVERROR_INVALIDDATA;
        result.error = "\"" + path + "\" is a picture, not a movie or a recording";
        return result;
    }
    // Before the stream information is gathered: its length estimate uses
    // the byte rate too.
    settleLinearPcmFields(context, path);
    const int found = avformat_find_stream_info(context, nullptr);
    if (found < 0 && context->nb_streams == 0) {
        result.context.reset();
        result.code = found;
        result.error = "cannot read \"" + path + "\": " + ffmpegErrorText(found);
    }
    return result;
}

}  // namespace brindle::media
