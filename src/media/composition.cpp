#include "composition.h"

#include "log.h"
#include "media_asset.h"
#include "user_folders.h"

namespace brindle::media {
namespace {

std::optional<MediaTrack> firstTrack(const MediaAsset& asset, MediaType type) {
    const std::vector<MediaTrack> tracks = asset.tracksWithMediaType(type);
    if (tracks.empty()) return std::nullopt;
    return tracks.front();
}

// Both forms: the tracks, then the recording placed by place(V, A, its sample rate).
template <typename Place>
std::optional<Composition> compose(const std::string& videoPath, const std::string& audioPath, Place place) {
    const MediaAsset videoAsset = MediaAsset::open(videoPath);
    const MediaAsset audioAsset = MediaAsset::open(audioPath);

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

    Composition composition;
    const MediaTime videoDuration = videoAsset.duration();
    composition.video = {videoPath, videoTrack->streamIndex, {MediaTime::zero(), videoDuration},
                         MediaTime::zero()};

    const AudioPlacement placement = place(videoDuration, audioAsset.duration(), audioTrack->sampleRate);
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
    return compose(videoPath, audioPath, [offset](const MediaTime& video, const MediaTime& audio, int) {
        return placeAudio(video, audio, offset);
    });
}

std::optional<Composition> doo::createCompositionWithSourceVideoFile(const std::string& videoPath,
                                                                     const std::string& audioPath,
                                                                     const RecordingTiming& timing) {
    return compose(videoPath, audioPath, [&timing](const MediaTime& video, const MediaTime& audio, int rate) {
        return placeAudio(video, audio, timing, rate);
    });
}

std::string doo::RealHomeDirectory() { return platform::realHomeDirectory(); }

}  // namespace brindle::media
