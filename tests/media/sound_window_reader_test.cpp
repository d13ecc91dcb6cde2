// Windows of sound decoded for the alignment code: every sample where the
// demuxer's timestamps put it, in every container a user brings, at any rate.
#include "sound_window_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "media_fixtures.h"

using namespace brindle::media;
using namespace brindle::media::testing;

namespace {

// One window from a file opened for it alone; errors as values.
struct SoundWindowResult {
    brindle::align::SoundWindow window;
    std::string error;  // empty when the window was read
    bool ok() const { return error.empty(); }
};
// Opens a fresh reader for each call, so no position or state carries over from an earlier window.
// The read is tried only if the open succeeded.
SoundWindowResult readSoundWindow(const std::string& path, SoundTracks tracks, double startSeconds, double seconds,
                                  int sampleRate) {
    SoundWindowResult result;
    SoundWindowReader reader;
    if (!reader.open(path, tracks) || !reader.read(startSeconds, seconds, sampleRate, result.window)) {
        result.error = reader.error();
        // ok() judges by the error text alone, so a failure that left no text must be given one or
        // it would pass for success.
        if (result.error.empty()) result.error = "cannot read the sound of \"" + path + "\"";
    }
    return result;
}

// A one-sample click at `at` seconds of a `rate` Hz sound lasting 3 s.
std::string click(int rate, double at) {
    // The expression is 0.9 at one sample number and 0 elsewhere; at 1.0 s of 44100 Hz that number
    // is 44100. The escaped commas stay inside the expression instead of separating filters.
    return "aevalsrc=exprs='if(eq(n\\," + std::to_string(std::llround(at * rate)) + ")\\,0.9\\,0)':s=" +
           std::to_string(rate) + ":d=3";
}

// The time of the window's loudest sample, between samples by a parabola
// through it and its neighbours.
double loudest(const brindle::align::SoundWindow& w) {
    // The search leaves out the first and last sample so that both neighbours of the best one
    // exist. The window needs at least three samples.
    size_t best = 1;
    for (size_t i = 1; i + 1 < w.samples.size(); ++i)
        if (std::fabs(w.samples[i]) > std::fabs(w.samples[best])) best = i;
    const double left = w.samples[best - 1], top = w.samples[best], right = w.samples[best + 1];
    const double curvature = left - 2 * top + right;
    // This is the offset of the parabola's top from the middle sample. With 0.2, 0.8, 0.4 the
    // curvature is -1.0 and the offset 0.5 * (0.2 - 0.4) / -1.0 = 0.1 samples to the right. A flat
    // stretch has no curvature and would divide by zero, so it gets 0.
    const double fraction = curvature != 0 ? 0.5 * (left - right) / curvature : 0.0;
    return w.startSeconds + (static_cast<double>(best) + fraction) / w.sampleRate;
}

TEST(SoundWindowReader, PlacesSoundByItsTimestampsInEveryContainerAndRate) {
    const std::vector<std::string> picture = lavfi("testsrc=size=96x64:rate=10:duration=3");
    struct Case {
        const char* name;
        std::string path;
        double clickAt;  // on the file's timeline
    };
    // All clicks sit at 1.0 s of their own sound. In the last case the sound is shifted by 0.5 s
    // against the picture, so on the file's timeline its click lies at 1.5 s.
    const Case cases[] = {
        {"44.1 kHz WAV", fixture("click44.wav", join({lavfi(click(44100, 1.0)), {"-c:a", "pcm_s16le"}})), 1.0},
        {"24-bit PCM beside a picture", fixture("click-pcm.mov", join({lavfi(click(48000, 1.0)), picture,
                                                                      {"-c:v", "libx264", "-preset", "ultrafast",
                                                                       "-c:a", "pcm_s24le"}})), 1.0},
        {"AAC beside a picture (encoder delay hidden by the container)",
         fixture("click-aac.mp4",
                 join({lavfi(click(48000, 1.0)), picture, {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}})),
         1.0},
        {"Matroska: timestamps in milliseconds, samples counted",
         fixture("click-ms.mka", join({lavfi(click(44100, 1.0)), {"-c:a", "pcm_s16le", "-frame_size", "1000"}})), 1.0},
        {"sound that starts 0.5 s after the picture",
         fixture("click-late.mov", join({picture, {"-itsoffset", "0.5"}, lavfi(click(48000, 1.0)),
                                         {"-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset", "ultrafast",
                                          "-c:a", "pcm_s16le"}})),
         1.5},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.path.empty()) << c.name;
        for (int rate : {8000, 44100, 48000}) {
            // The second start falls between samples: 0.61234 s at 8000 Hz is sample 4898.72. Both
            // windows last 1.2 s and so contain a click at 1.0 s as well as one at 1.5 s.
            for (double start : {0.6, 0.61234}) {
                const SoundWindowResult r = readSoundWindow(c.path, SoundTracks::allMixed, start, 1.2, rate);
                ASSERT_TRUE(r.ok()) << c.name << ": " << r.error;
                EXPECT_EQ(r.window.sampleRate, rate);
                EXPECT_EQ(r.window.samples.size(), static_cast<size_t>(std::llround(1.2 * rate))) << c.name;
                // The window may begin on a neighbouring sample, but it must say where; loudest()
                // counts from the reported start, not from the requested one.
                EXPECT_NEAR(r.window.startSeconds, start, 1.0 / rate) << c.name;
                // A quarter of a sample is about 31 microseconds at 8000 Hz, so being off by a
                // single sample fails.
                EXPECT_NEAR(loudest(r.window), c.clickAt, 0.25 / rate) << c.name << " at " << rate << " Hz";
            }
        }
    }
}

