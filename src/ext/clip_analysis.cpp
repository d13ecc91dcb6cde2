/*
 * Runs one clip's analysis to its end: finishAnalysis fingerprints the extracted sound and keeps
 * the cache within its limit, and analyseClipNow drives the extraction and that step on a runner
 * of its own.
 */
#include "clip_analysis.h"

#include "cache_limit.h"
#include "log.h"
#include "work_runner.h"

namespace brindle::ext {

void finishAnalysis(Clip& clip, std::ostream& numericOut, std::optional<uint64_t> cacheLimitBytes) {
    log::line("done");
    if (!clip.analysisProblem.empty()) {
        log::linef("%s could not be analysed: %s", clip.filePath.c_str(), clip.analysisProblem.c_str());
    }
    clip.getAudioFingerPrints(kThresholdDecayParameter, numericOut);
    // Each new analysis may take the cache beyond its limit.
    if (cacheLimitBytes)
        keepCacheWithinLimit(*cacheLimitBytes);
    else
        keepCacheWithinLimit();
}

bool analyseClipNow(const std::shared_ptr<Clip>& clip, std::ostream& numericOut) {
    if (clip->alreadyAnalyzed) return true;
    media::WorkRunner runner;
    clip->extractAudiofromMediaFile(clip->filePath, [&](bool) { finishAnalysis(*clip, numericOut); }, runner);
    // The callback holds references to clip and numericOut, so it must have ended before this
    // returns; alreadyAnalyzed is settled only then.
    runner.wait();
    return clip->alreadyAnalyzed;
}

}  // namespace brindle::ext
