// Interrupting dubext sync leaves no file of ours behind: at each stage, the
// signal's handler removes the temporaries and the process ends with that
// signal; what a killed process could not remove, the next run does.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "ext_fixture.h"
#include "leftovers.h"
#include "media_fixtures.h"
#include "user_folders.h"

namespace brindle::ext {
namespace {

namespace fs = std::filesystem;
using media::testing::fixture;
using media::testing::join;
using media::testing::lavfi;

// Five minutes of the scene's sound, long enough that each stage of the job
// takes a while: a movie with that sound and a recording of it.
struct LongScene {
    std::string movie, recording;
};
// The ten-second scene is looped: `-stream_loop 29` plays it once and then 29 times more, 30 x 10
// s = 300 s.
LongScene longScene() {
    const std::string master = fs::path(testing::sceneFiles({0, 10}, {0, 10}).recording).string();
    const std::string sound =
        fixture("long-sound.flac", {"-stream_loop", "29", "-i", master, "-c:a", "flac", "-ar", "48000"});
    // The test picture has no length of its own, so `-shortest` is what ends the movie, where the
    // sound runs out. The picture is tiny and at 5 frames a second, so the job's time goes mostly
    // into the five minutes of sound.
    return {fixture("long-camera.mov", join({lavfi("testsrc=size=96x64:rate=5"),
                                              {"-i", sound, "-map", "0:v", "-map", "1:a", "-shortest", "-c:v",
                                               "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a",
                                               "pcm_s16le"}})),
            sound};
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    // `directory_iterator` throws on a missing folder; a folder not there yet counts as an empty
    // one here.
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

// Watches a folder for new files from the moment it is made.
class CreationWatch {
public:
    // Make the watch before starting the process it observes: inotify reports only what happens
    // after the watch is added, so a file created earlier would be missed. The descriptor is
    // non-blocking because `poll` does the waiting.
    explicit CreationWatch(const fs::path& folder) : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        ok_ = fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE) >= 0;
    }
    ~CreationWatch() { ::close(fd_); }
    bool ok() const { return ok_; }
    // Waits (at most a minute) for a file whose name `wanted` accepts.
    bool waitFor(const std::function<bool(const std::string&)>& wanted) const;

private:
    int fd_;
    bool ok_ = false;
};

bool CreationWatch::waitFor(const std::function<bool(const std::string&)>& wanted) const {
    // The buffer is aligned for `inotify_event` because the records are read in place through a
    // cast pointer.
    alignas(inotify_event) char buffer[8192];
    // 600 rounds of at most 100 ms make the minute. A round that brings only unwanted names ends
    // sooner but still counts, so a busy folder shortens the wait.
    for (int waited = 0; waited < 600; ++waited) {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        const ssize_t length = ::read(fd_, buffer, sizeof buffer);
        // One read can return several records of different sizes. `len` counts the name with its
        // padding, so header plus `len` leads to the next record. A failed read gives -1 and the
        // loop is skipped.
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && wanted(event->name)) return true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return false;
}

// Approves the work folder and stores the strength that the child processes run with, then keeps
// the path of the cache folder they share with the test.
class Interruption : public testing::ExtTest {
protected:
    void SetUp() override {
        ExtTest::SetUp();
        approve(work.string());
        storeStrength(0.5);
        cache = platform::privateTemporaryDirectory().value();
        // With an empty path, `cache / name` would be relative, and the tests would create and
        // delete files in the current directory.
        ASSERT_FALSE(cache.empty());
    }

    // Nothing of ours but the cache entries and finished movies.
    void expectNothingLeft() {
        for (const std::string& name : namesIn(cache)) {
            // A cache entry is 32 characters plus the 7 of ".BRDATA", 39 in all. The size is
            // tested first because `substr(32)` throws on a name shorter than 32.
            EXPECT_TRUE(name.size() == 39 && name.substr(32) == ".BRDATA") << "in the cache folder: " << name;
        }
        for (const std::string& name : namesIn(work)) EXPECT_FALSE(isPartialMovieName(name)) << name;
    }

    fs::path cache;
};

// Runs six interruptions, two stages by three signals. Each starts a fresh sync, waits until the
// stage's first temporary appears, sends the signal and then looks at how the process ended and
// what lies in both folders.
TEST_F(Interruption, EachStageAndSignalLeavesNoFileOfOurs) {
    const LongScene scene = longScene();
    const std::string movie = place(scene.movie, "C0001.MOV");
    const std::string recording = place(scene.recording, "ZOOM0001.FLAC");
    const fs::path output = work / "C0001_AUDIO_REPLACED_.MOV";

    const struct {
        const char* stage;
        bool analysed;  // the files' analyses cached, so the job goes straight to its export
        std::function<bool(const std::string&)> created;
    } stages[] = {
        {"extraction", false,
         [](const std::string& name) { return isTemporaryCacheName(name) && name.find(".WAV.") == 32; }},
        {"export", true, isPartialMovieName},
    };
    for (const auto& stage : stages) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(stage.stage) + ", " + strsignal(signal));
            fs::remove(output);
            // Clearing the cache makes each round start alike: with the analyses still there, the
            // extraction stage would not come up again.
            for (const std::string& name : namesIn(cache)) fs::remove(cache / name);
            // `fingerprint` runs to its end before the watch is made, so its own temporaries are
            // not mistaken for those of the sync.
            if (stage.analysed) {
                ASSERT_EQ(testing::runDubext({"fingerprint", movie, recording}).status, 0);
            }
            // Extraction writes its temporaries to the cache folder, the export its partial movie
            // beside the sources in `work`.
            const CreationWatch watch(stage.analysed ? work : cache);
            ASSERT_TRUE(watch.ok());

