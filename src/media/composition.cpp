/*
 * Both ways of placing a recording run through one template, compose, and differ only in the
 * callable they hand it, which turns the two durations and the audio sample rate into an
 * AudioPlacement. A missing track ends in a log line and nullopt. A placement that inserts nothing
 * is no failure: the composition comes back with its audio empty.
 */
#include "composition.h"

#include "log.h"
#include "user_folders.h"

namespace brindle::media {
namespace {

// The track is returned as a copy, since the vector it comes from ends with this call.
std::optional<MediaTrack> firstTrack(const MediaAsset& asset, MediaType type) {
    const std::vector<MediaTrack> tracks = asset.tracksWithMediaType(type);
    if (tracks.empty()) return std::nullopt;
    return tracks.front();
}

// Both forms: the tracks, then the recording placed by place(V, A, its sample rate).
template <typename Place>
std::optional<Composition> compose(const MediaAsset& videoAsset, const MediaAsset& audioAsset, Place place) {
    const std::string& videoPath = videoAsset.path();
    const std::string& audioPath = audioAsset.path();

    // Video is looked up first, so when both tracks are missing only the video's message is
    // logged.
    const std::optional<MediaTrack> videoTrack = firstTrack(videoAsset, MediaType::video);
    if (!videoTrack) {
        log::linef("Composition failed: no video track in %s", videoPath.c_str());
        return std::nullopt;
    }
    const std::optional<MediaTrack> audioTrack = firstTrack(audioAsset, MediaType::audio);
    if (!audioTrack) {
        log::linef("Composition failed: no audio track in %s", audioPath.c_str());
        return std::nullopt;
    }

    // keepCameraSound keeps its default, false, in what compose returns.
    Composition composition;
    const MediaTime videoDuration = videoAsset.duration();
    // The length is the asset's, not one read from the track, and Composition::duration() returns
    // it: a 60 s asset gives the range 0 to 60 s, inserted at 0.
    composition.video = {videoPath, videoTrack->streamIndex, {MediaTime::zero(), videoDuration},
                         MediaTime::zero()};

    const AudioPlacement placement = place(videoDuration, audioAsset.duration(), audioTrack->sampleRate);
    // theSame only adds a log line; inserts alone decides whether audio is set.
    if (placement.theSame) log::line("the same");
    if (placement.inserts) {
        composition.audio = CompositionTrack{audioPath, audioTrack->streamIndex, placement.sourceRange,
                                             placement.insertTime, placement.speed};
    } else {
        log::linef("No audio inserted from %s: %s", audioPath.c_str(), placement.whyNothing.c_str());
    }
    return composition;
}

}  // namespace

std::optional<Composition> doo::createCompositionWithSourceVideoFile(const std::string& videoPath,
                                                                     const std::string& audioPath,
                                                                     float offset) {
    // The sample rate goes unused: this placeAudio works from the durations and offset alone.
    const auto place = [offset](const MediaTime& video, const MediaTime& audio, int) {
        return placeAudio(video, audio, offset);
    };
    // Both temporary assets live until compose returns, which its path references rely on; the
    // result holds its own strings. The two files may be opened in either order.
    return compose(MediaAsset::open(videoPath), MediaAsset::open(audioPath), place);
}

std::optional<Composition> doo::createCompositionWithSourceVideoFile(const std::string& videoPath,
                                                                     const std::string& audioPath,
                                                                     const RecordingTiming& timing) {
    return createCompositionWithSourceVideoFile(MediaAsset::open(videoPath), MediaAsset::open(audioPath), timing);
}

std::optional<Composition> doo::createCompositionWithSourceVideoFile(const MediaAsset& video, const MediaAsset& audio,
                                                                     const RecordingTiming& timing) {
    // Capturing timing by reference is enough, as compose calls the lambda before it returns and
    // does not keep it.
    return compose(video, audio, [&timing](const MediaTime& videoLength, const MediaTime& audioLength, int rate) {
        return placeAudio(videoLength, audioLength, timing, rate);
    });
}

std::string doo::RealHomeDirectory() { return platform::realHomeDirectory(); }

}  // namespace brindle::media
