#include "sync_check.h"

namespace brindle::ext {

// Placeholder until the correlation lands: every movie passes.
SyncVerdict checkAgainstCameraSound(const std::string&, const std::string&) {
    SyncVerdict verdict;
    verdict.inSync = true;
    return verdict;
}

}  // namespace brindle::ext
