#include "peaks.h"

#include <algorithm>

#include "landmark_core.h"
#include "matcher.h"  // sporedi: the landmark order the matcher sorts by too

namespace brindle::fingerprint {

std::vector<par> getPeaks_CPP(const float* samples, std::int64_t n, float decay, std::int32_t offset,
                              float df, float dt, std::ostream& out) {
    const SampleView view(samples, n);
    const std::int32_t shifts[3] = {0, 32, 64};
    LandmarkTable tables[3];
    Eigen::Index total = 0;
    for (int t = 0; t < 3; ++t) {
        tables[t] = final_sredi(view, n, decay, df, dt, shifts[t], offset, out);
        total += tables[t].rows();
    }

    std::vector<par> joined;
    joined.reserve(static_cast<std::size_t>(total));
    for (const LandmarkTable& table : tables) {
        for (Eigen::Index r = 0; r < table.rows(); ++r) joined.push_back(par{table(r, 0), table(r, 1)});
    }

    // Stable, so that which of several equal hash words survives does not
    // depend on the standard library's sort.
    std::stable_sort(joined.begin(), joined.end(), sporedi);
    joined.erase(std::unique(joined.begin(), joined.end(),
                             [](const par& a, const par& b) { return a.hash == b.hash; }),
                 joined.end());
    joined.shrink_to_fit();
    return joined;
}

}  // namespace brindle::fingerprint
