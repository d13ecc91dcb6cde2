/*
 * Synthesizes a seeded one-minute signal, writes it as a WAV file and hands ffmpeg the arguments
 * to cut it into a camera movie and a recorder file, so the true offset between them follows from
 * the cut times alone. Each test gets its own folder, and the XDG variables point into it before
 * log capture starts and before the test body runs. The remaining helpers run programs, decode
 * sound through ffmpeg and measure the lag between two decoded signals.
 */
#include "ext_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>

#include "approved_locations.h"
#include "audio_extraction.h"
#include "composition_export.h"
#include "finder_sync.h"
#include "media_fixtures.h"
#include "settings_suite.h"

namespace fs = std::filesystem;
using brindle::media::testing::fixedPoint;
using brindle::media::testing::fixture;
using brindle::media::testing::join;
using brindle::media::testing::lavfi;
using brindle::media::testing::madeFixture;
using brindle::testing::programFolder;

namespace brindle::ext::testing {
namespace {

constexpr int kMasterRate = 48000;
constexpr double kMasterSeconds = 60.0;

void put16(std::ofstream& out, uint16_t v) { out.put(char(v & 255)).put(char(v >> 8)); }
// Low half first, so the bytes come out little-endian on any host: 48000 (0xBB80) is written as 80
// BB 00 00.
void put32(std::ofstream& out, uint32_t v) {
    put16(out, uint16_t(v & 0xffff));
    put16(out, uint16_t(v >> 16));
}

// Tone bursts and chords with sharp onsets at random times, pitches and
// lengths: a signal whose landmarks never repeat within a minute.
std::vector<int16_t> structuredSignal(unsigned seed) {
    // Every draw below comes from this one generator, so adding or reordering a uniform() call
    // changes the rest of the signal for every seed.
    std::mt19937 random(seed);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    std::vector<double> signal(static_cast<size_t>(kMasterSeconds * kMasterRate), 0.0);
    for (double t = 0.05; t < kMasterSeconds;) {
        const double length = uniform(0.1, 0.45);
        const int partials = 1 + static_cast<int>(uniform(0, 3));
        const size_t first = static_cast<size_t>(t * kMasterRate);
        for (int p = 0; p < partials; ++p) {
            // Drawing the exponent spreads pitches evenly over octaves, from 150 Hz to about 3394
            // Hz, which stays below the 4000 Hz limit of 8000 Hz decoded sound.
            const double frequency = 150.0 * std::pow(2.0, uniform(0, 4.5));
            const double amplitude = uniform(0.08, 0.2);
            for (size_t i = 0; i < static_cast<size_t>(length * kMasterRate) && first + i < signal.size(); ++i) {
                const double s = double(i) / kMasterRate;
                // A 4 ms linear rise makes the onset sharp without a click, then the tone decays
                // to about 7% after 0.45 s.
                const double envelope = std::min(1.0, s / 0.004) * std::exp(-s * 6.0);
                signal[first + i] += amplitude * envelope * std::sin(2 * M_PI * frequency * s);
            }
        }
        // The next onset may fall inside the current burst: length 0.4 with draws 0.5 and 0.02
        // advances 0.22 s, an overlap of 0.18 s. The step is at least 0.07 s, so the loop ends.
        t += length * uniform(0.5, 1.0) + uniform(0.02, 0.2);
    }
    std::vector<int16_t> samples(signal.size());
    // Overlapping bursts can add up beyond 1.0, so clamping comes before the cast to keep the
    // value within int16_t.
    for (size_t i = 0; i < signal.size(); ++i)
        samples[i] = static_cast<int16_t>(std::clamp(signal[i], -1.0, 1.0) * 32000);
    return samples;
}

// The master signal as a 48 kHz 16-bit WAV file, made once and shared.
std::string masterWav(unsigned seed) {
    return madeFixture("master-v1-" + std::to_string(seed) + ".wav", [seed](const std::string& partial) {
        const std::vector<int16_t> samples = structuredSignal(seed);
        std::ofstream out(partial, std::ios::binary);
        const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
        out.write("RIFF", 4);
        // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and
        // 8 for the data header make 36, plus the samples.
        put32(out, 36 + bytes);
        out.write("WAVEfmt ", 8);
        put32(out, 16);
        put16(out, 1);
        put16(out, 1);
        put32(out, kMasterRate);
        put32(out, kMasterRate * 2);
        put16(out, 2);
        put16(out, 16);
        out.write("data", 4);
        put32(out, bytes);
        for (int16_t s : samples) put16(out, static_cast<uint16_t>(s));
        // Flushing first lets a failed write of buffered data show up in the result.
        return static_cast<bool>(out.flush());
    });
}

std::string seconds(double s) { return fixedPoint(s, 3); }

// The cut times are part of the name so that different cuts get different files. Any new parameter
// that alters the content belongs here too.
std::string cutName(const char* what, const Cut& cut) {
    return std::string(what) + "-" + seconds(cut.start) + "-" + seconds(cut.seconds);
}


}  // namespace

SceneFiles sceneFiles(const Cut& camera, const Cut& recorder) {
    const std::string master = masterWav(7);
    // atrim keeps the original timestamps, so asetpts moves the cut to zero, where the noise it is
    // mixed with also starts.
    const std::string trim = "atrim=start=" + seconds(camera.start) + ":duration=" + seconds(camera.seconds) +
                             ",asetpts=PTS-STARTPTS";
    SceneFiles files;
    files.movie = fixture(
        cutName("camera", camera) + ".mp4",
        join({{"-i", master},
              lavfi("testsrc=size=96x64:rate=10"),
              lavfi("anoisesrc=color=pink:amplitude=0.03:sample_rate=48000:seed=3"),
              {"-filter_complex",
               "[0:a]" + trim + ",lowpass=f=2500,volume=0.5[c];[2:a]atrim=duration=" + seconds(camera.seconds) +
                   "[n];[c][n]amix=inputs=2:duration=first:normalize=0[a]",
               "-map", "1:v", "-map", "[a]", "-t", seconds(camera.seconds), "-c:v", "libx264", "-preset",
               "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "64k", "-ar", "48000"}}));
    files.recording = fixture(cutName("recorder", recorder) + ".wav",
                              {"-i", master, "-af",
                               "atrim=start=" + seconds(recorder.start) + ":duration=" + seconds(recorder.seconds) +
                                   ",asetpts=PTS-STARTPTS",
                               "-c:a", "pcm_s24le", "-ar", "48000"});
    return files;
}

std::string decoyRecording() {
    return fixture("decoy.wav", {"-i", masterWav(11), "-t", "30", "-c:a", "pcm_s24le", "-ar", "48000"});
}

std::string silentMovie() {
    return fixture("silent.mp4", join({lavfi("testsrc=size=96x64:rate=10:duration=3"),
                                       {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}}));
}

// The result is positive when the recorder started first: camera at 12 s and recorder at 5 s give
// 7 * 8000 / 192, about 291.67 frames.
double trueOffsetFrames(const Cut& camera, const Cut& recorder) {
    // A sound at master time m lies at m - recorder.start in the recording
    // and at m - camera.start in the movie.
    return (camera.start - recorder.start) * 8000.0 / 192.0;
}

void ExtTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    // Parameterized test names contain slashes, which would otherwise become nested folders.
    for (char& c : name)
        if (c == '/') c = '_';
    // The process id keeps parallel runs of the same test apart; a leftover folder with a reused
    // id is removed next.
    root = programFolder() / "ext_scratch" / (name + "-" + std::to_string(::getpid()));
    fs::remove_all(root);
    work = root / "media";
    fs::create_directories(work);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    log_ = std::make_unique<brindle::testing::CapturedLog>();
}

void ExtTest::TearDown() {
    log_.reset();
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_CACHE_HOME");
    // A failed test keeps its folder for inspection.
    if (!HasFailure()) fs::remove_all(root);
}

std::string ExtTest::place(const std::string& source, const std::string& name) {
    const fs::path target = work / name;
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    return target.string();
}

// A failed ASSERT returns only from this helper, not from the calling test, which carries on
// unless it checks for failures. The store helpers behave the same way.
void ExtTest::approve(const std::string& folder) {
    ASSERT_TRUE(locations::appendApprovedLocation(folder).ok());
}

void ExtTest::storeStrength(double strength) {
    ASSERT_TRUE(settings::SettingsSuite().setDouble(strength, settings::kStrengthKey).ok());
}

void ExtTest::storeEmptyLocationList() {
    ASSERT_TRUE(settings::SettingsSuite().setStringArray({}, settings::kApprovedLocationsKey).ok());
}

// The wait happens while finderSync is still alive, since it is destroyed on return.
std::shared_ptr<SyncJob> ExtTest::syncAndWait(const std::vector<std::string>& selection) {
    FinderSync finderSync;
    auto job = finderSync.sampleAction(kTitleReplace, work.string(), selection);
    if (job) job->waitUntilFinished();
    return job;
}

std::vector<std::string> ExtTest::capturedLines() { return log_->lines(); }

void ExtTest::forgetLines() { log_->forget(); }

int ExtTest::countLines(const std::string& text) { return log_->count(text); }

pid_t startDubext(const std::vector<std::string>& arguments, const std::string& outPath,
                  const std::string& errPath) {
    return brindle::testing::startProgram(BRINDLE_DUBEXT, arguments, outPath, errPath);
}

RunResult runDubext(const std::vector<std::string>& arguments) { return runProgramCapturing(BRINDLE_DUBEXT, arguments); }

std::string rawSound(const std::string& path, const std::vector<std::string>& outputOptions) {
    std::vector<std::string> arguments = {"-hide_banner", "-loglevel", "error", "-nostdin", "-i", path, "-vn"};
    arguments.insert(arguments.end(), outputOptions.begin(), outputOptions.end());
    arguments.push_back("pipe:1");
    const RunResult run = runProgramCapturing(BRINDLE_FFMPEG, arguments);
    // Output written before a failure is dropped, so callers never get a partial track.
    return run.status == 0 ? run.out : std::string();
}

std::vector<int16_t> decodedSound(const std::string& path) {
    const std::string bytes = rawSound(path, {"-ac", "1", "-ar", "8000", "-f", "s16le"});
    std::vector<int16_t> samples;
    // Halving the byte count drops an odd trailing byte. Copying the s16le bytes directly relies
    // on a little-endian host.
    samples.resize(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

int bestLag(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int maxLag) {
    // A ten-second stretch from the middle keeps the search short.
    const size_t length = std::min<size_t>(80000, a.size() / 2);
    // For 160000 samples this takes 80000 from index 40000, leaving 40000 on either side for the
    // lag to move in.
    const size_t begin = (a.size() - length) / 2;
    double best = -1;
    int bestAt = 0;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double sum = 0, ea = 0, eb = 0;
        for (size_t i = begin; i < begin + length; ++i) {
            const long j = static_cast<long>(i) + lag;
            // Skipped pairs are left out of both energies too, so a partial overlap is scored only
            // on the samples it has.
            if (j < 0 || j >= static_cast<long>(b.size())) continue;
            sum += double(a[i]) * b[j];
            ea += double(a[i]) * a[i];
            eb += double(b[j]) * b[j];
        }
        // Dividing by the energies makes the score independent of loudness, which matters because
        // the camera sound is quieter. Silence scores 0.
        const double score = ea > 0 && eb > 0 ? sum / std::sqrt(ea * eb) : 0;
        // Ties keep the earliest lag, so when every score is 0 the result is -maxLag.
        if (score > best) {
            best = score;
            bestAt = lag;
        }
    }
    return bestAt;
}

}  // namespace brindle::ext::testing