            const pid_t child = testing::startDubext({"sync", "--", movie, recording});
            ASSERT_GT(child, 0);
            // The result is only asserted after the child has been signalled and waited for, so a
            // stage that never came does not leave a process running into the next test.
            const bool caught = watch.waitFor(stage.created);
            ::kill(child, signal);
            const int status = testing::waitForExit(child);
            ASSERT_TRUE(caught) << "the stage was never reached";

            // `WIFSIGNALED` is false for a process that catches the signal and calls `exit`, even
            // with a status such as 130; it has to die of the signal itself.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
                << "ends with the signal it got (status " << status << ")";
            EXPECT_FALSE(fs::exists(output)) << "no movie under its name";
            expectNothingLeft();
        }
    }
}

// Plants leftovers, lookalikes and one locked temporary, then runs an ordinary sync. What may go
// is decided by exact name, by age for a finished WAV and by whether a process still holds the
// file.
TEST_F(Interruption, ALaterRunRemovesWhatAKilledOneLeftAndNothingElse) {
    const auto scene = testing::sceneFiles({6, 20}, {0, 40});
    const std::string movie = place(scene.movie, "take.mp4");
    const std::string recording = place(scene.recording, "rec.wav");
    const std::string name(32, 'A');
    // The stream is a temporary, closed at the end of its statement, so the file is written and no
    // longer open when the path is returned.
    auto make = [](const fs::path& path) {
        std::ofstream(path) << "left behind";
        return path;
    };
    const std::vector<fs::path> stale = {
        make(work / ".brindle-export-Ab12Cd.part"),
        make(cache / (name + ".WAV.xY34zW")),
        make(cache / (name + ".BRDATA.Qr56St")),
        make(cache / (std::string(32, 'B') + ".WAV")),
    };
    // Sets access and modification time an hour back for the last entry of `stale`, the finished
    // WAV; keep it last. The other three are stale at any age, as they were made just now.
    const struct timespec hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, stale.back().c_str(), hourAgo, 0), 0);
    // Each name misses the pattern in one way: a suffix too short, no prefix, something after
    // ".part", a stem that is not 32 characters, lower-case letters. The last has a right name but
    // is too new.
    const std::vector<fs::path> kept = {
        make(work / ".brindle-export-short.part"),
        make(work / "my.part"),
        make(work / ".brindle-export-Ab12Cd.part.txt"),
        make(cache / "notes.WAV.123456"),
        make(cache / (std::string(32, 'a') + ".WAV.xY34zW")),
        make(cache / (std::string(32, 'C') + ".WAV")),  // finished a moment ago: may be about to be read
    };
    // A temporary that a live process holds, as a running job holds its own.
    const fs::path held = make(work / ".brindle-export-Zz99Yy.part");
    // An flock belongs to the open file, so it lasts until `holder` is closed, after the checks.
    // `O_CLOEXEC` keeps the started program from inheriting it.
    const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    const auto result = testing::runDubext({"sync", "--", movie, recording});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    for (const auto& path : stale) EXPECT_FALSE(fs::exists(path)) << path;
    for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_TRUE(fs::exists(held));
    ::close(holder);
    EXPECT_TRUE(fs::exists(work / "take_AUDIO_REPLACED_.MOV"));
    // The analysis's WAV files went as soon as they were read.
    for (const std::string& entry : namesIn(cache)) EXPECT_FALSE(isFinishedWavName(entry) && entry[0] != 'C') << entry;
}

// SIGKILL cannot be caught, so no handler runs and the partial movie stays until the next sync.
TEST_F(Interruption, AKilledExportIsClearedByTheNextRun) {
    const LongScene scene = longScene();
    const std::string movie = place(scene.movie, "C0002.MOV");
    const std::string recording = place(scene.recording, "ZOOM0002.FLAC");
    ASSERT_EQ(testing::runDubext({"fingerprint", movie, recording}).status, 0);
    const CreationWatch watch(work);
    const pid_t child = testing::startDubext({"sync", "--", movie, recording});
    ASSERT_TRUE(watch.waitFor(isPartialMovieName));
    ::kill(child, SIGKILL);
    // Waits until the process is really gone, since a temporary held by a live process is left
    // alone by the next run.
    testing::waitForExit(child);
    // Shows that there was something to clear; without it the check after the second run could
    // pass for nothing.
    bool partial = false;
    for (const std::string& name : namesIn(work)) partial = partial || isPartialMovieName(name);
    EXPECT_TRUE(partial) << "a killed process cannot clean up";

    EXPECT_EQ(testing::runDubext({"sync", "--", movie, recording}).status, 0);
    expectNothingLeft();
    EXPECT_TRUE(fs::exists(work / "C0002_AUDIO_REPLACED_.MOV"));
}

}  // namespace
}  // namespace brindle::ext
