// A stable sort by an unsigned integer key, for the matcher's long lists: a
// least-significant-digit radix sort, which keeps records with equal keys in
// their input order exactly as std::stable_sort with the matching predicate.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace brindle::fingerprint {

// Sorts `records` by key(record) ascending, stably. `key` returns an unsigned
// integer no wider than 64 bits whose order is the wanted order. Digit passes
// in which every key has the same digit are skipped, so small key ranges cost
// few passes. `scratch` is working room, grown as needed; passing the same one
// to several sorts saves touching fresh memory for each.
template <typename Record, typename Key>
void stableSortByKey(std::vector<Record>& records, Key key, std::vector<Record>& scratch) {
    constexpr unsigned digitBits = 11;
    constexpr std::size_t buckets = std::size_t{1} << digitBits;
    constexpr unsigned digits = (64 + digitBits - 1) / digitBits;
    const std::size_t n = records.size();
    if (n < 2) return;
    if (n < 256) {
        std::stable_sort(records.begin(), records.end(),
                         [&](const Record& a, const Record& b) { return key(a) < key(b); });
        return;
    }

    std::vector<std::array<std::size_t, buckets>> counts(digits);
    for (auto& c : counts) c.fill(0);
    for (const Record& r : records) {
        const std::uint64_t k = key(r);
        for (unsigned d = 0; d < digits; ++d) ++counts[d][(k >> (d * digitBits)) & (buckets - 1)];
    }

    if (scratch.size() < n) scratch.resize(n);
    Record* from = records.data();
    Record* to = scratch.data();
    for (unsigned d = 0; d < digits; ++d) {
        auto& c = counts[d];
        if (std::find(c.begin(), c.end(), n) != c.end()) continue;  // one digit value for all
        std::size_t position = 0;
        for (auto& bucket : c) {
            const std::size_t size = bucket;
            bucket = position;
            position += size;
        }
        for (std::size_t i = 0; i < n; ++i) {
            to[c[(key(from[i]) >> (d * digitBits)) & (buckets - 1)]++] = from[i];
        }
        std::swap(from, to);
    }
    if (from == records.data()) return;
    if (scratch.size() == n) {
        records.swap(scratch);
    } else {
        std::copy_n(scratch.begin(), n, records.begin());
    }
}

template <typename Record, typename Key>
void stableSortByKey(std::vector<Record>& records, Key key) {
    std::vector<Record> scratch;
    stableSortByKey(records, key, scratch);
}

// Order-preserving map of a signed 32-bit value onto an unsigned key.
inline std::uint64_t signedKey(std::int32_t value) {
    return static_cast<std::uint32_t>(value) ^ 0x80000000u;
}

}  // namespace brindle::fingerprint
