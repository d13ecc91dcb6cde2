// The composition: the placement of the recording by the offset, in exact
// media time, and the composition built from real files.
#include "composition.h"

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio_placement.h"
#include "captured_log.h"
#include "pcm_audio_source.h"
#include "media_fixtures.h"
#include "sample_media.h"
#include "time_arithmetic.h"

namespace brindle::media {
namespace {

using testing::fixture;
using testing::join;
using testing::lavfi;
using testing::samplePath;

// Whole seconds are exact in whatever timescale is given; the default of 600 differs from the
// audio's 48000, so tests that mix the two also exercise conversion.
MediaTime seconds(int64_t s, int32_t timescale = 600) { return MediaTime::make(s * timescale, timescale); }

::testing::AssertionResult sameTime(const MediaTime& actual, const MediaTime& expected) {
    // Equality here is by instant, not by fields: 600/600 and 48000/48000 count as the same time.
    // On failure both fractions are printed unreduced, which shows the timescale each side ended
    // up in.
    if (compareTimes(actual, expected) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.value << "/" << actual.timescale << " is not " << expected.value
                                         << "/" << expected.timescale;
}

TEST(TimeArithmetic, MixedTimescalesStayExact) {
    const MediaTime sixty = seconds(60, 600);
    const MediaTime frame = MediaTime::make(1152, 48000);
    const MediaTime difference = subtractTimes(sixty, frame);
    // 60 s at 600 is 2880000 ticks at 48000, so the difference is 2878848/48000, and adding the
    // frame back must lose nothing.
    EXPECT_TRUE(sameTime(difference, MediaTime::make(60 * 48000 - 1152, 48000)));
    EXPECT_TRUE(sameTime(addTimes(difference, frame), sixty));
    // Cross-multiplied, the two sides are 1000000000 and 999999999: one unit apart, and the order
    // must still come out right.
    EXPECT_EQ(compareTimes(MediaTime::make(1, 3), MediaTime::make(333333333, 1000000000)), 1);
    EXPECT_EQ(compareTimes(MediaTime::make(44100, 44100), MediaTime::make(48000, 48000)), 0);
    // 44.1 kHz and 48 kHz meet exactly at their least common multiple.
    EXPECT_EQ(subtractTimes(MediaTime::make(1, 44100), MediaTime::make(1, 48000)).timescale, 7056000);
    EXPECT_EQ(rescaleTime(MediaTime::make(1152, 48000), 1, 44100), 1058);  // 1058.4 rounded
    EXPECT_FALSE(timeWithSeconds(std::nan(""), 48000).isValid());
}

TEST(AudioPlacement, OneFrameIs1152Over48000Seconds) {
    // The shift is a magnitude: both signs give 24 ms, and the direction is left to the placement.
    // 250 frames give 250 * 1152 = 288000 ticks, or 6 s.
    EXPECT_EQ(shiftForOffset(1.0f), MediaTime::make(1152, 48000));
    EXPECT_EQ(shiftForOffset(-1.0f), MediaTime::make(1152, 48000));
    EXPECT_EQ(shiftForOffset(250.0f), MediaTime::make(6 * 48000, 48000));
}

// One row for the frame-offset form. A positive offset skips the recording's head, a negative one
// delays its start in the movie. The last three times are read only when inserts is true.
struct PlacementCase {
    const char* name;
    int64_t audioSeconds;
    float offset;
    bool inserts;
    double sourceStart, length, insertAt;  // seconds
    // True in the rows where the recording is exactly as long as the movie plus the shift, 66 s =
    // 60 + 6, for either sign of the offset.
    bool theSame;
};

TEST(AudioPlacement, PlacesTheRecordingByTheOffset) {
    const MediaTime video = seconds(60);
    const std::vector<PlacementCase> cases = {
        {"recording longer than the rest of the movie", 80, 250, true, 6, 60, 0, false},
        {"recording ends before the movie: the end is silent", 50, 250, true, 6, 44, 0, false},
        {"recording ends with the movie", 66, 250, true, 6, 60, 0, true},
        {"recording starts later: the start is silent", 80, -250, true, 0, 54, 6, false},
        {"later start, recording ends 6 s after the movie", 66, -250, true, 0, 54, 6, true},
        {"later start, recording shorter: clipped to its end", 30, -250, true, 0, 30, 6, false},
        {"zero offset", 80, 0, true, 0, 60, 0, false},
        {"offset beyond the recording", 5, 250, false, 0, 0, 0, false},
        {"offset beyond the movie", 80, -2500, false, 0, 0, 0, false},
    };
    // The length is the smaller of what is left of the recording and what is left of the movie.
    // With 50 s and +250 frames that is min(50 - 6, 60) = 44; with 80 s and -250 it is min(80, 60
    // - 6) = 54. The -2500 row sits on the boundary: its shift is exactly 60 s, which leaves no
    // movie to fill.
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        const AudioPlacement placement = placeAudio(video, seconds(c.audioSeconds, 48000), c.offset);
        EXPECT_EQ(placement.theSame, c.theSame);
        ASSERT_EQ(placement.inserts, c.inserts);
        // A placement that inserts nothing must give a reason, and its ranges are not checked.
        if (!c.inserts) {
            EXPECT_FALSE(placement.whyNothing.empty());
            continue;
        }
        EXPECT_TRUE(sameTime(placement.sourceRange.start, timeWithSeconds(c.sourceStart, 48000)));
        EXPECT_TRUE(sameTime(placement.sourceRange.duration, timeWithSeconds(c.length, 48000)));
        EXPECT_TRUE(sameTime(placement.insertTime, timeWithSeconds(c.insertAt, 48000)));
    }
}

// 24 ms is 14.4 ticks at the inputs' timescale of 600, so the results are exact only if the
// arithmetic moves to a finer timescale. The later start costs the range one frame; the earlier
// one costs nothing, since 80 s leaves enough recording to fill the movie.
TEST(AudioPlacement, OneFrameShiftIsExactInTheRanges) {
    const AudioPlacement later = placeAudio(seconds(60), seconds(80), -1.0f);
    EXPECT_TRUE(sameTime(later.insertTime, MediaTime::make(1152, 48000)));
    EXPECT_TRUE(sameTime(later.sourceRange.duration, MediaTime::make(60 * 48000 - 1152, 48000)));
    const AudioPlacement earlier = placeAudio(seconds(60), seconds(80), 1.0f);
    EXPECT_TRUE(sameTime(earlier.sourceRange.start, MediaTime::make(1152, 48000)));
    EXPECT_TRUE(sameTime(earlier.sourceRange.duration, seconds(60)));
}

// Ordered comparisons with NaN are false, so a test of the offset's sign alone would not catch it.
TEST(AudioPlacement, NotANumberInsertsNothing) {
    EXPECT_FALSE(placeAudio(seconds(60), seconds(80), std::nanf("")).inserts);
}

struct ExactCase {
    const char* name;
    double audioSeconds;
    // Offset in seconds, then drift in parts per million; a positive drift means the recording's
    // clock runs fast.
    RecordingTiming timing;
    int32_t rate;
    // Expected, in ticks of rate.
    int64_t sourceStart, sourceLength, insertAt;
};

// The exact form: offsets in seconds land on the recording's own samples,
// a recording that covers part of the movie is placed where it covers, and a
// drift stretches the range so that it ends with the movie.
TEST(AudioPlacement, ExactOffsetsLandOnTheRecordingsOwnSamples) {
    const MediaTime video = seconds(60);
    const std::vector<ExactCase> cases = {
        {"between two grid steps", 80, {6.0137, 0}, 48000, 288658, 60 * 48000, 0},
        {"recorder started 3 ms after the camera", 80, {-0.003, 0}, 48000, 0, 60 * 48000 - 144, 144},
        {"recorder started 7 ms before the camera", 80, {0.007, 0}, 48000, 336, 60 * 48000, 0},
        {"at 44.1 kHz, to the nearest sample", 80, {0.024, 0}, 44100, 1058, 60 * 44100, 0},
        {"covers the middle only: silent head and tail", 20, {-1.5, 0}, 48000, 0, 20 * 48000, 72000},
        {"starts before, ends before the movie", 30, {2.5, 0}, 48000, 120000, 27 * 48000 + 24000, 0},
        {"recorder clock 100 ppm fast: 60.006 s of it", 80, {2.0, 100}, 48000, 96000, 2880288, 0},
        {"recorder clock 50 ppm slow, started later", 80, {-1.0, -50}, 48000, 0, 2831856, 48002},
        {"drift and a recording that ends early", 30, {2.0, 100}, 48000, 96000, 28 * 48000, 0},
    };
    for (const ExactCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The offset is counted on the recording's clock, so a delay is divided by the speed: 1.0
        // / 0.99995 s is 48002.4 ticks, hence 48002. The length is multiplied by it: 60 s at
        // 1.0001 takes 60.006 s of recording, or 2880288 ticks. A skipped head stays undivided, so
        // 2.0 s is 96000 ticks even with drift.
        const AudioPlacement placement = placeAudio(video, timeWithSeconds(c.audioSeconds, 48000), c.timing, c.rate);
        ASSERT_TRUE(placement.inserts) << placement.whyNothing;
        EXPECT_EQ(placement.speed, 1 + c.timing.driftPpm * 1e-6);
        EXPECT_EQ(rescaleTime(placement.sourceRange.start, 1, c.rate), c.sourceStart);
        // One tick of slack, because the length passes through the speed and is rounded; the start
        // and the insert time must match to the tick.
        EXPECT_NEAR(rescaleTime(placement.sourceRange.duration, 1, c.rate), c.sourceLength, 1);
        EXPECT_EQ(rescaleTime(placement.insertTime, 1, c.rate), c.insertAt);
        // Never past the movie's end, however fast the recording plays.
        const MediaTime end = placedEnd(placement.insertTime, placement.sourceRange.duration, placement.speed);
        EXPECT_LE(rescaleTime(end, 1, c.rate), 60 * c.rate);
    }
    // Starting 61 s into a 60 s movie leaves nothing to place.
    EXPECT_FALSE(placeAudio(video, seconds(80), RecordingTiming{-61, 0}, 48000).inserts);
    EXPECT_FALSE(placeAudio(video, seconds(80), RecordingTiming{std::nan(""), 0}, 48000).inserts);
}

// insert and end are movie time, start and length are recording time; speed links the two. The
// silent tail has no field of its own: it is total - silent - frames, 24000 in the first row.
struct CutCase {
    const char* name;
    double insert, start, length, speed, end;  // seconds; the picture ends at end
    int64_t silent, first, frames, total;      // frames at 48 kHz
};

// The PCM track the export writes: silence, the recording, silence again to
// the picture's end, never longer than the picture.
TEST(AudioPlacement, PcmTrackSpansThePicture) {
    const std::vector<CutCase> cases = {
        {"covers the middle", 0.5, 0, 1, 1, 2, 24000, 0, 48000, 96000},
        {"recording longer than the picture", 0, 1, 3, 1, 2, 0, 48000, 96000, 96000},
        {"played 100 ppm fast: as long in the movie", 0, 0, 1.0001, 1.0001, 2, 0, 0, 48000, 96000},
        {"starts after the picture ends", 3, 0, 1, 1, 2, 96000, 0, 0, 96000},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        CompositionTrack track;
        track.insertTime = timeWithSeconds(c.insert, 48000);
        // The length uses a timescale of 480000 because 1.0001 s is 48004.8 ticks at 48000 but
        // exactly 480048 here. Divided by the speed it gives 48000 frames, so frames counts
        // output, not source samples.
        track.sourceRange = {timeWithSeconds(c.start, 48000), timeWithSeconds(c.length, 480000)};
        track.speed = c.speed;
        const PcmCut cut = pcmCutFor(track, 48000, timeWithSeconds(c.end, 48000));
        // Leading silence is capped at the picture's end: an insert at 3 s in a 2 s picture gives
        // 96000 silent frames, not 144000, and no recording.
        EXPECT_EQ(cut.silentFrames, c.silent);
        EXPECT_EQ(cut.firstFrame, c.first);
        EXPECT_EQ(cut.frames, c.frames);
        EXPECT_EQ(cut.totalFrames, c.total);
    }
}

class CompositionFromFiles : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the capture is in place before the body
    // runs and is not shared between tests.
    brindle::testing::CapturedLog journal;
};

TEST_F(CompositionFromFiles, TakesTheFirstTracksOfEachFile) {
    const std::string movie = samplePath("h264_two_tracks.mov");
    const std::string recording = samplePath("s16_44k_mono.wav");
    ASSERT_FALSE(movie.empty());
    ASSERT_FALSE(recording.empty());
    const std::optional<Composition> composition =
        doo::createCompositionWithSourceVideoFile(movie, recording, -10.0f);
    ASSERT_TRUE(composition);
    EXPECT_EQ(composition->video.sourcePath, movie);
    EXPECT_EQ(composition->video.sourceStreamIndex, 0);
    EXPECT_TRUE(sameTime(composition->video.insertTime, MediaTime::zero()));
    EXPECT_TRUE(isPositive(composition->duration()));
    // Must stop here when there is no audio, as the lines below dereference it.
    ASSERT_TRUE(composition->audio);
    EXPECT_EQ(composition->audio->sourcePath, recording);
    EXPECT_EQ(composition->audio->sourceStreamIndex, 0);
    EXPECT_TRUE(sameTime(composition->audio->insertTime, MediaTime::make(240 * 48, 48000)));  // 0.24 s
    // The recording lasts as long as the movie, so the range ends with it.
    EXPECT_TRUE(sameTime(addTimes(composition->audio->insertTime, composition->audio->sourceRange.duration),
                         composition->duration()));
}

TEST_F(CompositionFromFiles, MissingTrackFailsWithALogLine) {
    const std::string movie = samplePath("h264_aac.mp4");
    const std::string recording = samplePath("s16_44k_mono.wav");
    const std::string silent = samplePath("silent.mp4");
    // The recording stands in for the movie: a readable file, but one without a video track.
    EXPECT_FALSE(doo::createCompositionWithSourceVideoFile(recording, recording, 1.0f));
    std::vector<std::string> lines = journal.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("no video track in " + recording), std::string::npos) << lines.back();
    EXPECT_FALSE(doo::createCompositionWithSourceVideoFile(movie, silent, 1.0f));
    // lines is a copy, so it has to be fetched again to see what the second call logged.
    lines = journal.lines();
    EXPECT_NE(lines.back().find("no audio track in " + silent), std::string::npos) << lines.back();
    EXPECT_FALSE(doo::createCompositionWithSourceVideoFile(movie, "/no/such/file.wav", 1.0f));
}

TEST_F(CompositionFromFiles, NothingToInsertLeavesTheMovieSilentAndSaysWhy) {
    const std::string movie = samplePath("h264_aac.mp4");
    const std::string recording = samplePath("s16_44k_mono.wav");
    // 1000 frames are 24 s, far past the two-second files.
    const std::optional<Composition> composition = doo::createCompositionWithSourceVideoFile(movie, recording, -1000);
    // Unlike a missing track, an offset that leaves nothing to insert is not a failure: the
    // composition exists with its audio empty, and the reason goes to the log.
    ASSERT_TRUE(composition);
    EXPECT_FALSE(composition->audio);
    const std::vector<std::string> lines = journal.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("the audio starts after the end of the movie"), std::string::npos) << lines.back();
}

// The expected value comes from the user database rather than from HOME, which the environment can
// set to something else.
TEST(RealHomeDirectory, IsTheUserDatabaseEntry) {
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(doo::RealHomeDirectory(), entry->pw_dir);
}

}  // namespace
}  // namespace brindle::media
