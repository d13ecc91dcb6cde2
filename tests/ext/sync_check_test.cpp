// The check of a written movie against the camera's own sound, on movies
// made from real music with the recording placed right and placed wrong.
#include "sync_check.h"

#include <gtest/gtest.h>

#include "music_scene.h"

namespace brindle::ext {
namespace {

using testing::MusicScene;

TEST(SyncCheck, PassesTruePlacementsAndCatchesWrongOnes) {
    // The recorder runs from 12 to 52 s of the music and the camera from 20 to 44 s, so the take
    // is fully covered, at a true offset of 8 s.
    const MusicScene noisy{.cameraStart = 20, .cameraSeconds = 24, .recorderStart = 12, .recorderSeconds = 40,
                           .noise = 0.133};
    // Hall and talk are copies of noisy, so each differs from it in one condition and keeps the
    // same true offset.
    MusicScene hall = noisy;
    hall.hall = true;
    MusicScene talk = noisy;
    talk.talk = true;
    // The recording holds music from 25 to 35 s, which is 5 to 15 s of the movie. The offset is 20
    // - 25 = -5 s, so the placed sound starts with silence.
    const MusicScene partial{.cameraStart = 20, .cameraSeconds = 24, .recorderStart = 25, .recorderSeconds = 10};
    struct Case {
        const char* name;
        MusicScene scene;
        // Added to the true offset before placing; zero leaves the recording where it belongs.
        double misplacedBy;  // seconds
        bool otherRecording;
        bool inSync;
        std::string why;  // its start
    };
    const std::vector<Case> cases = {
        {"in place, camera at 0 dB SNR", noisy, 0, false, true, ""},
        {"in place, camera in a hall", hall, 0, false, true, ""},
        {"in place, someone talks at the camera only", talk, 0, false, true, ""},
        {"in place, the recording covers 10 s of 24", partial, 0, false, true, ""},
        {"2 ms late", noisy, 0.002, false, false, "the recording does not line up with the camera's sound from the start"},
        {"5 ms early, in a hall", hall, -0.005, false, false, "the recording does not line up"},
        {"a frame of the matcher off", talk, 0.024, false, false, "the recording does not line up"},
        {"100 ms off", noisy, 0.1, false, false, "the recording"},
        {"2 s off", noisy, 2.0, false, false, "the recording cannot be found in the camera's sound"},
        {"3 ms off where the recording covers", partial, -0.003, false, false,
         "the recording does not line up with the camera's sound after"},
        {"another recording", noisy, 0, true, false, "the recording cannot be found in the camera's sound"},
    };
    for (const Case& c : cases) {
        const testing::MusicSceneFiles files = testing::musicScene(c.scene);
        ASSERT_FALSE(files.movie.empty()) << "drascula-music and espeak-ng are needed (scripts/setup.sh)";
        // The other recording is placed at the scene's true offset, so only its content is wrong.
        const std::string recording = c.otherRecording ? testing::unrelatedRecording() : files.recording;
        const std::string written =
            testing::placedMovie(files.movie, c.scene.cameraSeconds, recording, files.offsetSeconds + c.misplacedBy);
        const SyncVerdict v = checkAgainstCameraSound(files.movie, written);
        EXPECT_EQ(v.inSync, c.inSync) << c.name << ": " << v.why;
        // rfind from position 0 tests for a prefix. An empty why matches any text, so the in-sync
        // cases put no demand on the wording.
        EXPECT_EQ(v.why.rfind(c.why, 0), 0u) << c.name << ": " << v.why;
        if (c.inSync) {
            // A pass must rest on at least three checked points. The lag bound of 0.2 ms is a
            // tenth of the smallest misplacement in the table, 2 ms.
            EXPECT_GE(v.pointsChecked, 3) << c.name;
            EXPECT_LT(v.worstLagSeconds, 0.0002) << c.name;
        }
    }
}

TEST(SyncCheck, UnreadableFilesAreNotInSync) {
    const testing::MusicSceneFiles files = testing::musicScene({});
    ASSERT_FALSE(files.movie.empty());
    // Each side is missing in turn while the other is readable. The first pair names its type so
    // that the list's element type can be deduced; the bare braces then convert to it.
    for (const auto& [movie, written] : {std::pair<std::string, std::string>{files.movie, "/nonexistent/new.mov"},
                                         {"/nonexistent/cam.mp4", files.movie},
                                         {files.movie, files.recording + ".missing"}}) {
        const SyncVerdict v = checkAgainstCameraSound(movie, written);
        EXPECT_FALSE(v.inSync) << written;
        // The reason must say that reading failed, so that a missing file is not reported as a bad
        // placement.
        EXPECT_NE(v.why.find("cannot be read"), std::string::npos) << v.why;
    }
}

}  // namespace
}  // namespace brindle::ext