TEST(SoundWindowReader, MixesAllTracksOrReadsTheFirstAlone) {
    // The tracks differ in sample rate as well as in click time, so a mix has to bring 48000 and
    // 32000 Hz to one rate before adding them.
    const std::string path = fixture(
        "click-two-tracks.mka", join({lavfi(click(48000, 1.0)), lavfi(click(32000, 2.0)),
                                      {"-map", "0:a", "-map", "1:a", "-c:a", "pcm_s16le"}}));
    ASSERT_FALSE(path.empty());
    const auto peakNear = [](const brindle::align::SoundWindow& w, double at) {
        // For a click at 1.0 s in a window from 0.5 s at 16000 Hz this is sample 8000, and 7997 to
        // 8003 are searched. at() throws if the window is too short, instead of reading past its
        // end.
        const long i = std::lround((at - w.startSeconds) * w.sampleRate);
        float peak = 0;
        for (long k = i - 3; k <= i + 3; ++k) peak = std::max(peak, std::fabs(w.samples.at(k)));
        return peak;
    };
    const SoundWindowResult mixed = readSoundWindow(path, SoundTracks::allMixed, 0.5, 2.0, 16000);
    const SoundWindowResult first = readSoundWindow(path, SoundTracks::firstOnly, 0.5, 2.0, 16000);
    ASSERT_TRUE(mixed.ok() && first.ok());
    // Bringing a one-sample click down to 16 kHz spreads it out and lowers its peak, so the bound
    // lies far below the original 0.9.
    EXPECT_GT(peakNear(mixed.window, 1.0), 0.1);
    EXPECT_GT(peakNear(mixed.window, 2.0), 0.1);
    EXPECT_GT(peakNear(first.window, 1.0), 0.1);
    // The second track's click must be absent here, which shows that firstOnly does not mix it in.
    EXPECT_LT(peakNear(first.window, 2.0), 0.01);
}

TEST(SoundWindowReader, OutsideTheSoundAndBadFiles) {
    const std::string path = fixture("click44.wav", join({lavfi(click(44100, 1.0)), {"-c:a", "pcm_s16le"}}));
    // One reader serves all the windows below, so they also show that a read does not depend on
    // where the last one ended.
    SoundWindowReader reader;
    ASSERT_TRUE(reader.open(path, SoundTracks::allMixed));
    EXPECT_EQ(reader.nativeSampleRate(), 44100);
    EXPECT_NEAR(reader.soundEndSeconds(), 3.0, 1e-3);
    brindle::align::SoundWindow w;
    // Half before the start: zeros there, the click still in place after.
    ASSERT_TRUE(reader.read(-0.5, 2.0, 8000, w));
    EXPECT_NEAR(loudest(w), 1.0, 0.25 / 8000);
    // Half a second at 8000 Hz is 4000 samples before the file begins. Only the first 3000 are
    // checked, which leaves a margin of 1000 before the sound starts.
    EXPECT_TRUE(std::all_of(w.samples.begin(), w.samples.begin() + 3000, [](float s) { return s == 0.0f; }));
    // Wholly past the end: silence, not an error.
    ASSERT_TRUE(reader.read(10.0, 1.0, 8000, w));
    EXPECT_EQ(w.samples.size(), 8000u);
    EXPECT_TRUE(std::all_of(w.samples.begin(), w.samples.end(), [](float s) { return s == 0.0f; }));
    // Reading again, backwards, gives the same window.
    ASSERT_TRUE(reader.read(0.9, 0.2, 8000, w));
    EXPECT_NEAR(loudest(w), 1.0, 0.25 / 8000);

    const std::string silentMovie = fixture(
        "no-sound.mp4", join({lavfi("testsrc=size=96x64:rate=10:duration=1"), {"-c:v", "libx264", "-preset", "ultrafast"}}));
    // A missing file, a movie without an audio track and a folder must all fail, unlike a window
    // past the end, which is silence.
    for (const std::string& bad : {std::string("/nonexistent/take.mov"), silentMovie, std::string("/tmp")}) {
        const SoundWindowResult r = readSoundWindow(bad, SoundTracks::allMixed, 0, 1, 8000);
        EXPECT_FALSE(r.ok()) << bad;
        EXPECT_FALSE(r.error.empty()) << bad;
    }
}

}  // namespace
