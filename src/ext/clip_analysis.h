// A clip's analysis as the sync job runs it (extraction, then fingerprinting
// on the extraction's thread), waited for on the calling thread: for the
// command line's single-file commands.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>

#include "clip.h"

namespace brindle::ext {

// The threshold parameter every analysis uses.
inline constexpr float kThresholdDecayParameter = 5.0f;

// What follows a clip's extraction, whatever its outcome: the "done" line,
// the fingerprinting and keeping the cache within its limit (the stored one,
// or cacheLimitBytes as read before), on the calling thread.
void finishAnalysis(Clip& clip, std::ostream& numericOut, std::optional<uint64_t> cacheLimitBytes = std::nullopt);

// Analyses the clip unless its cached fingerprint was loaded; returns whether
// it is analysed afterwards.
bool analyseClipNow(const std::shared_ptr<Clip>& clip, std::ostream& numericOut);

}  // namespace brindle::ext
