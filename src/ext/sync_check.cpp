#include "sync_check.h"

#include <algorithm>
#include <vector>

#include "log.h"
#include "sound_window_reader.h"
#include "window_plan.h"

namespace brindle::ext {
namespace {

// The camera's sound is rarely better than this; 16 kHz still places a peak
// to a few microseconds.
constexpr int kCheckRate = 16000;
constexpr double kCheckWindow = 2.0;
// Wide enough to see a placement a frame or two off, not only a few samples.
constexpr double kCheckSearch = 0.05;
constexpr int kMostPoints = 9;

// The measurements behind the verdict: the lag of the camera's sound against
// the new sound at points spread from start to end.
struct CheckedPoints {
    std::vector<align::CheckPoint> points;
    std::string error;  // a file could not be read
};

CheckedPoints measure(media::SoundWindowReader& camera, const std::string& moviePath,
                      const std::string& writtenPath) {
    CheckedPoints measured;
    media::SoundWindowReader written;
    if (!written.open(writtenPath, media::SoundTracks::firstOnly)) {
        measured.error = "the new movie's sound cannot be read: " + written.error();
        return measured;
    }
    if (!camera.isOpen() && !camera.open(moviePath, media::SoundTracks::allMixed)) {
        measured.error = "the camera's sound cannot be read: " + camera.error();
        return measured;
    }
    const double end = written.soundEndSeconds();
    const double seconds = std::min(kCheckWindow, end);
    // From start to end, one point for every few seconds, fewer on short movies.
    const int count = std::clamp(static_cast<int>(end / 3.0), 2, kMostPoints);
    align::Correlator correlator;
    align::SoundWindow fresh, original;
    for (double start : align::spreadWindows(0.0, end, seconds, count)) {
        align::CheckPoint point;
        point.movieSeconds = start;
        if (!written.read(start, seconds, kCheckRate, fresh)) {
            measured.error = "the new movie's sound cannot be read: " + written.error();
            return measured;
        }
        point.newSoundSilent = align::soundLevel(fresh) < align::kSilenceLevel;
        if (!point.newSoundSilent) {
            if (!camera.read(start - kCheckSearch, seconds + 2 * kCheckSearch, kCheckRate, original)) {
                measured.error = "the camera's sound cannot be read: " + camera.error();
                return measured;
            }
            // Lag of the camera's sound behind the new sound: 0 when in sync.
            point.peak = correlator.correlate(fresh, original, 0.0, kCheckSearch);
        }
        measured.points.push_back(point);
    }
    return measured;
}

}  // namespace

SyncVerdict checkAgainstCameraSound(const std::string& moviePath, const std::string& writtenPath) {
    media::SoundWindowReader camera;
    return checkAgainstCameraSound(camera, moviePath, writtenPath);
}

SyncVerdict checkAgainstCameraSound(media::SoundWindowReader& camera, const std::string& moviePath,
                                    const std::string& writtenPath) {
    SyncVerdict verdict;
    const CheckedPoints measured = measure(camera, moviePath, writtenPath);
    if (!measured.error.empty()) {
        verdict.why = measured.error;
        return verdict;
    }
    const align::Verdict judged = align::judgeSync(measured.points);
    verdict.inSync = judged.inSync;
    verdict.why = judged.why;
    verdict.worstLagSeconds = judged.worstLagSeconds;
    verdict.pointsChecked = judged.clearPoints;
    std::string points;
    for (const align::CheckPoint& p : measured.points) {
        if (p.newSoundSilent)
            points += log::format(" %.1fs:silent", p.movieSeconds);
        else
            points += log::format(" %.1fs:%+.3fms/%.2f/%.2f", p.movieSeconds, p.peak.lagSeconds * 1000, p.peak.clarity,
                                  p.peak.coefficient);
    }
    log::linef("sync check of %s:%s -> %s", writtenPath.c_str(), points.c_str(),
               verdict.inSync ? "in sync" : verdict.why.c_str());
    return verdict;
}

}  // namespace brindle::ext
