// The whole job on scenes cut from real music whose truth is known to the
// sample: matched, refined, placed (drift undone), checked and published, the
// new movie's sound is where it belongs from its first second to its last.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "ext_fixture.h"
#include "sync_job.h"
#include "music_scene.h"

namespace brindle::ext {
namespace {

namespace fs = std::filesystem;
using testing::MusicScene;
using testing::MusicSceneFiles;

constexpr int kRate = 8000;  // of testing::decodedSound

// The lag in milliseconds at which recording, from second r on, best matches
// written from second t on, over one second; NaN where either has no sound.
double lagMs(const std::vector<int16_t>& written, double t, const std::vector<int16_t>& recording, double r) {
    constexpr int kLength = kRate, kMaxLag = 40;  // 5 ms either way
    const long from = std::lround(t * kRate), at = std::lround(r * kRate);
    if (from < 0 || at < kMaxLag || from + kLength > static_cast<long>(written.size()) ||
        at + kMaxLag + kLength > static_cast<long>(recording.size()))
        return NAN;
    double best = 0;
    int bestLag = 0;
    for (int lag = -kMaxLag; lag <= kMaxLag; ++lag) {
        double sum = 0, energy = 0;
        for (int i = 0; i < kLength; ++i) {
            sum += double(written[from + i]) * recording[at + lag + i];
            energy += double(recording[at + lag + i]) * recording[at + lag + i];
        }
        const double score = energy > 0 ? sum / std::sqrt(energy) : 0;
        if (score > best) {
            best = score;
            bestLag = lag;
        }
    }
    return best > 0 ? bestLag * 1000.0 / kRate : NAN;
}

struct JobScene {
    const char* name;
    MusicScene scene;
    double coveredSeconds;  // of the movie, from its start, that the recording covers
    bool drift;
};

class SyncJobPlacement : public testing::ExtTest {};

TEST_F(SyncJobPlacement, WrittenSoundIsWithinAMillisecondFromStartToEnd) {
    const JobScene scenes[] = {
        {"recorder started 3 ms after the camera", {.cameraStart = 10, .recorderStart = 10.003}, 20, false},
        {"recorder stopped half-way through the take",
         {.cameraStart = 20, .cameraSeconds = 20, .recorderStart = 15, .recorderSeconds = 15},
         10,
         false},
        {"clocks 104 ppm apart over three minutes",
         {.cameraStart = 8, .cameraSeconds = 180, .recorderStart = 2, .recorderSeconds = 190, .recorderRate = 48005,
          .track = 2},
         180,
         true},
    };
    storeEmptyLocationList();
    storeStrength(0.5);
    int n = 0;
    for (const JobScene& s : scenes) {
        SCOPED_TRACE(s.name);
        const MusicSceneFiles files = testing::musicScene(s.scene);
        ASSERT_FALSE(files.movie.empty()) << "drascula-music is needed (scripts/setup.sh)";
        const std::string tag = std::to_string(n++);
        const std::string movie = place(files.movie, "take" + tag + ".mp4");
        const std::string recording = place(files.recording, "rec" + tag + ".wav");

        const auto job = syncAndWait({movie, recording});
        ASSERT_TRUE(job);
        ASSERT_EQ(job->outcomes().size(), 1u);
        const MovieOutcome outcome = job->outcomes()[0];
        ASSERT_EQ(outcome.kind, MovieOutcome::Kind::exported) << outcome.whyNotInSync;
        EXPECT_NEAR(outcome.offsetSeconds, files.offsetSeconds, 0.001);
        EXPECT_EQ(outcome.driftApplied, s.drift);

        const std::vector<int16_t> written = testing::decodedSound(outcome.outputPath);
        const std::vector<int16_t> original = testing::decodedSound(recording);
        // The sound track spans the picture, silent where the recording stops.
        EXPECT_NEAR(static_cast<double>(written.size()), s.scene.cameraSeconds * kRate, 8);
        for (const double t : {0.5, s.coveredSeconds / 2, s.coveredSeconds - 1.5}) {
            const double r = t * (1 + files.drift) + files.offsetSeconds;
            const double lag = lagMs(written, t, original, r);
            EXPECT_LE(std::fabs(lag), 1.0) << "at " << t << " s";
            std::printf("[ measured ] %s: at %.1f s the sound is %+.3f ms off\n", s.name, t, lag);
        }
        if (s.coveredSeconds < s.scene.cameraSeconds) {
            const auto tail = written.begin() + std::lround((s.coveredSeconds + 0.05) * kRate);
            EXPECT_TRUE(std::all_of(tail, written.end(), [](int16_t v) { return v == 0; }));
        }
    }
}

}  // namespace
}  // namespace brindle::ext
