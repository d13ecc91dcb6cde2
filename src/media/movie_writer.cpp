#include "movie_writer.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "file_writing.h"
#include "media_input.h"
#include "movie_metadata.h"

extern "C" {
#include <libavutil/dict.h>
}

namespace brindle::media {

MovieWriter::MovieWriter(const std::string& path, int64_t expectedBytes) {
    const int allocated = avformat_alloc_output_context2(&output_, nullptr, "mov", nullptr);
    if (allocated < 0 || !output_) {
        fail("cannot set up the movie", allocated);
        return;
    }
    // The "file:" prefix keeps a colon in the name from selecting a protocol.
    // The muxer reopens the file by this name when it moves the index.
    const std::string url = "file:" + path;
    output_->url = av_strdup(url.c_str());
    if (!output_->url) {
        fail("cannot set up the movie", AVERROR(ENOMEM));
        return;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        fail("cannot write \"" + path + "\"", AVERROR(errno));
        return;
    }
    output_->pb = openFileWriting(fd, expectedBytes);
    if (!output_->pb) fail("cannot write \"" + path + "\"", AVERROR(ENOMEM));
}

MovieWriter::~MovieWriter() {
    if (!output_) return;
    closeFileWriting(output_->pb);
    avformat_free_context(output_);
}

bool MovieWriter::fail(const std::string& what, int code) {
    if (error_.empty()) error_ = code < 0 ? what + ": " + ffmpegErrorText(code) : what;
    return false;
}

int MovieWriter::addStream(const AVCodecParameters* codec, AVRational timeBase, const AVStream* origin) {
    if (!ok()) return -1;
    AVStream* stream = avformat_new_stream(output_, nullptr);
    if (!stream) {
        fail("cannot add a track", AVERROR(ENOMEM));
        return -1;
    }
    const int copied = avcodec_parameters_copy(stream->codecpar, codec);
    if (copied < 0) {
        fail("cannot add a track", copied);
        return -1;
    }
    // A source's codec tag is kept only where it means the same codec in a
    // QuickTime movie (e.g. "hvc1" for HEVC); anything else is chosen anew.
    const uint32_t tag = codec->codec_tag;
    if (tag == 0 || av_codec_get_id(output_->oformat->codec_tag, tag) != codec->codec_id)
        stream->codecpar->codec_tag = 0;
    // A WAV file without a channel mask leaves mono or stereo unnamed; naming
    // it lets the movie say which channel is left and which is right.
    AVChannelLayout& layout = stream->codecpar->ch_layout;
    if (codec->codec_type == AVMEDIA_TYPE_AUDIO && layout.order == AV_CHANNEL_ORDER_UNSPEC && layout.nb_channels <= 2)
        av_channel_layout_default(&layout, layout.nb_channels);
    stream->time_base = timeBase;
    if (origin) {
        stream->avg_frame_rate = origin->avg_frame_rate;
        stream->r_frame_rate = origin->r_frame_rate;
        // Without the display matrix a portrait phone movie plays sideways.
        size_t size = 0;
        const uint8_t* matrix = av_stream_get_side_data(origin, AV_PKT_DATA_DISPLAYMATRIX, &size);
        if (matrix && size > 0) {
            uint8_t* copy = av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, size);
            if (!copy) {
                fail("cannot add a track", AVERROR(ENOMEM));
                return -1;
            }
            std::memcpy(copy, matrix, size);
        }
    }
    return stream->index;
}

bool MovieWriter::keepMetadataOf(const AVFormatContext* source, const AVStream* sourceVideo, int videoOut) {
    if (!ok()) return false;
    const int copied = copyMovieMetadata(source, sourceVideo, output_, output_->streams[videoOut]);
    return copied < 0 ? fail("cannot copy the movie's metadata", copied) : true;
}

bool MovieWriter::describeSoundTrack(int index, const char* name, bool playedByDefault) {
    if (!ok()) return false;
    AVStream* stream = output_->streams[index];
    stream->disposition = playedByDefault ? AV_DISPOSITION_DEFAULT : 0;
    const int named = av_dict_set(&stream->metadata, "handler_name", name, 0);
    return named < 0 ? fail("cannot name a track", named) : true;
}

bool MovieWriter::start(int64_t reservedIndexBytes) {
    if (!ok()) return false;
    AVDictionary* options = nullptr;
    if (reservedIndexBytes > 0) {
        av_dict_set_int(&options, "moov_size", reservedIndexBytes, 0);
        reserved_ = true;
    } else {
        av_dict_set(&options, "movflags", "+faststart", 0);
    }
    const int written = avformat_write_header(output_, &options);
    av_dict_free(&options);
    if (written < 0) return fail("cannot start the movie", written);
    started_ = true;
    return true;
}

bool MovieWriter::write(AVPacket* packet, int stream, AVRational timeBase) {
    packet->stream_index = stream;
    packet->pos = -1;
    av_packet_rescale_ts(packet, timeBase, output_->streams[stream]->time_base);
    const int written = av_write_frame(output_, packet);
    av_packet_unref(packet);
    if (written < 0) return fail("cannot write the movie", written);
    if (output_->pb->error < 0) return fail("cannot write the movie", output_->pb->error);
    return true;
}

bool MovieWriter::finish() {
    if (!ok() || !started_) return false;
    // Moving the index to the front, the muxer reads the movie back.
    if (!reserved_) {
        const int settled = writeThroughFromHere(output_->pb);
        if (settled < 0) return fail("cannot write the movie", settled);
    }
    const int trailer = av_write_trailer(output_);
    if (trailer < 0) {
        // The muxer only fails its trailer this way when the index outgrew
        // the reserved room; the caller can write again without reserving.
        indexRoomShort_ = reserved_ && trailer == AVERROR(EINVAL);
        return fail("cannot finish the movie", trailer);
    }
    const int closed = closeFileWriting(output_->pb);
    output_->pb = nullptr;
    if (closed < 0) return fail("cannot write the movie", closed);
    return true;
}

}  // namespace brindle::media
