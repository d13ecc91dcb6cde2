// The desktop notification that dubext sync --notify shows when its job ends.
#pragma once

#include <string>
#include <vector>

#include "movie_outcome.h"

namespace brindle::cli {

// `leftOut` (possibly empty) says which files were not used and why.
void notifyJobEnded(const std::vector<ext::MovieOutcome>& outcomes, const std::string& leftOut = {});

// When no job ran: nothing was written, and why.
void notifyNothingWritten(const std::string& why);

}  // namespace brindle::cli
