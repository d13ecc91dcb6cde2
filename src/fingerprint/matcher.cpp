// The landmark matcher. Sorts are stable (radix by key), so equal keys keep
// their input order and the result never depends on the library's sort.
#include "matcher.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "offset_statistics.h"
#include "stable_key_sort.h"

namespace brindle::fingerprint {

namespace {

std::int32_t low32(std::uint64_t word) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(word)); }

// Single merge over two hash-sorted lists; each landmark joins at most one
// pair, and equal hashes pair off in order.
std::vector<rezultPair> pairByHash(const std::vector<par>& bigger, const std::vector<par>& smaller) {
    std::vector<rezultPair> pairs;
    // Each landmark joins at most one pair: this much room never moves.
    pairs.reserve(std::max<std::size_t>(1000, std::min(bigger.size(), smaller.size())));
    const std::size_t m = smaller.size();
    std::size_t resume = 0;
    for (std::size_t i = 0; i < bigger.size() && resume < m; ++i) {
        const std::uint64_t hash = bigger[i].hash;
        std::size_t j = resume;
        while (j < m && smaller[j].hash < hash) ++j;
        if (j == m) break;
        if (smaller[j].hash > hash) {
            resume = j;
            continue;
        }
        // The offset wraps in 32 bits like the fields that hold it.
        const std::uint32_t difference =
            static_cast<std::uint32_t>(smaller[j].time) - static_cast<std::uint32_t>(bigger[i].time);
        pairs.push_back(rezultPair{low32(bigger[i].time), static_cast<std::int32_t>(difference), low32(hash)});
        resume = j + 1;
    }
    return pairs;
}

float magnitude(std::int32_t offset) { return static_cast<float>(std::llabs(std::int64_t{offset})); }

// Moves every pair whose offset magnitude lies within 10 frames of a
// candidate's magnitude onto that candidate; a later candidate overrides.
void snapToCandidates(std::vector<rezultPair>& pairs, const std::vector<rezultPair>& candidates, std::ostream& out) {
    for (rezultPair& pair : pairs) {
        const float before = magnitude(pair.offset);
        for (const rezultPair& candidate : candidates) {
            if (std::fabs(magnitude(candidate.offset) - before) < 10.0f) {
                out << "changing offset:" << pair.offset << "to->" << candidate.offset << std::endl;
                pair.offset = candidate.offset;
            }
        }
    }
}

// Window bounds are whole frames; saturate rather than overflow on absurd lengths.
std::int32_t truncateToInt32(float value) {
    if (!(value > static_cast<float>(std::numeric_limits<std::int32_t>::min()))) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (value >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

// The expected overlap of the two clips under candidate offset c, in frames.
std::uint32_t expectedOverlap(std::int32_t c, std::uint64_t lBig, std::uint64_t lSmall) {
    const std::int64_t small = static_cast<std::int64_t>(lSmall);
    std::int64_t overlap = c > 0 ? small - c : static_cast<std::int64_t>(lBig) + c;
    if (overlap < 0 || overlap >= small) overlap = small;
    return static_cast<std::uint32_t>(overlap);
}

// Coincidental pairs can agree on an offset in a short window and pass the
// ratio and variance tests; a real match has at least 25 agreeing pairs and at
// least one per second of expected overlap (seconds = frames × 192 / 8000).
bool enoughAgreement(std::int64_t counter, std::uint32_t expectedpresek) {
    return counter >= 25 &&
           counter * units::sampleRate >= std::int64_t{expectedpresek} * units::frameSamples;
}

// Offset 0 is the candidate scan's "none" and is never proposed, yet a
// recorder started within a frame of the camera gives exactly that offset.
// When the pairs at offset 0 outnumber every other run (the list is sorted by
// offset), they stand first among the candidates and face the same tests.
bool zeroOffsetLeads(const std::vector<rezultPair>& pairs, rezultPair* first) {
    std::size_t zeros = 0, longestOther = 0, run = 0;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        run = (i > 0 && pairs[i].offset == pairs[i - 1].offset) ? run + 1 : 1;
        if (pairs[i].offset != 0) {
            longestOther = std::max(longestOther, run);
        } else if (zeros++ == 0) {
            *first = pairs[i];
        }
    }
    return zeros >= 2 && zeros >= longestOther;
}

}  // namespace

