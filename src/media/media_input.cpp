#include "media_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "file_reading.h"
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

// The file protocol's own buffer size: a picture packet larger than it is
// read straight into the packet, never through the buffer.
constexpr int kReadBuffer = 32 * 1024;
// Reading only the sound of a movie: its chunks lie apart, each a fraction of
// a second to a few seconds long. Every chunk costs at most one buffer beyond
// its end, so the buffer stays small against a chunk of sound.
constexpr int kWithoutPicturesBuffer = 64 * 1024;

constexpr int kRecordingPacketBytes = 256 * 1024;

// Containers whose demuxer goes through an index of every sample, so that a
// discarded stream's bytes are sought over rather than read, and whose tracks
// all have their start and length in that index.
bool readsByIndex(const AVInputFormat* format) {
    return format && std::strncmp(format->name, "mov,", 4) == 0;
}

// Recordings whose header says where every sample lies: WAV (with RF64 and
// BW64), Wave64 and AIFF.
bool timedByHeader(const AVInputFormat* format) {
    if (!format) return false;
    const std::string_view name = format->name;
    return name == "wav" || name == "w64" || name == "aiff";
}

// Discards every stream but the sound before the stream information is read:
// probing then decodes no picture, and the kernel reads nothing ahead of what
// the demuxer asks for, as the picture lies between the chunks of sound.
void keepOnlySound(AVFormatContext* context) {
    bool skipped = false;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) continue;
        stream->discard = AVDISCARD_ALL;
        skipped = true;
        // The index gives the picture's size but not its pixel format; a
        // placeholder keeps probing from waiting (and warning) for pictures
        // that this reader never decodes.
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && stream->codecpar->format < 0)
            stream->codecpar->format = AV_PIX_FMT_YUV420P;
    }
    if (skipped) stopReadAhead(context->pb);
}

}  // namespace

void FormatContextCloser::operator()(AVFormatContext* context) const {
    AVIOContext* reading = context && (context->flags & AVFMT_FLAG_CUSTOM_IO) ? context->pb : nullptr;
    avformat_close_input(&context);
    closeFileReading(reading);
}

std::string ffmpegErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, text, sizeof text) < 0)
        std::snprintf(text, sizeof text, "error %d", code);
    return text;
}

OpenedInput openMediaInput(const std::string& path, InputUse use) {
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

    // Non-blocking, so that a file swapped for a pipe since the check above
    // cannot hang the open; checked again on what was opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int failure = fd < 0 ? errno : EINVAL;
        if (fd >= 0) ::close(fd);
        result.code = AVERROR(failure);
        result.error = "cannot open \"" + path + "\": " + std::strerror(failure);
        return result;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    AVIOContext* reading = openFileReading(fd, use == InputUse::withoutPictures ? kWithoutPicturesBuffer : kReadBuffer);
    AVFormatContext* context = reading ? avformat_alloc_context() : nullptr;
    if (!context) {
        closeFileReading(reading);
        result.code = AVERROR(ENOMEM);
        result.error = "out of memory";
        return result;
    }
    context->pb = reading;

    // The "file:" prefix keeps a name such as "take:1.mov" from being read as
    // a protocol; the whitelist keeps playlists from opening anything else.
    const std::string url = "file:" + path;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // A WAV file's demuxer hands out 4 kB packets unless told otherwise: an
    // hour's recording would be a million calls, allocations and copies.
    // Packets this large are read from the file straight into the packet.
    av_dict_set_int(&options, "max_size", kRecordingPacketBytes, 0);
    const int opened = avformat_open_input(&context, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        // A context of the caller's is freed on failure, its reading is not.
        closeFileReading(reading);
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
    if (use == InputUse::withoutPictures && readsByIndex(context->iformat)) keepOnlySound(context);
    // Waiting for a first timestamp, the stream information would read
    // megabytes of such a recording's samples (read again when it is
    // decoded); its timestamps come from the header, and one packet shows it.
    if (timedByHeader(context->iformat)) context->max_ts_probe = 1;
    const int found = avformat_find_stream_info(context, nullptr);
    if (found < 0 && context->nb_streams == 0) {
        result.context.reset();
        result.code = found;
        result.error = "cannot read \"" + path + "\": " + ffmpegErrorText(found);
    }
    return result;
}

}  // namespace brindle::media
