/*
 * Reopens a finished movie and compares its tracks with the plan, returning the first mismatch as
 * text. Track counts come first, so the later steps can rely on exactly one video track; then come
 * the codec and the durations, which are taken from the stream headers without decoding anything.
 */
#include "written_movie_check.h"

#include <cmath>

#include "media_input.h"

namespace brindle::media {
namespace {

struct StreamsFound {
    int video = 0, audio = 0;
    const AVStream* firstVideo = nullptr;
    const AVStream* firstAudio = nullptr;
};

StreamsFound streamsOf(const AVFormatContext* context) {
    StreamsFound found;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            // The count is zero only for the first video stream, so later ones are counted without
            // replacing the pointer.
            if (!found.video++) found.firstVideo = stream;
        } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            if (!found.audio++) found.firstAudio = stream;
        }
    }
    return found;
}

double secondsOf(const AVStream* stream) {
    // An unknown duration becomes 0, which the caller reports as a movie without pictures.
    if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0) return 0;
    return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
}

}  // namespace

std::string checkWrittenMovie(const std::string& path, const PlannedMovie& planned) {
    const OpenedInput written = openMediaInput(path);
    if (!written.ok()) return "the new movie cannot be read back: " + written.error;
    const StreamsFound found = streamsOf(written.context.get());
    if (found.video != 1) return "the new movie holds " + std::to_string(found.video) + " video tracks, not one";
    // The camera's own sound, when kept, follows the recorder's.
    const int wantedAudio = (planned.recorderSound ? 1 : 0) + (planned.cameraSound ? 1 : 0);
    if (found.audio != wantedAudio)
        return "the new movie holds " + std::to_string(found.audio) + " sound tracks, not " +
               std::to_string(wantedAudio);

    if (planned.videoCodec != 0 && planned.videoCodec != found.firstVideo->codecpar->codec_id)
        return "the new movie's pictures are not the movie's";

    const double picture = secondsOf(found.firstVideo);
    if (picture <= 0) return "the new movie has no pictures";
    // The lengths are compared only when the recorder's sound was planned; a camera sound on its
    // own may differ from the picture.
    if (!found.firstAudio || !planned.recorderSound) return {};
    const double sound = secondsOf(found.firstAudio);
    const AVRational rate = found.firstVideo->avg_frame_rate;
    // At 25 frames a second the frame is 0.04 s, so the lengths may differ by up to 0.041 s.
    // Without a usable frame rate, 0.05 s stands in for the frame.
    const double frame = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0.05;
    if (std::fabs(sound - picture) > frame + 1e-3)
        return "the new movie's sound lasts " + std::to_string(sound) + " s, its picture " +
               std::to_string(picture) + " s";
    return {};
}

}  // namespace brindle::media