std::vector<rezultPair> proveri_new(float syncStrength, std::vector<par> listA, std::vector<par> listB,
                                    std::uint64_t lengthA, std::uint64_t lengthB, float* offsetOut,
                                    float* strengthOut, float* varianceOut, std::ostream& out) {
    const auto byHash = [](const par& p) { return p.hash; };
    std::vector<par> landmarkScratch;
    stableSortByKey(listA, byHash, landmarkScratch);
    stableSortByKey(listB, byHash, landmarkScratch);
    landmarkScratch = {};

    // Equal lengths make B the bigger list.
    const bool aIsBigger = lengthA > lengthB;
    const std::uint64_t lBig = aIsBigger ? lengthA : lengthB;
    const std::uint64_t lSmall = aIsBigger ? lengthB : lengthA;

    std::vector<rezultPair> pairs = aIsBigger ? pairByHash(listA, listB) : pairByHash(listB, listA);
    std::vector<rezultPair> pairScratch;
    stableSortByKey(pairs, [](const rezultPair& p) { return signedKey(p.offset); }, pairScratch);

    std::vector<rezultPair> candidates = mostFrequentOffsets(pairs);
    rezultPair zero{};
    if (zeroOffsetLeads(pairs, &zero)) candidates.insert(candidates.begin(), zero);
    if (candidates.empty()) {
        *offsetOut = 0.0f;
        *strengthOut = 0.0f;
        return pairs;
    }
    snapToCandidates(pairs, candidates, out);

    std::vector<rezultPair> window = pairs;
    stableSortByKey(window, [](const rezultPair& p) { return signedKey(p.bigTime); }, pairScratch);

    float bestRatio = 100.0f * syncStrength;
    float bestVariance = 300.0f * syncStrength;
    float chosen = 0.0f;
    float strength = 0.0f;
    for (const rezultPair& candidate : candidates) {
        const std::int32_t c = candidate.offset;
        const std::uint32_t expectedpresek = expectedOverlap(c, lBig, lSmall);
        const float start = static_cast<float>(std::max<std::int64_t>(0, -std::int64_t{c}));
        const float end = start + static_cast<float>(expectedpresek);
        out << "start in bigger:" << units::framesToSeconds(start) << std::endl;
        out << "end in bigger:" << units::framesToSeconds(end) << std::endl;

        const float variance =
            static_cast<float>(offsetSpacing(window, c, truncateToInt32(start), truncateToInt32(end)));
        *varianceOut = variance;
        out << "VARIENCE:" << variance << std::endl;

        std::int64_t allmaxescount = 0;
        std::int64_t counter = 0;
        for (const rezultPair& pair : window) {
            const float time = static_cast<float>(pair.bigTime);
            if (start < time && time < end) {
                ++allmaxescount;
                if (pair.offset == c) ++counter;
            }
        }
        const std::int64_t agreement = counter - (allmaxescount - counter);
        const std::int64_t disagreement = 1 + (allmaxescount - counter);
        const float ratio = static_cast<float>(allmaxescount) / static_cast<float>(counter);
        out << "counter:" << counter << "allmaxescount:" << allmaxescount << "expectedpresek:" << expectedpresek
            << "varience:" << variance << "allmaxes/counter:" << ratio << std::endl;

        if (ratio < bestRatio && variance < bestVariance && enoughAgreement(counter, expectedpresek)) {
            chosen = static_cast<float>(c);
            out << "SYNC FOUND -> counter:" << counter << "allmaxescount:" << allmaxescount
                << "expectedpresek:" << expectedpresek << "varience:" << variance << std::endl;
            const float overlap = static_cast<float>(expectedpresek);
            strength = (static_cast<float>(agreement) / overlap) / (static_cast<float>(disagreement) / overlap);
            bestRatio = ratio;
            bestVariance = variance;
        }
    }

    // Pair offsets are (smaller list's time) − (bigger list's time); report
    // B's time − A's time whichever clip is longer.
    *offsetOut = (aIsBigger || chosen == 0.0f) ? chosen : -chosen;
    *strengthOut = strength;
    *varianceOut = bestVariance;
    return pairs;
}

}  // namespace brindle::fingerprint
