// The recording placed to the sample, end to end on real speech: scenes cut
// from one master at known times (a camera movie and a recorder file, some
// with the recorder's clock running fast), exported with the offset and drift
// handed in, and the new movie's sound compared with the master at its start,
// middle and end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "composition_export.h"
#include "media_fixtures.h"

namespace fs = std::filesystem;

namespace brindle::media {
namespace {

using testing::fixture;
using testing::join;
using testing::lavfi;
using testing::runFfmpeg;
using testing::runProgram;
using testing::scratchFolder;  // one folder per test

constexpr int kRate = 48000;

std::string seconds(double s) { return testing::fixedPoint(s, 4); }

// Seventy seconds of speech at 48 kHz, mono: espeak-ng's voice, looped.
std::string master() {
    static const std::string path = [] {
        const std::string text =
            "The recorder on the table hears every word clearly, while the camera across the room hears the "
            "traffic, the wind and the echo of the hall. Seven quick foxes jumped over twelve lazy dogs. "
            "Please count with me: one, two, three, four, five, six, seven, eight, nine, ten.";
        const std::string speech = testing::madeFixture("speech-v1.wav", [&](const std::string& partial) {
            return runProgram(BRINDLE_ESPEAK, {"-s", "160", "-w", partial, text});
        });
        if (speech.empty()) return std::string();
        return fixture("speech_master.wav", {"-stream_loop", "-1", "-i", speech, "-t", "70", "-af",
                                             "aresample=48000", "-ac", "1", "-c:a", "pcm_s16le"});
    }();
    return path;
}

// A camera movie: [start, start + length) of the master under a small picture,
// its own sound low-passed and compressed as a camera's would be.
std::string cameraMovie(double start, double length) {
    return fixture("camera-" + seconds(start) + "-" + seconds(length) + ".mp4",
                   join({{"-i", master()},
                         lavfi("testsrc=size=96x64:rate=25"),
                         {"-filter_complex",
                          "[0:a]atrim=start=" + seconds(start) + ":duration=" + seconds(length) +
                              ",asetpts=PTS-STARTPTS,lowpass=f=3000[a]",
                          "-map", "1:v", "-map", "[a]", "-t", seconds(length), "-c:v", "libx264", "-preset",
                          "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ar", "48000"}}));
}

// A recorder file: the master from start for length seconds. With fastBy, the
// recorder's clock runs fast: 48000 + fastBy samples per second of the
// master, labelled 48 kHz.
std::string recording(double start, double length, const std::string& codec, const std::string& extension,
                      int fastBy = 0) {
    std::string filter = "atrim=start=" + seconds(start) + ":duration=" + seconds(length) + ",asetpts=PTS-STARTPTS";
    if (fastBy) filter += ",aresample=" + std::to_string(kRate + fastBy) + ":filter_size=128,asetrate=48000";
    return fixture("recorder-" + seconds(start) + "-" + seconds(length) + "-" + std::to_string(fastBy) + "." +
                       extension,
                   {"-i", master(), "-af", filter, "-c:a", codec, "-ar", "48000"});
}

// A file's sound as 48 kHz mono floats, decoded by the ffmpeg command line.
std::vector<float> soundOf(const std::string& path) {
    // Beside a shared fixture several test processes read at once: a name of
    // this process's own, or one would read what another is rewriting.
    const std::string raw = path + "." + std::to_string(::getpid()) + ".f32";
    std::vector<float> samples;
    if (!runFfmpeg({"-i", path, "-vn", "-ac", "1", "-ar", "48000", "-f", "f32le", "-y", raw})) return samples;
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(raw);
    samples.resize(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// The lag in samples (to a fraction, by a parabola through the best three) at
// which reference[at + lag + i] best matches sound[from + i] over one second.
double lagAt(const std::vector<float>& sound, int64_t from, const std::vector<float>& reference, int64_t at) {
    constexpr int kLength = kRate, kMaxLag = 96;
    if (from < 0 || at - kMaxLag < 0 || from + kLength > static_cast<int64_t>(sound.size()) ||
        at + kMaxLag + kLength > static_cast<int64_t>(reference.size()))
        return NAN;
    std::vector<double> score(2 * kMaxLag + 1);
    for (int lag = -kMaxLag; lag <= kMaxLag; ++lag) {
        double sum = 0, energy = 0;
        for (int i = 0; i < kLength; ++i) {
            const double r = reference[at + lag + i];
            sum += sound[from + i] * r;
            energy += r * r;
        }
        score[lag + kMaxLag] = energy > 0 ? sum / std::sqrt(energy) : 0;
    }
    int best = 1;
    for (int i = 1; i < 2 * kMaxLag; ++i)
        if (score[i] > score[best]) best = i;
    const double a = score[best - 1], b = score[best], c = score[best + 1];
    const double bend = a - 2 * b + c;
    return best - kMaxLag + (bend < 0 ? 0.5 * (a - c) / bend : 0.0);
}

class ExactPlacement : public ::testing::Test {
protected:
    void SetUp() override { folder = scratchFolder("exact_placement"); }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(folder);
    }

    // Exports movie with recording placed by timing; the new movie's path.
    std::string exported(const std::string& movie, const std::string& record, const RecordingTiming& timing,
                         const std::string& name) {
        const std::optional<Composition> composition =
            doo::createCompositionWithSourceVideoFile(movie, record, timing);
        EXPECT_TRUE(composition);
        if (!composition) return {};
        const std::string output = folder + "/" + name + ".MOV";
        WorkRunner runner;
        auto session = renderComp2(*composition, output, {}, runner);
        runner.wait();
        EXPECT_TRUE(session->succeeded());
        return output;
    }

    std::string folder;
};

struct PlacementScene {
    const char* name;
    double cameraStart, movieSeconds;
    double recorderStart;
    const char* codec;
    const char* extension;
};

// Offsets between the matcher's 24 ms steps, and recorders started a few
// milliseconds before or after the camera: the sound must sit within 1 ms of
// the master everywhere, for PCM and for compressed recordings alike.
TEST_F(ExactPlacement, OffsetsInSecondsLandOnTheSampleFromStartToEnd) {
    ASSERT_FALSE(master().empty());
    const std::vector<float> reference = soundOf(master());
    const std::vector<PlacementScene> scenes = {
        {"offset between grid steps", 10.0137, 12, 0.0, "pcm_s24le", "wav"},
        {"recorder started 3 ms after the camera", 2.0, 12, 2.003, "pcm_s24le", "wav"},
        {"recorder started 7 ms before the camera", 2.007, 12, 2.0, "pcm_s16le", "wav"},
        {"compressed recording between grid steps", 10.0137, 12, 0.0, "aac", "m4a"},
        {"compressed recording started 5 ms after", 3.0, 12, 3.005, "libmp3lame", "mp3"},
    };
    int n = 0;
    for (const PlacementScene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        const std::string movie = cameraMovie(scene.cameraStart, scene.movieSeconds);
        const std::string record = recording(scene.recorderStart, 30, scene.codec, scene.extension);
        ASSERT_FALSE(movie.empty());
        ASSERT_FALSE(record.empty());
        const std::string output =
            exported(movie, record, {scene.cameraStart - scene.recorderStart, 0}, "scene" + std::to_string(n++));
        const std::vector<float> sound = soundOf(output);
        ASSERT_NEAR(static_cast<double>(sound.size()), scene.movieSeconds * kRate, 1.0);
        for (const double t : {0.0, scene.movieSeconds / 2, scene.movieSeconds - 1.0}) {
            const int64_t from = std::llround(t * kRate);
            const double lag = lagAt(sound, from, reference, std::llround((t + scene.cameraStart) * kRate));
            EXPECT_LT(std::fabs(lag) / kRate * 1000, 0.05) << "at " << t << " s, off by " << lag << " samples";
            std::printf("[ measured ] %s: at %.1f s the sound is %+.4f ms off\n", scene.name, t, lag / kRate * 1000);
        }
    }
}

// A recording that covers only the middle of the movie: real silence before
// and after it, and a sound track exactly as long as the picture.
TEST_F(ExactPlacement, PartialCoverageIsPaddedWithSilenceToThePicturesEnd) {
    const std::string movie = cameraMovie(20, 12);
    const std::string record = recording(23, 5, "pcm_s24le", "wav");  // movie seconds 3 to 8
    const std::vector<float> sound = soundOf(exported(movie, record, {-3.0, 0}, "partial"));
    ASSERT_EQ(static_cast<int64_t>(sound.size()), 12 * kRate);
    const auto silentBetween = [&](double from, double to) {
        for (int64_t i = std::llround(from * kRate); i < std::llround(to * kRate); ++i)
            if (sound[i] != 0) return false;
        return true;
    };
    EXPECT_TRUE(silentBetween(0, 3));
    EXPECT_FALSE(silentBetween(3, 3.5));
    EXPECT_FALSE(silentBetween(7.5, 8));
    EXPECT_TRUE(silentBetween(8, 12));
    const double lag = lagAt(sound, 5 * kRate, soundOf(master()), 25 * kRate);
    EXPECT_LT(std::fabs(lag), 0.5);
}

// A recorder whose clock runs 125 ppm fast over a 40-second take: uncorrected,
// the sound would slide 5 ms; corrected, it stays within 1 ms everywhere.
TEST_F(ExactPlacement, DriftIsCorrectedFromTheFirstFrameToTheLast) {
    constexpr double kDrift = 125;  // 48006 samples per master second
    const double speed = 1 + kDrift * 1e-6;
    const double cameraStart = 1.0, recorderStart = 0.5, movieSeconds = 40;
    const std::string movie = cameraMovie(cameraStart, movieSeconds);
    const std::string record = recording(recorderStart, 45, "pcm_s24le", "wav", 6);
    const std::vector<float> reference = soundOf(master());
    const std::string output =
        exported(movie, record, {(cameraStart - recorderStart) * speed, kDrift}, "drift");
    const std::vector<float> sound = soundOf(output);
    ASSERT_NEAR(static_cast<double>(sound.size()), movieSeconds * kRate, 1.0);
    for (const double t : {0.0, 10.0, 20.0, 30.0, movieSeconds - 1.0}) {
        const int64_t from = std::llround(t * kRate);
        const double lag = lagAt(sound, from, reference, std::llround((t + cameraStart) * kRate));
        EXPECT_LT(std::fabs(lag) / kRate * 1000, 1.0) << "at " << t << " s, off by " << lag << " samples";
        std::printf("[ measured ] drift 125 ppm: at %.1f s the sound is %+.4f ms off\n", t, lag / kRate * 1000);
    }
}

}  // namespace
}  // namespace brindle::media
