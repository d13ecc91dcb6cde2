// What the extension's tests share: a private settings and cache home per test
// (XDG_CONFIG_HOME, XDG_CACHE_HOME in a fresh folder), captured log lines, and
// the generated scenes: a "camera" movie and a "recorder" file cut from one
// structured signal at a known offset, plus a decoy recording.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "captured_log.h"
#include "programs.h"

namespace brindle::ext {
class SyncJob;
}

namespace brindle::ext::testing {

// A piece of the scene's signal: [start, start + seconds) of the master.
struct Cut {
    double start;
    double seconds;
};

// Makes (once per build, shared by every test process) the movie and the
// recording cut from the master signal, and returns their paths.
struct SceneFiles {
    std::string movie;      // tiny picture, AAC sound low-passed, quieter, with noise
    std::string recording;  // clean, 48 kHz, 24-bit WAV
};
SceneFiles sceneFiles(const Cut& camera, const Cut& recorder);

// A recording of another signal that matches nothing in the scene.
std::string decoyRecording();

// A short movie without any sound track.
std::string silentMovie();

// The offset the job should find, in landmark frames: (time of a sound in the
// recording) - (time of the same sound in the movie).
double trueOffsetFrames(const Cut& camera, const Cut& recorder);

class ExtTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A copy of a generated file in this test's folder, under `name`.
    std::string place(const std::string& source, const std::string& name);

    void approve(const std::string& folder);
    void storeStrength(double strength);
    void storeEmptyLocationList();

    // The menu command on selection, with this test's folder as the target,
    // once every analysis and export it started has ended; null if it did
    // not start.
    std::shared_ptr<SyncJob> syncAndWait(const std::vector<std::string>& selection);

    std::vector<std::string> capturedLines();
    void forgetLines();
    int countLines(const std::string& text);

    std::filesystem::path root;  // this test's own folder
    std::filesystem::path work;  // where the test's media copies live

private:
    std::unique_ptr<brindle::testing::CapturedLog> log_;
};

using brindle::testing::RunResult;
using brindle::testing::runProgramCapturing;
using brindle::testing::waitForExit;

// Runs the dubext program; stdout and stderr are captured.
RunResult runDubext(const std::vector<std::string>& arguments);

// Starts the dubext program and returns its process id (-1 on failure);
// standard output and error go to the given files.
pid_t startDubext(const std::vector<std::string>& arguments, const std::string& outPath = "/dev/null",
                  const std::string& errPath = "/dev/null");

// The bytes of a media file's first sound track as ffmpeg writes them with
// these output options (e.g. {"-map", "0:a:0", "-f", "s24le"}); empty on failure.
std::string rawSound(const std::string& path, const std::vector<std::string>& outputOptions);

// The sound of a media file as 8000 Hz mono 16-bit samples (decoded by ffmpeg).
std::vector<int16_t> decodedSound(const std::string& path);

// The lag, in samples, at which b best matches a (b[i + lag] ~ a[i]),
// searched within +-maxLag.
int bestLag(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int maxLag);

}  // namespace brindle::ext::testing
