/*
 * Builds the sound and movie files that alignment tests are measured on, by handing filter graphs
 * to ffmpeg. One mono 48 kHz master is cut twice: once with noise and filtering into a camera
 * movie, once cleanly into a recording. Because both cuts start from the same samples, the offset
 * and drift follow from the scene's numbers instead of being measured. The result can then be laid
 * under the movie's picture at a chosen offset. Failure travels as empty paths, so callers test a
 * path before using it.
 */
#include "music_scene.h"

#include <cmath>
#include <filesystem>

#include "media_fixtures.h"

namespace fs = std::filesystem;
using brindle::media::testing::fixedPoint;
using brindle::media::testing::fixture;
using brindle::media::testing::join;
using brindle::media::testing::lavfi;
using brindle::media::testing::madeFixture;
using brindle::testing::runProgram;

namespace brindle::ext::testing {
namespace {

constexpr const char* kMusicFolder = "/usr/share/scummvm/drascula/audio/";

std::string number(double value) { return fixedPoint(value, 6); }

// An empty result means the track is not installed, and callers pass that on as empty paths.
std::string music(int track) {
    const std::string source = kMusicFolder + std::string("track") + std::to_string(track) + ".ogg";
    if (!fs::exists(source)) return {};
    return fixture("music-" + std::to_string(track) + ".wav", {"-i", source, "-ac", "1", "-ar", "48000", "-c:a", "pcm_s16le"});
}

// A few sentences from espeak-ng, made once beside the other fixtures.
std::string speech() {
    return madeFixture("camera-talk-v1.wav", [](const std::string& partial) {
        return runProgram("espeak-ng", {"-s", "160", "-w", partial,
                                        "Is it running? I think the light is on. Move a little to the left, "
                                        "the sun is behind you. Good, now it looks fine. Keep going, keep going."});
    });
}

}  // namespace

MusicSceneFiles musicScene(const MusicScene& scene) {
    MusicSceneFiles files;
    const std::string master = music(scene.track);
    if (master.empty()) return files;
    const std::string seconds = number(scene.cameraSeconds);
    // atrim keeps the timestamps of the source, so asetpts sets the cut back to zero. Otherwise
    // the sound would begin cameraStart seconds into the movie.
    std::string camera = "[0:a]atrim=start=" + number(scene.cameraStart) + ":duration=" + seconds +
                         ",asetpts=PTS-STARTPTS";
    if (scene.hall) camera += ",aecho=0.8:0.8:23|41|67|103|151:0.5|0.4|0.3|0.2|0.12";
    // The labels go by input order: 0 is the master, 1 the picture, 2 the noise and 3 the speech.
    // An input added before these shifts the numbers in the graph.
    camera += ",lowpass=f=3000,volume=0.5[c];[2:a]atrim=duration=" + seconds + "[n]";
    std::vector<std::string> inputs = {"-i", master};
    const std::vector<std::string> picture = lavfi("testsrc=size=96x64:rate=10");
    inputs.insert(inputs.end(), picture.begin(), picture.end());
    const std::vector<std::string> noise =
        lavfi("anoisesrc=color=pink:amplitude=" + number(scene.noise) + ":sample_rate=48000:seed=3");
    inputs.insert(inputs.end(), noise.begin(), noise.end());
    // normalize=0 stops amix from scaling its inputs down, so the noise keeps the amplitude asked
    // for; duration=first ends the mix with the music.
    std::string mix = "[c][n]amix=inputs=2:duration=first:normalize=0[a]";
    if (scene.talk) {
        const std::string talk = speech();
        if (talk.empty()) return files;
        inputs.insert(inputs.end(), {"-i", talk});
        // adelay takes milliseconds, so the speech starts a third of the way in: a 24 s take gives
        // 8000.
        const std::string delay = std::to_string(static_cast<long>(scene.cameraSeconds * 1000 / 3));
        camera += ";[3:a]aresample=48000,volume=2,adelay=" + delay + "[t]";
        mix = "[c][n][t]amix=inputs=3:duration=first:normalize=0[a]";
    }
    files.movie = fixture("scene-camera.mp4",
                          join({inputs,
                                {"-filter_complex", camera + ";" + mix, "-map", "1:v", "-map", "[a]", "-t", seconds,
                                 "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                 "-b:a", "96k", "-ar", "48000"}}));

    // A recorder that samples at recorderRate and labels it 48000: the music
    // comes out stretched by recorderRate / 48000.
    std::string recorder = "atrim=start=" + number(scene.recorderStart) +
                           ":duration=" + number(scene.recorderSeconds) + ",asetpts=PTS-STARTPTS";
    // One second of music becomes recorderRate samples, which asetrate then relabels without
    // resampling. At 48005 that second lasts 48005 / 48000 = 1.000104 s.
    if (scene.recorderRate != 48000)
        recorder += ",aresample=" + std::to_string(scene.recorderRate) + ":filter_size=64,asetrate=48000";
    files.recording = fixture("scene-recorder.wav", {"-i", master, "-af", recorder, "-c:a", "pcm_s24le", "-ar", "48000"});
    // A scene is given whole or not at all, so a caller need only test one of the paths.
    if (files.movie.empty() || files.recording.empty()) return {};

    // Music time m lies at m - cameraStart in the movie and at
    // (m - recorderStart) * stretch in the recording.
    const double stretch = scene.recorderRate / 48000.0;
    files.drift = stretch - 1;
    // With cameraStart 8, recorderStart 2 and rate 48005 this is 6 * 1.000104 = 6.000625 s. It is
    // negative when the recorder started after the camera.
    files.offsetSeconds = (scene.cameraStart - scene.recorderStart) * stretch;
    return files;
}

std::string placedMovie(const std::string& movie, double movieSeconds, const std::string& recording,
                        double offsetSeconds) {
    const long samples = std::lround(std::fabs(offsetSeconds) * 48000);
    // A positive offset cuts that many samples off the recording's head; a negative one puts
    // silence before it. The S suffix makes adelay count samples, and all=1 delays every channel
    // alike.
    const std::string place = offsetSeconds >= 0
                                  ? "atrim=start_sample=" + std::to_string(samples) + ",asetpts=PTS-STARTPTS"
                                  : "adelay=" + std::to_string(samples) + "S:all=1";
    // Resampling to 48000 comes first because the sample counts are at that rate. apad adds
    // silence without end, so -t is what stops the sound at the movie's length.
    return fixture("placed.mov", {"-i", movie, "-i", recording, "-filter_complex",
                                  "[1:a]aresample=48000," + place + ",apad[a]", "-map", "0:v", "-map", "[a]",
                                  "-t", number(movieSeconds), "-c:v", "copy", "-c:a", "pcm_s24le"});
}

// Track 6 differs from the scenes' default track 3, so no offset can make it fit such a scene.
std::string unrelatedRecording() {
    const std::string master = music(6);
    if (master.empty()) return {};
    return fixture("unrelated-recorder.wav", {"-i", master, "-t", "40", "-c:a", "pcm_s24le", "-ar", "48000"});
}

}  // namespace brindle::ext::testing
