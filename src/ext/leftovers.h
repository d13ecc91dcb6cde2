// Files of ours that an earlier run left behind when it was killed: partial
// movies (".brindle-export-XXXXXX.part") beside the selected files, and
// temporary WAV and cache files in the private temporary folder. Only exact
// names of ours are touched, and only files no live process holds.
#pragma once

#include <string>
#include <vector>

namespace brindle::ext {

// Looks in the private temporary folder and in the folder of each selected
// file; logs each file it removes. What stays on purpose: the cache files
// (<name>.BRDATA, a few kilobytes each; they spare the next job the analysis),
// and a finished <name>.WAV younger than kWavGraceSeconds (another job may be
// about to read it: the fingerprinting removes it once it has read it).
void removeLeftovers(const std::vector<std::string>& selection);

inline constexpr long kWavGraceSeconds = 600;

// Whether a file name is one of the temporary names we give.
bool isPartialMovieName(const std::string& name);    // .brindle-export-XXXXXX.part
bool isTemporaryCacheName(const std::string& name);  // <name>.WAV.XXXXXX, <name>.BRDATA.XXXXXX
bool isFinishedWavName(const std::string& name);     // <name>.WAV
bool isCacheFileName(const std::string& name);       // <name>.BRDATA

}  // namespace brindle::ext
