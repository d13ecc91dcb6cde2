/*
 * Runs sync jobs on media files placed in a work folder, either directly through SyncJob::addFiles
 * or through FinderSync, and checks the clip lists, the outcome of each movie, the files on disk
 * and the captured log lines. The fixture supplies a movie and a recording of the same scene, plus
 * a decoy, a silent movie, a text file and a folder. Settings steer the result, so a test stores
 * the location list and the strength it needs before it starts the job, then calls
 * waitUntilFinished() before it reads the outcomes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "audio_extraction.h"
#include "clip_analysis.h"
#include "composition_export.h"
#include "ext_fixture.h"
#include "finder_sync.h"
#include "leftovers.h"
#include "output_name.h"
#include "settings_suite.h"

namespace brindle::ext {
namespace {

namespace fs = std::filesystem;
using testing::Cut;
using testing::ExtTest;

class SyncJobTest : public ExtTest {
protected:
    // The base set-up runs first, as the rest writes under work. Movie and recording are cut from
    // one scene, so they can match; the decoy is there to be compared and rejected.
    void SetUp() override {
        ExtTest::SetUp();
        const auto scene = testing::sceneFiles(camera, recorder);
        movie = place(scene.movie, "take 1.mp4");
        recording = place(scene.recording, "rec.wav");
        decoy = place(testing::decoyRecording(), "decoy.wav");
        silent = place(testing::silentMovie(), "silent.mp4");
        text = (work / "notes.txt").string();
        std::ofstream(text) << "not media\n";
        folder = (work / "a folder").string();
        fs::create_directories(folder);
    }

    // Fills the analysis cache on the calling thread, so that a later job finds these clips ready.
    // The stream over a null buffer drops whatever is written to it. A failed ASSERT_TRUE leaves
    // this helper but not the calling test, and forgetLines() is then skipped, so log counts taken
    // later could include lines from here.
    void analyseNow(const std::vector<std::string>& paths) {
        std::ostream discard(nullptr);
        for (const std::string& path : paths) ASSERT_TRUE(analyseClipNow(Clip::initWithFileUrl(path), discard));
        forgetLines();
    }

    // Goes through the menu action and returns after the job has finished, so callers can read
    // outcomes at once. The result is null when the action starts no job, as happens without a
    // stored location list. The FinderSync dies on return; the shared pointer keeps the job alive.
    std::shared_ptr<SyncJob> runJob(const std::vector<std::string>& selection) {
        FinderSync finderSync;
        auto job = finderSync.sampleAction(kTitleReplace, work.string(), selection);
        if (job) job->waitUntilFinished();
        return job;
    }

    // The first number is the start in seconds within the scene: the recorder starts 6 s before
    // the camera.
    const Cut camera{6, 20}, recorder{0, 40};
    std::string movie, recording, decoy, silent, text, folder;
};

TEST_F(SyncJobTest, AllCachedCompletesInsideAddFilesOnTheCallingThread) {
    analyseNow({movie, recording});
    // The analysis may have left its temporary WAVs behind. With them gone, a WAV found after the
    // job can only come from an extraction that the job itself started.
    for (const std::string& path : {movie, recording}) fs::remove(media::temporaryWavPath(path));

    auto job = SyncJob::create();
    std::atomic<int> calls{0};
    std::thread::id thread;
    bool returned = false, calledBeforeReturn = false;
    job->addFiles({movie, recording}, [&](bool ok) {
        EXPECT_TRUE(ok);
        ++calls;
        thread = std::this_thread::get_id();
        // The flag is set right after addFiles returns, so this is true only when the completion
        // runs inside that call.
        calledBeforeReturn = !returned;
        EXPECT_EQ(job->objectArray.size(), 2u);  // after the last clip was appended
    });
    returned = true;
    job->waitUntilFinished();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(calledBeforeReturn);
    EXPECT_EQ(thread, std::this_thread::get_id());
    // No extraction started.
    for (const std::string& path : {movie, recording}) EXPECT_FALSE(fs::exists(media::temporaryWavPath(path)));
    EXPECT_EQ(countLines("done"), 0);
}

TEST_F(SyncJobTest, MixOfCachedAndUncachedCompletesExactlyOnce) {
    const std::string copy = place(recording, "rec copy.wav");
    analyseNow({recording, copy});
    // Two of the seven items are cached, which leaves five for extraction. A cached one stands
    // last, so addFiles reaches the end of the selection while earlier extractions may still be
    // running; the completion must neither fire early nor twice.
    const std::vector<std::string> selection = {movie, recording, decoy, text, folder, silent, copy};
    auto job = SyncJob::create();
    std::atomic<int> calls{0};
    job->addFiles(selection, [&](bool) { ++calls; });
    job->waitUntilFinished();
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(job->objectArray.size(), selection.size());
    // Rows follow the selection, whatever order the extractions end in.
    for (size_t i = 0; i < selection.size(); ++i) EXPECT_EQ(job->objectArray[i]->row, static_cast<int32_t>(i));
    // Every uncached item was handed to extraction, media or not.
    EXPECT_EQ(countLines("done"), 5);
    EXPECT_EQ(job->progress().analysed, 7);
}

TEST_F(SyncJobTest, EmptySelectionRunsNoCompletion) {
    storeEmptyLocationList();
    auto job = SyncJob::create();
    bool called = false;
    // With no clip to add there is nothing to trigger the completion, and waitUntilFinished() must
    // still return.
    job->addFiles({}, [&](bool) { called = true; });
    job->waitUntilFinished();
    EXPECT_FALSE(called);
    EXPECT_TRUE(job->objectArray.empty());

    FinderSync finderSync;
    // The stored list, though empty, is what lets the action return a job here. That job ends
    // before the syncing step, so its log line is absent.
    auto started = finderSync.sampleAction(kTitleReplace, work.string(), {});
    ASSERT_TRUE(started);
    started->waitUntilFinished();
    EXPECT_EQ(countLines("lets start syncing now3..."), 0);
}

TEST_F(SyncJobTest, NoStoredListShowsTheHelperWindowAndStartsNothing) {
    FinderSync finderSync;
    int shown = 0;
    // Counts the call and returns true, since the count is at least 1 by then. The same FinderSync
    // serves both halves of the test, so a count still at 1 later proves that the second command
    // opened no window.
    finderSync.helperWindow = [&] { return ++shown > 0; };
    EXPECT_EQ(finderSync.sampleAction(kTitleReplace, work.string(), {movie, recording}), nullptr);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(countLines("starting"), 0);

    // An empty stored list is no reason to stop: the job goes on.
    storeEmptyLocationList();
    auto job = finderSync.sampleAction(kTitleReplace, work.string(), {text});
    ASSERT_TRUE(job);
    job->waitUntilFinished();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(countLines("lets start syncing now3..."), 1);
}

// Started with nothing approved, the command offers the helper window first
// and then works with the list as the user left it there.
TEST_F(SyncJobTest, TheSelectionIsSplitAgainAfterTheHelperWindowCloses) {
    // The approved column says how many of the two selected files end up approved; the rest must
    // be in notApproved. An empty stored list opens the window here just as a missing one does,
    // unlike in sampleAction, which goes on with an empty list.
    const struct {
        const char* name;
        bool listStored;                 // a list (possibly empty) before the command
        std::function<void()> inWindow;  // what the user does in the window
        bool windowShown;
        size_t approved;
    } cases[] = {
        {"approves the folder", false, [this] { approve(work.string()); }, true, 2},
        {"approves it after removing the last one", true, [this] { approve(work.string()); }, true, 2},
        {"approves another folder", false, [this] { approve(root.string() + "/elsewhere"); }, true, 0},
        {"closes without approving", false, [] {}, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Approvals persist in the settings. Without this removal the folder approved by one case
        // would still be there in the next, and no window would appear.
        ASSERT_TRUE(settings::SettingsSuite().removeObjectForKey(settings::kApprovedLocationsKey).ok());
        fs::create_directories(root / "elsewhere");
        if (c.listStored) storeEmptyLocationList();
        FinderSync finderSync;
        int shown = 0;
        finderSync.helperWindow = [&] {
            ++shown;
            c.inWindow();
            return true;
        };
        // The split has to reflect what the window callback changed. Approving the work folder
        // gives 2 approved and 0 left out; approving the other folder gives 0 and 2.
        const ApprovedSelection split = finderSync.approvedItemsAskingFirst({movie, recording});
        EXPECT_EQ(shown, c.windowShown ? 1 : 0);
        EXPECT_EQ(split.approved.size(), c.approved);
        EXPECT_EQ(split.notApproved.size(), 2 - c.approved);
    }

    // With a folder approved already, no window: the files outside it are
    // left out as before.
    approve(root.string() + "/elsewhere");
    FinderSync finderSync;
    int shown = 0;
    finderSync.helperWindow = [&] { return ++shown > 0; };
    EXPECT_EQ(finderSync.approvedItemsAskingFirst({movie}).notApproved.size(), 1u);
    EXPECT_EQ(shown, 0);
}

TEST_F(SyncJobTest, JobStartLogsEachLocationAndEachItem) {
    approve(work.string());
    const fs::path gone = root / "gone";
    // The folder exists while it is approved and is removed before the job starts, so its stored
    // location can no longer be resolved and must be logged as (null), allowed 0.
    fs::create_directories(gone);
    approve(gone.string());
    fs::remove(gone);
    runJob({text});
    const std::vector<std::string> lines = capturedLines();
    // An approved location is logged with symbolic links resolved, while target and items keep the
    // path they were given, so the two spellings can differ.
    const std::string canonical = fs::canonical(work).string();
    const std::vector<std::string> expected = {
        canonical + " ->" + work.string(),
        "file://" + canonical + "/ allowed 1",
        "starting",
        "(null) ->" + work.string(),
        "(null) allowed 0",
        "starting",
        "sampleAction: menu item: REPLACE FULL AUDIO WITH H.Q. AUDIO, target = file://" + work.string() + "/, items = ",
        "    file://" + work.string() + "/notes.txt",
    };
    // Looks for the expected lines in order and lets other lines stand between them. The index
    // moves on only when the next expected line turns up, so 8 means all were found. If the second
    // "starting" were missing, it would stop at 5 and the message would name that line.
    size_t at = 0;
    for (const std::string& line : lines)
        if (at < expected.size() && line == expected[at]) ++at;
    EXPECT_EQ(at, expected.size()) << "missing: " << (at < expected.size() ? expected[at] : "");
}

TEST_F(SyncJobTest, ClassificationLeavesOutItemsWithoutSound) {
    storeEmptyLocationList();
    // Without a stored strength the movie would end as strengthNotSet instead of exported.
    storeStrength(0.5);
    auto job = runJob({text, movie, folder, silent, recording, decoy});
    ASSERT_TRUE(job);
    ASSERT_EQ(job->videoClips.size(), 1u);
    EXPECT_EQ(job->videoClips[0]->filePath, movie);
    ASSERT_EQ(job->audioClips.size(), 2u);
    EXPECT_EQ(job->audioClips[0]->filePath, recording);
    EXPECT_EQ(job->audioClips[1]->filePath, decoy);
    // The decoy is compared and rejected; the recording is the one match.
    ASSERT_EQ(job->videoClips[0]->matchedClips.size(), 1u);
    EXPECT_EQ(job->videoClips[0]->matchedClips[0].ClipObject->filePath, recording);
    ASSERT_EQ(job->outcomes().size(), 1u);
    EXPECT_EQ(job->outcomes()[0].kind, MovieOutcome::Kind::exported);
    EXPECT_TRUE(fs::exists(job->outcomes()[0].outputPath));
}

TEST_F(SyncJobTest, OnlyMoviesOrOnlyAudioMakeNothing) {
    storeEmptyLocationList();
    storeStrength(0.5);
    const std::string other = place(movie, "take 2.mp4");
    auto job = runJob({movie, other});
    ASSERT_EQ(job->outcomes().size(), 2u);
    for (const auto& o : job->outcomes()) EXPECT_EQ(o.kind, MovieOutcome::Kind::noAudioSelected);
    EXPECT_EQ(countLines("matches:()"), 2);
    EXPECT_EQ(countLines("end"), 2);
    EXPECT_EQ(countLines(std::string(89, '*')), 0);  // no comparison

    // The log still holds the first job's lines. The start line therefore reaches 2, one per job,
    // while "matches:()" stays at 2, because a job without movies has none to report on.
    job = runJob({recording, decoy});
    EXPECT_TRUE(job->outcomes().empty());
    EXPECT_EQ(countLines("lets start syncing now3..."), 2);
    EXPECT_EQ(countLines("matches:()"), 2);
}

TEST_F(SyncJobTest, FirstMatchInSelectionOrderAndOneExportPerMovie) {
    storeEmptyLocationList();
    storeStrength(0.5);
    // A second recording of the same scene that started 2.4 s later.
    const Cut later{2.4, 30};
    // This recorder starts 3.6 s before the camera, the first one 6 s before it. Both recordings
    // match each movie, and this one must win because it is selected first.
    const std::string second = place(testing::sceneFiles(camera, later).recording, "rec 2.wav");
    const std::string other = place(movie, "take 2.mov");

    auto job = runJob({second, movie, recording, other});
    ASSERT_EQ(job->videoClips.size(), 2u);
    for (const auto& m : job->videoClips) ASSERT_EQ(m->matchedClips.size(), 2u) << m->filePath;
    const auto outcomes = job->outcomes();
    ASSERT_EQ(outcomes.size(), 2u);
    for (const auto& o : outcomes) {
        EXPECT_EQ(o.audioPath, second);
        // The expected offset is computed from the later start. An offset belonging to the other
        // recording would be 2.4 s away, far outside the tolerance of one frame.
        EXPECT_NEAR(o.offsetFrames, testing::trueOffsetFrames(camera, later), 1.0);
        EXPECT_EQ(o.kind, MovieOutcome::Kind::exported);
        EXPECT_TRUE(fs::exists(o.outputPath)) << o.outputPath;
    }
    EXPECT_NE(outcomes[0].outputPath, outcomes[1].outputPath);
}

TEST_F(SyncJobTest, ExistingOutputIsLeftUntouched) {
    storeEmptyLocationList();
    storeStrength(0.5);
    const std::string output = (work / "take 1_AUDIO_REPLACED_.MOV").string();
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // job looks for the name.
    std::ofstream(output) << "the user's own file";
    auto job = runJob({movie, recording});
    ASSERT_EQ(job->outcomes().size(), 1u);
    EXPECT_EQ(job->outcomes()[0].kind, MovieOutcome::Kind::outputExists);
    std::ifstream in(output);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's own file");
}

TEST_F(SyncJobTest, MissingStrengthIsReportedAsSuch) {
    storeEmptyLocationList();
    auto job = runJob({movie, recording});
    ASSERT_EQ(job->outcomes().size(), 1u);
    EXPECT_EQ(job->outcomes()[0].kind, MovieOutcome::Kind::strengthNotSet);
    // With a strength stored, a movie that finds no partner must end as noMatch, which keeps the
    // two reasons for a missing export apart.
    storeStrength(0.5);
    job = runJob({movie, decoy});
    EXPECT_EQ(job->outcomes()[0].kind, MovieOutcome::Kind::noMatch);
}

// Every export reports once, a failing one too, and when the job says it has
// finished, nothing of it runs any more: no extraction, no export, no
// completion logs a line afterwards or leaves a file to be removed.
TEST_F(SyncJobTest, EveryExportEndsExactlyOnceAndNothingRunsOnceTheJobHasFinished) {
    storeEmptyLocationList();
    storeStrength(0.5);
    const std::string other = place(movie, "take 2.mp4");
    // The second movie's export fails: its name is taken.
    const std::string taken = outputPathForMovie(other);
    std::ofstream(taken) << "the user's own file";

    FinderSync finderSync;
    // Calls the action directly instead of runJob(), because the wait below takes a progress
    // callback.
    auto job = finderSync.sampleAction(kTitleReplace, work.string(), {movie, other, recording});
    ASSERT_TRUE(job);
    int ticks = 0;
    job->waitUntilFinished([&](const SyncJob::Progress&) { ++ticks; });
    // Taken as soon as the wait returns. The counts below use this copy, and its size is the mark
    // against which later log lines show up.
    const std::vector<std::string> atReturn = capturedLines();
    EXPECT_GE(ticks, 1);

    const SyncJob::Progress end = job->progress();
    EXPECT_EQ(end.exportsStarted, 2);
    EXPECT_EQ(end.exportsEnded, 2) << "one completion per export";
    EXPECT_EQ(end.stage(), SyncJob::Progress::Stage::finished);
    const auto outcomes = job->outcomes();
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].kind, MovieOutcome::Kind::exported);
    EXPECT_EQ(outcomes[1].kind, MovieOutcome::Kind::outputExists);
    const auto count = [&](const std::string& start) {
        return std::count_if(atReturn.begin(), atReturn.end(),
                             [&](const std::string& line) { return line.rfind(start, 0) == 0; });
    };
    EXPECT_EQ(count("Export failed: "), 1);
    EXPECT_EQ(count("Retry export"), 1);
    EXPECT_EQ(count(" export succeeded"), 3);

    // Whatever was still running would log, or leave its temporary files.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Compared after the pause: one line more than in the copy means that something outlived the
    // job.
    EXPECT_EQ(capturedLines().size(), atReturn.size());
    for (const auto& entry : fs::directory_iterator(work))
        EXPECT_FALSE(isPartialMovieName(entry.path().filename().string())) << entry.path();
    for (const std::string& path : {movie, other, recording})
        EXPECT_FALSE(fs::exists(media::temporaryWavPath(path))) << path;
    std::ifstream in(taken);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's own file");
}

}  // namespace
}  // namespace brindle::ext
