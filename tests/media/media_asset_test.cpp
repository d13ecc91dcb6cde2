/*
 * Checks what MediaAsset reports after probing a file: tracks, exact duration, creation date and
 * whether it can be exported. Good input comes from the sample catalogue or from a fixture made
 * with ffmpeg; bad input is written by hand into a scratch folder. Either way open returns an
 * asset, and a file without usable media shows itself by empty results and an error text. The
 * helpers compare times without rounding, check the whole set of empty results and cut a file
 * short.
 */
#include "media_asset.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "media_fixtures.h"
#include "sample_media.h"

namespace fs = std::filesystem;
using namespace brindle::media;
using namespace brindle::media::testing;

namespace {

// Compares by cross-multiplying, so 88200/44100 equals 2/1 because 88200 * 1 == 2 * 44100.
// Widening to 128 bits first keeps the products from overflowing. Both timescales must be nonzero.
bool sameTime(const MediaTime& a, const MediaTime& b) {
    return static_cast<__int128>(a.value) * b.timescale == static_cast<__int128>(b.value) * a.timescale;
}

// Uses EXPECT throughout, so one bad file reports each wrong property, labelled with what, and the
// caller's loop goes on to the next file.
void expectNoMedia(const MediaAsset& asset, const std::string& what) {
    EXPECT_TRUE(asset.tracks().empty()) << what;
    EXPECT_TRUE(asset.tracksWithMediaType(MediaType::video).empty()) << what;
    EXPECT_TRUE(asset.tracksWithMediaType(MediaType::audio).empty()) << what;
    EXPECT_EQ(asset.duration(), MediaTime::zero()) << what;
    EXPECT_FALSE(asset.creationDate()) << what;
    EXPECT_FALSE(asset.isExportable()) << what;
    EXPECT_FALSE(asset.error().empty()) << what;
}

// Copies at most the first bytes bytes. Writing gcount() rather than bytes keeps a source shorter
// than that from being padded with zeros.
void copyFile(const std::string& from, const std::string& to, std::uintmax_t bytes) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    std::vector<char> data(bytes);
    in.read(data.data(), static_cast<std::streamsize>(bytes));
    out.write(data.data(), in.gcount());
}

}  // namespace

TEST(MediaAsset, FindsTheTracksOfEveryKindOfSample) {
    for (const SampleMedia& entry : sampleMedia()) {
        const std::string path = samplePath(entry.name);
        ASSERT_FALSE(path.empty()) << "ffmpeg could not make " << entry.name;
        const MediaAsset asset = MediaAsset::open(path);
        SCOPED_TRACE(entry.name);
        const auto video = asset.tracksWithMediaType(MediaType::video);
        const auto audio = asset.tracksWithMediaType(MediaType::audio);
        EXPECT_EQ(static_cast<int>(video.size()), entry.videoTracks);
        EXPECT_EQ(static_cast<int>(audio.size()), entry.audioTracks);
        // Lossy codecs work in whole blocks, so the length may miss two seconds slightly: one MP3
        // block of 1152 samples at 44.1 kHz is already 26 ms.
        EXPECT_NEAR(asset.duration().seconds(), kSampleSeconds, 0.06);
        EXPECT_TRUE(asset.duration().isValid());
        // The catalogue's frameRate belongs to the first video track, or to the first audio track
        // where there is no video, so the same choice is made here.
        const auto& first = video.empty() ? audio : video;
        ASSERT_FALSE(first.empty());
        EXPECT_NEAR(first[0].nominalFrameRate, entry.frameRate, 0.01);
        EXPECT_TRUE(asset.isExportable());
        EXPECT_TRUE(asset.error().empty());
    }
}

TEST(MediaAsset, DurationIsExact) {
    // Two seconds of 44.1 kHz PCM are 88200 samples, not a rounded double.
    const MediaAsset wav = MediaAsset::open(samplePath("s16_44k_mono.wav"));
    EXPECT_TRUE(sameTime(wav.duration(), MediaTime::make(2, 1)))
        << wav.duration().value << "/" << wav.duration().timescale;

    // The movie lasts as long as its longest track, to the tick.
    const MediaAsset movie = MediaAsset::open(samplePath("h264_pcm.mov"));
    // The double seconds only pick the longest track; the comparison after the loop uses its exact
    // value and timescale.
    MediaTime longest = MediaTime::zero();
    for (const MediaTrack& track : movie.tracks())
        if (track.duration.seconds() > longest.seconds()) longest = track.duration;
    EXPECT_TRUE(sameTime(movie.duration(), longest));

    // A transport stream starts its clock late; the length runs from its first
    // track's start to its last track's end.
    const MediaAsset stream = MediaAsset::open(samplePath("h264_ac3.mts"));
    EXPECT_GT(stream.duration().seconds(), kSampleSeconds - 0.001);
    // A length counted from zero would include the stream's late start and break this upper bound.
    EXPECT_LT(stream.duration().seconds(), kSampleSeconds + 0.05);
}

