// The quick menu program's container reader against the media layer itself:
// wherever the reader answers, it must find the same kinds of track as
// MediaAsset does, on files made by ffmpeg the way cameras and recorders write
// them; files it does not read must be left to the media layer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "container_tracks.h"
#include "media_asset.h"
#include "media_fixtures.h"

namespace brindle::ext {
namespace {

namespace fs = std::filesystem;
using media::testing::fixture;
using media::testing::join;
using media::testing::lavfi;
using media::testing::madeFixture;

const std::vector<std::string> kPicture = join({lavfi("testsrc=size=64x48:rate=25:duration=1"), {"-c:v", "mpeg4"}});
const std::vector<std::string> kSound = lavfi("sine=frequency=440:duration=1:sample_rate=48000");

// The first `bytes` bytes of source, as a recording that stopped short leaves it.
std::string cutShort(const std::string& source, const std::string& name, uintmax_t bytes) {
    return madeFixture(name + "-" + std::to_string(bytes) + "-" + fs::path(source).filename().string(),
                       [&](const std::string& partial) {
                           std::ifstream in(source, std::ios::binary);
                           std::string data{std::istreambuf_iterator<char>(in), {}};
                           data.resize(std::min<size_t>(data.size(), bytes));
                           std::ofstream(partial, std::ios::binary) << data;
                           return !data.empty();
                       });
}

std::string written(const std::string& name, const std::string& bytes) {
    return madeFixture(name, [&](const std::string& partial) {
        std::ofstream(partial, std::ios::binary) << bytes;
        return true;
    });
}

std::string le32(uint32_t v) {
    return std::string{char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
}

std::string chunk(const std::string& id, const std::string& payload) { return id + le32(payload.size()) + payload; }

TEST(ContainerTracks, AgreesWithTheMediaLayerWhereverItAnswers) {
    const std::string cover = fixture("ct-cover.png", join({lavfi("color=c=red:size=32x32"), {"-frames:v", "1"}}));
    const std::string movie = fixture("ct-movie.mp4", join({kPicture, kSound, {"-c:a", "aac", "-shortest"}}));
    const std::string frontMovie =
        fixture("ct-front.mp4", join({kPicture, kSound, {"-c:a", "aac", "-shortest", "-movflags", "+faststart"}}));
    const std::string pcm = "pcm_s24le";
    const struct {
        std::string path;
        bool answered;
    } cases[] = {
        {movie, true},
        {frontMovie, true},
        {fixture("ct-fragments.mp4",
                 join({kPicture, kSound, {"-c:a", "aac", "-shortest", "-movflags", "frag_keyframe+empty_moov"}})),
         true},
        {fixture("ct-timecode.mov", join({kPicture, kSound, {"-c:a", pcm, "-shortest", "-timecode", "01:00:00:00"}})),
         true},
        {fixture("ct-picture.mov", kPicture), true},
        {fixture("ct-sound.m4a", join({kSound, {"-c:a", "aac"}})), true},
        {fixture("ct-cover.m4a", join({kSound, {"-i", cover, "-map", "0:a", "-map", "1:v", "-c:a", "aac",
                                                "-c:v", "png", "-disposition:v:0", "attached_pic"}})),
         true},
        {fixture("ct-recording.wav", join({kSound, {"-c:a", pcm, "-metadata", "title=Take 1"}})), true},
        {fixture("ct-long.wav", join({kSound, {"-c:a", pcm, "-rf64", "always"}})), true},
        // A recording that stopped before its movie header was written: no tracks.
        {cutShort(movie, "ct-cut", 2000), true},
        // A movie header cut in two, and containers read only by the media layer.
        {cutShort(frontMovie, "ct-cut", 600), false},
        {fixture("ct-movie.mkv", join({kPicture, kSound, {"-c:a", "flac", "-shortest"}})), false},
        {fixture("ct-sound.flac", kSound), false},
        {fixture("ct-movie.avi", join({kPicture, kSound, {"-c:a", "pcm_s16le", "-shortest"}})), false},
        {written("ct-no-data.wav", "RIFF" + le32(28) + "WAVE" + chunk("fmt ", std::string(16, '\1'))), false},
        {written("ct-smv.wav", "RIFF" + le32(60) + "WAVE" + chunk("fmt ", std::string(16, '\1')) +
                                   chunk("data", std::string(4, '\0')) + chunk("SMV0", std::string(8, '\0'))),
         false},
        {written("ct-notes.mp4", "these are notes, not a movie\n"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_FALSE(c.path.empty()) << "ffmpeg could not make a fixture";
        const std::optional<TrackKinds> read = containerTrackKinds(c.path);
        ASSERT_EQ(read.has_value(), c.answered);
        if (!read) continue;
        const media::MediaAsset asset = media::MediaAsset::open(c.path);
        EXPECT_EQ(read->video, !asset.tracksWithMediaType(media::MediaType::video).empty());
        EXPECT_EQ(read->audio, !asset.tracksWithMediaType(media::MediaType::audio).empty());
    }
}

}  // namespace
}  // namespace brindle::ext
