// One match a comparison found: the other clip (kept alive by the entry), the
// offset in landmark frames, the strength and the variance the matcher gave.
#pragma once

#include <memory>
#include <optional>

#include "match_alignment.h"

namespace brindle::ext {

class Clip;

struct MatchEntry {
    std::shared_ptr<Clip> ClipObject;
    float offset = 0;    // landmark frames of 24 ms; 0 when the clips start together
    float strength = 0;  // above 0 in a stored entry
    float varience = 0;
    // The offset refined by the sound, when the comparison already had to
    // measure it to believe an outvoted offset; the export uses it as is.
    std::optional<MatchAlignment> alignment;
};

}  // namespace brindle::ext
