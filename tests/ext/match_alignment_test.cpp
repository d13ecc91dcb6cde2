// The offset of a match made exact, on scenes cut from real music whose truth
// is known to the sample: the whole comparison (analysis, landmark matcher)
// and then the refinement and the drift measurement.
#include "match_alignment.h"

#include <gtest/gtest.h>

#include <cmath>

#include "clip.h"
#include "clip_analysis.h"
#include "ext_fixture.h"
#include "fingerprint.h"
#include "music_scene.h"

namespace brindle::ext {
namespace {

using testing::MusicScene;
using testing::MusicSceneFiles;

class MatchAlignmentTest : public testing::ExtTest {
protected:
    // The scene's files, skipping the test when the music is not installed.
    MusicSceneFiles scene(const MusicScene& s) {
        const MusicSceneFiles files = testing::musicScene(s);
        if (files.movie.empty()) ADD_FAILURE() << "drascula-music and espeak-ng are needed (scripts/setup.sh)";
        return files;
    }
    // The job's comparison of the movie with the recording.
    Clip::Comparison compare(const MusicSceneFiles& files) {
        const auto movie = Clip::initWithFileUrl(files.movie);
        const auto recording = Clip::initWithFileUrl(files.recording);
        std::ostream discard(nullptr);
        EXPECT_TRUE(analyseClipNow(movie, discard) && analyseClipNow(recording, discard));
        return movie->compareToClip(recording, 0.5f, discard);
    }
};

TEST_F(MatchAlignmentTest, RefinesEveryKindOfStartToTheSample) {
    struct Case {
        const char* name;
        MusicScene scene;
    };
    const Case cases[] = {
        {"offset between two 24 ms steps", {.cameraStart = 20.0123, .recorderStart = 10}},
        {"recorder and camera started together", {.cameraStart = 10, .recorderStart = 10}},
        {"recorder started 3 ms after the camera", {.cameraStart = 10, .recorderStart = 10.003}},
        {"recorder started 7 ms before the camera", {.cameraStart = 10, .recorderStart = 9.993}},
        {"recorder started 10 ms after the camera", {.cameraStart = 10, .recorderStart = 10.010}},
        {"recorder started 2.5117 s into the take", {.cameraStart = 10, .recorderStart = 12.5117}},
        {"recorder stopped half-way through the take",
         {.cameraStart = 20, .cameraSeconds = 20, .recorderStart = 15, .recorderSeconds = 15}},
        {"camera in a hall, 3 dB above its noise", {.cameraStart = 30.0071, .noise = 0.1, .hall = true}},
    };
    for (const Case& c : cases) {
        const MusicSceneFiles files = scene(c.scene);
        if (files.movie.empty()) return;
        const Clip::Comparison match = compare(files);
        ASSERT_TRUE(match.matched) << c.name;
        // The matcher's offset is within a few of its 24 ms steps of the truth.
        EXPECT_NEAR(units::framesToSeconds(match.offset), files.offsetSeconds, 0.1) << c.name;

        const MatchAlignment a = alignMatch(files.movie, files.recording, units::framesToSeconds(match.offset));
        EXPECT_TRUE(a.refined) << c.name << ": " << a.note;
        // The camera's low-pass alone shifts its sound by about 0.1 ms.
        EXPECT_NEAR(a.offsetSeconds, files.offsetSeconds, 0.0004) << c.name << ": " << a.note;
        EXPECT_FALSE(a.driftApplied) << c.name << ": " << a.note;
        EXPECT_LT(std::fabs(a.driftPpm), 20) << c.name << ": " << a.note;
    }
}

// Camera and recorder clocks 100 ppm apart over three minutes: 18 ms by the end.
TEST_F(MatchAlignmentTest, MeasuresAndCorrectsClockDrift) {
    const MusicSceneFiles files = scene(
        {.cameraStart = 8, .cameraSeconds = 180, .recorderStart = 2, .recorderSeconds = 190, .recorderRate = 48005,
         .track = 2});
    if (files.movie.empty()) return;
    const Clip::Comparison match = compare(files);
    ASSERT_TRUE(match.matched);
    const MatchAlignment a = alignMatch(files.movie, files.recording, units::framesToSeconds(match.offset));
    ASSERT_TRUE(a.refined) << a.note;
    EXPECT_TRUE(a.driftApplied) << a.note;
    EXPECT_FALSE(a.driftDoubtful) << a.note;
    EXPECT_NEAR(a.driftPpm, files.drift * 1e6, 2.0) << a.note;
    for (double t : {0.0, 90.0, 180.0}) {
        const double placed = t + a.offsetSeconds + a.driftPpm * 1e-6 * t;
        EXPECT_NEAR(placed, t * (1 + files.drift) + files.offsetSeconds, 0.0004) << "at " << t << " s: " << a.note;
    }
}

TEST_F(MatchAlignmentTest, WithoutAClearPeakTheMatchersOffsetStays) {
    const MusicSceneFiles files = scene({});
    if (files.movie.empty()) return;
    struct Case {
        const char* name;
        std::string recording;
        double offset;
    };
    const Case cases[] = {
        {"another piece of music", testing::unrelatedRecording(), 3.0},
        {"the right recording, a second off", files.recording, files.offsetSeconds + 1.0},
        {"no overlap at that offset", files.recording, 300.0},
        {"no such file", "/nonexistent/take.wav", 3.0},
    };
    for (const Case& c : cases) {
        const MatchAlignment a = alignMatch(files.movie, c.recording, c.offset);
        EXPECT_FALSE(a.refined) << c.name;
        EXPECT_EQ(a.offsetSeconds, c.offset) << c.name;
        EXPECT_EQ(a.driftPpm, 0) << c.name;
        EXPECT_NE(a.note.find("not refined"), std::string::npos) << c.name << ": " << a.note;
    }
}

// More landmark pairs in the window disagree with the matcher's offset than
// agree (a negative strength): the comparison lets the sound decide.
TEST_F(MatchAlignmentTest, AnOutvotedOffsetMatchesOnlyWhenTheSoundBearsItOut) {
    // The camera hears the music 4 dB below its noise: outvoted, yet right.
    const MusicSceneFiles noisy = scene({.cameraStart = 10, .recorderStart = 0, .recorderSeconds = 60, .noise = 0.2});
    if (noisy.movie.empty()) return;
    const Clip::Comparison right = compare(noisy);
    EXPECT_LT(right.strength, 0.0f);
    EXPECT_TRUE(right.matched);
    EXPECT_NEAR(units::framesToSeconds(right.offset), noisy.offsetSeconds, 0.1);

    // Landmarks planted so that 40 pairs agree on 100 frames and 60 scatter,
    // on a movie and a recording of different music: outvoted and wrong.
    const auto movie = Clip::initWithFileUrl(noisy.movie);
    const auto other = Clip::initWithFileUrl(testing::unrelatedRecording());
    movie->durationInFrames = 833;
    other->durationInFrames = 1666;
    std::uint64_t hash = 1'000'000'000;
    for (std::uint64_t i = 0; i < 40; ++i, ++hash) {
        other->maxesAsVector.push_back(fingerprint::par{200 + i, hash});
        movie->maxesAsVector.push_back(fingerprint::par{100 + i, hash});
    }
    for (std::uint64_t i = 0; i < 60; ++i, ++hash) {
        other->maxesAsVector.push_back(fingerprint::par{300 + i, hash});
        movie->maxesAsVector.push_back(fingerprint::par{800 - 2 * i, hash});
    }
    movie->maxesAsVector.push_back(fingerprint::par{833, 833});
    other->maxesAsVector.push_back(fingerprint::par{1666, 1666});
    movie->numberOfMaxes = static_cast<int32_t>(movie->maxesAsVector.size());
    other->numberOfMaxes = static_cast<int32_t>(other->maxesAsVector.size());
    std::ostream discard(nullptr);
    const Clip::Comparison wrong = movie->compareToClip(other, 0.5f, discard);
    EXPECT_EQ(wrong.offset, 100.0f);
    EXPECT_LT(wrong.strength, 0.0f);
    EXPECT_FALSE(wrong.matched);
    EXPECT_TRUE(movie->matchedClips.empty());
    EXPECT_EQ(countLines("outvoted offset refused by the sound: offset not refined: no clear correlation peak "
                         "within 150 ms of +2.400 s"),
              1);
}

}  // namespace
}  // namespace brindle::ext
