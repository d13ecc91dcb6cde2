// Plain words for a failure to write in the private temporary folder (the
// WAV file of an analysis, a fingerprint cache file): the folder and the
// cause, e.g. "the cache folder ~/.cache/X/ is full (No space left on device)".
#pragma once

#include <string>

namespace brindle::ext {

// `error` is the errno of the failed write.
std::string cacheFolderProblem(int error);

}  // namespace brindle::ext
