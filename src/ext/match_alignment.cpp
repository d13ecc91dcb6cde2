#include "match_alignment.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis_units.h"
#include "cross_correlation.h"
#include "drift_fit.h"
#include "log.h"
#include "sound_window_reader.h"
#include "window_plan.h"

namespace brindle::ext {
namespace {

// First pass: the analysis rate, windows long enough to hold a few phrases,
// and a search wide enough for the matcher's 24 ms steps, a few steps of
// error and the drift a long take gathers.
constexpr int kCoarseRate = units::sampleRate;
constexpr double kCoarseWindow = 4.0;
constexpr double kCoarseSearch = 0.15;
// Second pass: the recording's own rate, short windows spread over the whole
// overlap, searched closely around the first pass's line.
constexpr double kFineWindow = 1.0;
constexpr double kFineSearch = 0.003;
constexpr int kLowestFineRate = kCoarseRate;  // never coarser than the first pass
constexpr int kHighestFineRate = 96000;

struct Measured {
    std::vector<align::LagPoint> points;
    int tried = 0;
};

// The lag of the recording against the movie in each window; windows that
// give no clear peak (silence, noise, a stretch the other file lacks) are left out.
Measured measure(media::SoundWindowReader& movie, media::SoundWindowReader& recording,
                 const std::vector<double>& starts, double seconds, int rate, double search,
                 const align::DriftFit& guide) {
    Measured measured;
    align::Correlator correlator;
    align::SoundWindow a, b;
    for (double start : starts) {
        const double middle = start + seconds / 2;
        const double expected = guide.lagAt(middle);
        ++measured.tried;
        if (!movie.read(start, seconds, rate, a)) continue;
        if (!recording.read(start + expected - search, seconds + 2 * search, rate, b)) continue;
        const align::CorrelationPeak peak = correlator.correlate(a, b, expected, search);
        if (align::isClear(peak)) measured.points.push_back({middle, peak.lagSeconds});
    }
    return measured;
}

align::DriftFit flatLine(double lag) {
    align::DriftFit fit;
    fit.valid = true;
    fit.intercept = lag;
    return fit;
}

}  // namespace

MatchAlignment alignMatch(const std::string& moviePath, const std::string& recordingPath,
                          double coarseOffsetSeconds) {
    media::SoundWindowReader movie;
    return alignMatch(movie, moviePath, recordingPath, coarseOffsetSeconds);
}

MatchAlignment alignMatch(media::SoundWindowReader& movie, const std::string& moviePath,
                          const std::string& recordingPath, double coarseOffsetSeconds) {
    MatchAlignment alignment;
    alignment.offsetSeconds = coarseOffsetSeconds;
    media::SoundWindowReader recording;
    if (!movie.isOpen() && !movie.open(moviePath, media::SoundTracks::allMixed)) {
        alignment.note = "offset not refined: " + movie.error();
        return alignment;
    }
    if (!recording.open(recordingPath, media::SoundTracks::allMixed)) {
        alignment.note = "offset not refined: " + recording.error();
        return alignment;
    }

    // The stretch of the movie that the recording covers at the matcher's offset.
    const double movieEnd = movie.soundEndSeconds();
    const double from = std::max(0.0, -coarseOffsetSeconds);
    const double to = std::min(movieEnd, recording.soundEndSeconds() - coarseOffsetSeconds);
    if (!(to - from >= 0.5)) {
        alignment.note = "offset not refined: the recording overlaps the movie for less than half a second";
        return alignment;
    }
    const double span = to - from;

    const double coarseSeconds = std::min(kCoarseWindow, span);
    const int coarseCount = std::clamp(static_cast<int>(span / 60.0) + 3, 3, 6);
    const Measured coarse = measure(movie, recording, align::spreadWindows(from, to, coarseSeconds, coarseCount),
                                    coarseSeconds, kCoarseRate, kCoarseSearch, flatLine(coarseOffsetSeconds));
    const align::DriftFit guide = align::fitLags(coarse.points, 5e-4);
    if (!guide.valid) {
        alignment.note = log::format("offset not refined: no clear correlation peak within %.0f ms of %+.3f s",
                                     kCoarseSearch * 1000, coarseOffsetSeconds);
        return alignment;
    }

    const int fineRate = std::clamp(recording.nativeSampleRate(), kLowestFineRate, kHighestFineRate);
    const double fineSeconds = std::min(kFineWindow, span);
    const int fineCount = std::clamp(static_cast<int>(span / 30.0) + 3, 3, 8);
    const Measured fine =
        measure(movie, recording, align::spreadWindows(from, to, fineSeconds, fineCount), fineSeconds, fineRate,
                kFineSearch + guide.worstResidual, guide);
    const align::DriftFit fit = fine.points.empty() ? guide : align::fitLags(fine.points);
    const Measured& used = fine.points.empty() ? coarse : fine;

    const align::DriftDecision decision = align::decideDrift(fit, from, to, movieEnd);
    alignment.offsetSeconds = decision.offsetSeconds;
    alignment.driftPpm = decision.driftPpm;
    alignment.driftApplied = decision.applied;
    alignment.driftDoubtful = decision.doubtful;
    alignment.refined = true;
    alignment.windowsTried = used.tried;
    alignment.windowsClear = fit.inliers;
    alignment.note = log::format(
        "offset refined from %+.3f s to %+.6f s at %d Hz (%d of %d windows, worst residual %.3f ms); "
        "drift %+.1f ppm%s",
        coarseOffsetSeconds, alignment.offsetSeconds, fine.points.empty() ? kCoarseRate : fineRate, fit.inliers,
        used.tried, fit.worstResidual * 1000, alignment.driftPpm,
        decision.applied ? " (corrected)" : decision.doubtful ? " (doubtful, not corrected)" : "");
    return alignment;
}

}  // namespace brindle::ext
