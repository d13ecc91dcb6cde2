// Candidate offsets and the spacing figure of the landmark matcher.
#include "offset_statistics.h"

#include <cstdlib>
#include <initializer_list>

namespace brindle::fingerprint {

namespace {

// Offset magnitudes are compared in 64 bits so that INT32_MIN has one.
std::int64_t magnitudeGap(std::int32_t a, std::int32_t b) {
    return std::llabs(std::llabs(std::int64_t{a}) - std::llabs(std::int64_t{b}));
}

bool isExcluded(std::int32_t offset, std::initializer_list<const rezultPair*> excluded) {
    for (const rezultPair* e : excluded) {
        if (e->offset == offset) return true;
    }
    return false;
}

// The run-length scan over the list and one appended all-zero record, which
// closes the last real run. It starts with the all-zero record as the current
// run (length 1) and as the best run (length 1), so a run needs two records to
// win, the earlier of two equal runs wins, and the run still open at the end is
// never evaluated.
rezultPair longestRun(const std::vector<rezultPair>& pairs, std::initializer_list<const rezultPair*> excluded) {
    const rezultPair zero{0, 0, 0};
    rezultPair current = zero;
    rezultPair best = zero;
    std::size_t run = 1;
    std::size_t longest = 1;
    const auto visit = [&](const rezultPair& e) {
        if (e.offset == current.offset) {
            ++run;
            return;
        }
        if (run > longest && !isExcluded(current.offset, excluded)) {
            best = current;
            longest = run;
        }
        current = e;
        run = 1;
    };
    for (const rezultPair& e : pairs) visit(e);
    visit(zero);
    return best;
}

}  // namespace

std::vector<rezultPair> mostfrequentnumbers(std::vector<rezultPair> pairs) { return mostFrequentOffsets(pairs); }

double varianceNew(std::vector<rezultPair> pairs, std::int32_t offset, std::int32_t start, std::int32_t end) {
    return offsetSpacing(pairs, offset, start, end);
}

std::vector<rezultPair> mostFrequentOffsets(const std::vector<rezultPair>& pairs) {
    const rezultPair best1 = longestRun(pairs, {});
    const rezultPair best2 = longestRun(pairs, {&best1});
    const rezultPair best3 = longestRun(pairs, {&best1, &best2});

    std::vector<rezultPair> candidates;
    if (best1.offset != 0 && best1.bigTime != 0) candidates.push_back(best1);
    if (best2.offset != 0 && best2.bigTime != 0 && magnitudeGap(best2.offset, best1.offset) >= 5) {
        candidates.push_back(best2);
    }
    if (best3.offset != 0 && best3.bigTime != 0 && magnitudeGap(best3.offset, best2.offset) >= 5 &&
        magnitudeGap(best3.offset, best1.offset) >= 5) {
        candidates.push_back(best3);
    }
    return candidates;
}

double offsetSpacing(const std::vector<rezultPair>& pairs, std::int32_t offset, std::int32_t start, std::int32_t end) {
    std::size_t first = 0;
    while (first < pairs.size() && pairs[first].bigTime < start) ++first;
    if (first == pairs.size()) return 200000.0;

    // Squared gaps are summed in 64 bits: on long recordings a 32-bit sum wraps
    // and a negative figure would pass the matcher's variance test.
    const auto squaredGap = [](std::size_t from, std::size_t to) {
        const double gap = static_cast<double>(to - from);
        return static_cast<std::int64_t>(gap * gap);
    };
    std::size_t last = first;
    std::int64_t sum = 0;
    std::size_t k = first;
    for (;; ++k) {
        if (pairs[k].offset == offset) {
            sum += squaredGap(last, k);
            last = k;
        }
        if (pairs[k].bigTime >= end || k + 1 == pairs.size()) break;
    }
    sum += squaredGap(last, k);
    const float examinedPlusOne = static_cast<float>(k - first + 2);
    return static_cast<double>(static_cast<float>(sum) / examinedPlusOne);
}

}  // namespace brindle::fingerprint
