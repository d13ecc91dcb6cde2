// Comparison of two clips: the landmark matcher on their lists and, on a
// sync, a match entry on the first clip naming the second.
#include <cmath>
#include <string>

#include "clip.h"
#include "analysis_units.h"
#include "file_paths.h"
#include "log.h"
#include "match_alignment.h"
#include "matcher.h"
#include "settings_suite.h"

namespace brindle::ext {

Clip::Comparison Clip::compareToClip(const std::shared_ptr<Clip>& other, std::ostream& out) {
    // Read at every comparison: the host may change it at any time.
    const float strength = settings::SettingsSuite().floatForKey(settings::kStrengthKey);
    return compareToClip(other, strength, out);
}

Clip::Comparison Clip::compareToClip(const std::shared_ptr<Clip>& other, float strength,
                                     std::ostream& out) {
    std::vector<fingerprint::par> mine(maxesAsArray(), maxesAsArray() + numberOfMaxes);
    std::vector<fingerprint::par> theirs(other->maxesAsArray(), other->maxesAsArray() + other->numberOfMaxes);
    float offset = 0, matchStrength = 0, variance = 0;
    fingerprint::proveri_new(strength, std::move(mine), std::move(theirs), durationInFrames,
                             other->durationInFrames, &offset, &matchStrength, &variance, out);

    const std::string stars(89, '*');
    log::line("\n" + stars + "\n");
    log::linef("comparing %s with %s -> offset:%f strength:%f variance:%f",
               platform::lastPathComponent(filePath).c_str(), platform::lastPathComponent(other->filePath).c_str(),
               units::framesToSeconds(offset), matchStrength, variance);
    log::line(stars);

    // The strength says whether there is a sync: offset 0 is one when the
    // clips start together. A strength of 0 or less means more pairs in the
    // window disagree with the offset than agree: no match, unless the sound
    // itself bears the offset out. On long takes most pairs disagree even at
    // the right offset (a hash that recurs pairs with its first namesake, not
    // with its own), so the vote alone would refuse every long take. NaN is
    // no match.
    bool matched = matchStrength > 0;
    std::optional<MatchAlignment> sound;
    if (matchStrength < 0) {
        sound = alignMatch(filePath, other->filePath, units::framesToSeconds(offset));
        matched = sound->confirmed();
        log::linef("outvoted offset %s by the sound: %s", matched ? "confirmed" : "refused", sound->note.c_str());
    }
    if (matched) matchedClips.push_back(MatchEntry{other, offset, matchStrength, variance, std::move(sound)});
    return Comparison{offset, matchStrength, variance, matched};
}

}  // namespace brindle::ext
