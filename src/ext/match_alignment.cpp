#include "match_alignment.h"

namespace brindle::ext {

// Placeholder until the correlation lands: the matcher's offset as it is.
MatchAlignment alignMatch(const std::string&, const std::string&, double coarseOffsetSeconds) {
    MatchAlignment alignment;
    alignment.offsetSeconds = coarseOffsetSeconds;
    alignment.note = "not refined";
    return alignment;
}

}  // namespace brindle::ext
