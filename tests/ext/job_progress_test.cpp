// What the progress display is told: the seconds of sound and of movie a job
// has got through, its stage, the words for it and the time left.
#include <gtest/gtest.h>

#include <vector>

#include "audio_extraction.h"
#include "composition_export.h"
#include "ext_fixture.h"
#include "finder_sync.h"
#include "progress_text.h"
#include "seconds_meter.h"
#include "time_left.h"

namespace brindle::ext {
namespace {

using Stage = SyncJob::Progress::Stage;
using testing::Cut;
using testing::ExtTest;

// `reached` sets a part's position, it does not add to it, so the sum can fall. First 20 + 0 + 30
// = 50 of 60 + 0 + 30 = 90; then 20 + 10 = 30; and with the first part finished at its full length
// 60 + 10 = 70.
TEST(SecondsMeter, SumsThePartsEachWithinItsOwnLength) {
    SecondsMeter meter;
    const size_t extraction = meter.addPart(60);
    const size_t unknown = meter.addPart(0);
    const size_t export_ = meter.addPart(30);
    meter.reached(extraction, 20);
    meter.reached(unknown, 5);     // a file of unknown length counts nothing
    meter.reached(export_, 45);    // beyond its length: counted up to it
    EXPECT_DOUBLE_EQ(meter.read().done, 50);
    EXPECT_DOUBLE_EQ(meter.read().total, 90);
    meter.reached(export_, 10);    // written a second time, from the start
    EXPECT_DOUBLE_EQ(meter.read().done, 30);
    meter.finish(extraction);      // the fingerprinting is over too
    EXPECT_DOUBLE_EQ(meter.read().done, 70);
}

// The arguments are the stage, the amount done, the total and the time. The time is passed in, so
// nothing here has to wait.
TEST(TimeLeft, EstimatesFromThePaceSinceTheStageBegan) {
    using namespace std::chrono_literals;
    const TimeLeft::Clock::time_point t0{};
    TimeLeft left;
    EXPECT_FALSE(left.update(0, 0, 100, t0));
    EXPECT_FALSE(left.update(0, 5, 100, t0 + 1s)) << "too early to tell the pace";
    // 20 of 100 in 4 s: 5 a second, 80 left.
    const std::optional<double> estimate = left.update(0, 20, 100, t0 + 4s);
    ASSERT_TRUE(estimate);
    EXPECT_DOUBLE_EQ(*estimate, 16.0);
    // A new stage measures its own pace from its own start.
    EXPECT_FALSE(left.update(1, 10, 40, t0 + 5s));
    // Nothing was done in five seconds, so the pace is zero and would give no finite time.
    EXPECT_FALSE(left.update(1, 10, 40, t0 + 10s)) << "no headway yet, no estimate";
    // Counted from the stage's start at 10 done and 5 s: 10 more in 10 s is 1 a second, and 20 are
    // left. Counting the 10 it began with would give a faster pace and too short a time.
    EXPECT_DOUBLE_EQ(*left.update(1, 20, 40, t0 + 15s), 20.0);
}

// Builds the state step by step and returns as soon as the wanted stage is reached, so each stage
// keeps what the earlier ones set. The order of the returns must follow the order of the stages.
SyncJob::Progress progressAt(Stage stage) {
    SyncJob::Progress p;
    p.clips = 3;
    p.sound = {150, 600};
    p.analysed = 1;
    if (stage == Stage::analysing) return p;
    p.completed = true;
    p.analysed = 3;
    p.sound = {600, 600};
    p.exportsStarted = 2;
    p.movies = {0, 400};
    if (stage == Stage::matching) return p;
    p.moviesPlaced = 2;
    p.movies = {100, 400};
    // Both started exports are placed, which ends the matching, and 100 of 400 s are written.
    if (stage == Stage::writing) return p;
    p.movies = {400, 400};
    p.exportsEnded = 1;
    // All seconds are written but only one of two exports has ended: that difference is the
    // checking stage.
    if (stage == Stage::checking) return p;
    p.exportsEnded = 2;
    return p;
}

// The fraction comes from what the stage counts: 150 of 600 s of sound, 100 of 400 s of movie, 1
// of 2 movies checked. The time left given for the finished stage must not show up in its text.
TEST(ProgressText, EachStageInWords) {
    struct Case {
        Stage stage;
        std::optional<double> left;
        double fraction;
        std::string line;
    } cases[] = {
        {Stage::analysing, 95, 0.25, "Analysing sound: 2:30 of 10:00, 1 of 3 files done, about 2 min left"},
        {Stage::matching, std::nullopt, 0.0, "Matching: 0 of 2 recordings placed"},
        {Stage::writing, 42, 0.25, "Writing movies: 1:40 of 6:40, about 45 s left"},
        {Stage::checking, std::nullopt, 0.5, "Checking the new movies: 1 of 2 done"},
        {Stage::finished, 3, 1.0, "Done"},
    };
    for (const Case& c : cases) {
        const SyncJob::Progress p = progressAt(c.stage);
        // The stage is worked out from the counters, so it is confirmed before the words are
        // compared.
        ASSERT_EQ(p.stage(), c.stage) << c.line;
        const ProgressText text = describeProgress(p, c.left);
        EXPECT_EQ(text.line, c.line);
        EXPECT_DOUBLE_EQ(text.fraction, c.fraction) << c.line;
    }
}

// Clock texts round to the whole second before splitting, so 59.6 becomes 1:00 and not 0:60. Short
// times left go up to the next five seconds (41 gives 45), longer ones to minutes (150 s is 2.5,
// shown as 3). 80 minutes still stand as minutes, 100 become 1 h 40 min.
TEST(ProgressText, LengthsAndTimesLeft) {
    EXPECT_EQ(clockText(0), "0:00");
    EXPECT_EQ(clockText(59.6), "1:00");
    EXPECT_EQ(clockText(3723), "1:02:03");
    EXPECT_EQ(timeLeftText(0.2), "about 5 s left");
    EXPECT_EQ(timeLeftText(41), "about 45 s left");
    EXPECT_EQ(timeLeftText(150), "about 3 min left");
    EXPECT_EQ(timeLeftText(4800), "about 80 min left");
    EXPECT_EQ(timeLeftText(6000), "about 1 h 40 min left");
}

class JobProgress : public ExtTest {};

// Runs a real job and keeps every state its waiting callback receives, then compares neighbours
// and the final state.
TEST_F(JobProgress, AJobGoesThroughItsStagesInOrderAndEndsComplete) {
    const Cut camera{6, 20}, recorder{0, 40};
    const auto scene = testing::sceneFiles(camera, recorder);
    const std::string movie = place(scene.movie, "take 1.mp4");
    const std::string recording = place(scene.recording, "rec.wav");
    storeEmptyLocationList();
    storeStrength(0.5);

    FinderSync finderSync;
    auto job = finderSync.sampleAction(kTitleReplace, work.string(), {movie, recording});
    ASSERT_TRUE(job);
    std::vector<SyncJob::Progress> ticks;
    job->waitUntilFinished([&](const SyncJob::Progress& p) { ticks.push_back(p); });
    ASSERT_EQ(job->outcomes().at(0).kind, MovieOutcome::Kind::exported);

    // Neighbours may be equal, but neither the stage nor the sound may go back. Comparing stages
    // with `<=` relies on their being declared in the order a job passes them. The movie seconds
    // are not held to this.
    for (size_t i = 1; i < ticks.size(); ++i) {
        EXPECT_LE(ticks[i - 1].stage(), ticks[i].stage()) << "tick " << i;
        EXPECT_LE(ticks[i - 1].sound.done, ticks[i].sound.done) << "tick " << i;
    }
    const SyncJob::Progress end = job->progress();
    EXPECT_EQ(end.stage(), Stage::finished);
    // Both files were analysed, the movie written, to their whole lengths.
    EXPECT_NEAR(end.sound.total, camera.seconds + recorder.seconds, 0.1);
    // Lengths may be off by a tenth of a second, but done and total must agree at the end, or the
    // bar would stop short of full.
    EXPECT_DOUBLE_EQ(end.sound.done, end.sound.total);
    EXPECT_NEAR(end.movies.total, camera.seconds, 0.1);
    EXPECT_DOUBLE_EQ(end.movies.done, end.movies.total);
    EXPECT_EQ(end.moviesPlaced, 1);
}

}  // namespace
}  // namespace brindle::ext
