// The desktop notification that dubext sync --notify shows when its job ends.
#pragma once

#include <vector>

#include "movie_outcome.h"

namespace brindle::cli {

void notifyJobEnded(const std::vector<ext::MovieOutcome>& outcomes);

}  // namespace brindle::cli
