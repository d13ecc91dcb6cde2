// The summary's lines for files whose analysis met a problem in the cache
// folder: one that could not be analysed is a failure of the job; one whose
// fingerprint could not be cached was used all the same, and is said so.
#pragma once

#include <memory>
#include <ostream>
#include <vector>

#include "clip.h"

namespace brindle::cli {

// Writes one line per such clip; returns false when any could not be analysed.
bool printAnalysisProblems(const std::vector<std::shared_ptr<ext::Clip>>& clips, std::ostream& out);

}  // namespace brindle::cli
