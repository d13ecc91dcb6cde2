// Scenes cut from real music (Debian's drascula-music): a camera movie that
// hears the music the way a camera does (low-passed, quieter, pink noise,
// AAC; a hall's echoes or someone talking beside the camera if asked) and a
// clean recorder file, whose clock may run fast. The truth is known to the
// sample, so the alignment can be measured against it.
#pragma once

#include <string>

namespace brindle::ext::testing {

struct MusicScene {
    double cameraStart = 10;  // seconds into the music where the camera starts
    double cameraSeconds = 20;
    double recorderStart = 0;
    double recorderSeconds = 40;  // of music, before the recorder's clock stretches it
    double noise = 0.03;          // pink noise amplitude at the camera (0.03 is about 15 dB below the music)
    int recorderRate = 48000;       // the recorder's true rate while it writes 48000 Hz (a clock off)
    bool hall = false;              // echoes at the camera
    bool talk = false;              // someone speaks at the camera only, over the middle of the take
    int track = 3;                  // drascula-music's track number
};

struct MusicSceneFiles {
    std::string movie;
    std::string recording;
    // The truth: the recording's time for movie time t is t * (1 + drift) + offset.
    double offsetSeconds = 0;
    double drift = 0;  // ppm * 1e-6
};

// Made once per build and shared by the test processes; empty paths when the
// music is not installed or ffmpeg failed.
MusicSceneFiles musicScene(const MusicScene& scene);

// A new movie as the export writes it: the movie's picture and, in PCM, the
// recording's sound placed so that movie time t plays recording time
// t + offsetSeconds (silence where the recording has none).
std::string placedMovie(const std::string& movie, double movieSeconds, const std::string& recording,
                        double offsetSeconds);

// Another piece of music, as a recording that belongs to no scene.
std::string unrelatedRecording();

}  // namespace brindle::ext::testing
