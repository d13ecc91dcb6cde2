#include "clip_analysis.h"

#include <future>

#include "cache_limit.h"
#include "log.h"

namespace brindle::ext {

void finishAnalysis(Clip& clip, std::ostream& numericOut) {
    log::line("done");
    if (!clip.analysisProblem.empty()) {
        log::linef("%s could not be analysed: %s", clip.filePath.c_str(), clip.analysisProblem.c_str());
    }
    clip.getAudioFingerPrints(kThresholdDecayParameter, numericOut);
    // Each new analysis may take the cache beyond its limit.
    keepCacheWithinLimit();
}

bool analyseClipNow(const std::shared_ptr<Clip>& clip, std::ostream& numericOut) {
    if (clip->alreadyAnalyzed) return true;
    std::promise<void> finished;
    clip->extractAudiofromMediaFile(clip->filePath, [&](bool) {
        finishAnalysis(*clip, numericOut);
        finished.set_value();
    });
    finished.get_future().wait();
    return clip->alreadyAnalyzed;
}

}  // namespace brindle::ext