TEST(MediaAsset, ListsTracksInTheFilesOrder) {
    // The -map order (audio, video, audio) differs from the order of the inputs (audio, audio,
    // video), so listing by input or by type would fail.
    const std::string path = fixture(
        "audio_first.mov", join({lavfi("sine=f=440:d=2"), lavfi("sine=f=880:d=2:sample_rate=22050"),
                                 lavfi("testsrc2=size=96x64:rate=30:duration=2"),
                                 {"-map", "0:a", "-map", "2:v", "-map", "1:a", "-c:a", "pcm_s16le", "-c:v",
                                  "libx264", "-preset", "ultrafast"}}));
    const MediaAsset asset = MediaAsset::open(path);
    ASSERT_EQ(asset.tracks().size(), 3u);
    EXPECT_EQ(asset.tracks()[0].type, MediaType::audio);
    EXPECT_EQ(asset.tracks()[1].type, MediaType::video);
    EXPECT_EQ(asset.tracks()[2].type, MediaType::audio);
    const auto audio = asset.tracksWithMediaType(MediaType::audio);
    ASSERT_EQ(audio.size(), 2u);
    EXPECT_EQ(audio[0].streamIndex, 0);
    EXPECT_EQ(audio[0].sampleRate, 44100);
    // streamIndex counts all streams of the file, so the second audio track has 2, not 1.
    EXPECT_EQ(audio[1].streamIndex, 2);
    EXPECT_EQ(audio[1].sampleRate, 22050);
    const auto video = asset.tracksWithMediaType(MediaType::video);
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(video[0].streamIndex, 1);
    EXPECT_FLOAT_EQ(video[0].nominalFrameRate, 30);
    EXPECT_EQ(video[0].width, 96);
}

TEST(MediaAsset, CoverArtIsNoPictureTrack) {
    const MediaAsset asset = MediaAsset::open(samplePath("covered.mp3"));
    EXPECT_TRUE(asset.tracksWithMediaType(MediaType::video).empty());
    EXPECT_EQ(asset.tracks().size(), 2u) << "the picture is still among all tracks";
}

TEST(MediaAsset, CreationDateIsTheContainersOwn) {
    const MediaAsset dated = MediaAsset::open(samplePath("h264_aac.mp4"));
    ASSERT_TRUE(dated.creationDate());
    EXPECT_DOUBLE_EQ(*dated.creationDate(), 1614834367.0);  // 2021-03-04T05:06:07Z

    // The recipes of these samples set no creation_time, so the date must stay empty and not fall
    // back to the time the file was made.
    for (const char* name : {"h264_pcm.mov", "s16_44k_mono.wav", "flac_48k.flac"})
        EXPECT_FALSE(MediaAsset::open(samplePath(name)).creationDate()) << name;
}

TEST(MediaAsset, AnythingButReadableMediaIsAnAssetWithoutTracks) {
    const std::string folder = scratchFolder("asset-no-media");
    const std::string movie = samplePath("h264_aac.mp4");
    {
        std::ofstream(folder + "/notes.mp4") << "these are not moving pictures\n";
        std::ofstream(folder + "/empty.mov");
        // The enclosing block closes this stream, so its bytes are on disk before any asset opens
        // the file.
        std::ofstream noise(folder + "/noise.wav", std::ios::binary);
        // A fixed formula gives the same noise on each run; for i = 1 it is 7919 >> 3 = 989,
        // stored as the byte 221.
        for (int i = 0; i < 5000; ++i) noise.put(static_cast<char>((i * 7919) >> 3));
    }
    // Without its index at the end the movie's data cannot be read.
    copyFile(movie, folder + "/truncated.mp4", fs::file_size(movie) / 2);
    // ffmpeg can make and decode a still and an animation, yet both must count as no media.
    ASSERT_TRUE(runFfmpeg(join({lavfi("color=red:size=64x48:d=0.04"), {"-frames:v", "1", folder + "/photo.jpg"}})));
    ASSERT_TRUE(runFfmpeg(join({lavfi("color=red:size=64x48:d=0.2"), {folder + "/animation.gif"}})));
    fs::create_directory(folder + "/folder.mov");
    // Nothing ever writes to this pipe. A plain blocking open for reading would wait for a writer
    // forever, so the asset has to turn it down without waiting.
    ASSERT_EQ(::mkfifo((folder + "/pipe.mov").c_str(), 0600), 0);

    for (const char* name : {"notes.mp4", "empty.mov", "noise.wav", "truncated.mp4", "photo.jpg", "animation.gif",
                             "folder.mov", "pipe.mov", "missing.mov"})
        expectNoMedia(MediaAsset::open(folder + "/" + name), name);
    expectNoMedia(MediaAsset::open(""), "empty path");
    fs::remove_all(folder);
}

TEST(MediaAsset, OddFileNamesAreJustNames) {
    const std::string folder = scratchFolder("asset-names");
    const std::string movie = samplePath("h264_aac.mp4");
    // Handed on carelessly, these could be read as an option (-dash), a protocol (file:, take:) or
    // a numbered sequence (%d).
    for (const char* name : {"take 1.mp4", "it's \"the\" take.mp4", "line\nbreak.mp4", "-dash.mp4",
                             "file:take.mp4", "take:2.mp4", "%d.mp4"}) {
        const std::string path = folder + "/" + name;
        fs::copy_file(movie, path);
        const MediaAsset asset = MediaAsset::open(path);
        EXPECT_EQ(asset.tracksWithMediaType(MediaType::video).size(), 1u) << name;
        EXPECT_EQ(asset.tracksWithMediaType(MediaType::audio).size(), 1u) << name;
    }
    // A relative name that looks like an option or a protocol.
    const fs::path before = fs::current_path();
    // The current folder belongs to the whole process. The checks below use EXPECT, so a failed
    // one still reaches the line that restores it.
    fs::current_path(folder);
    EXPECT_EQ(MediaAsset::open("take:2.mp4").tracks().size(), 2u);
    EXPECT_EQ(MediaAsset::open("-dash.mp4").tracks().size(), 2u);
    fs::current_path(before);
    fs::remove_all(folder);
}
