#include "landmark_core.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "compose_ints.h"
#include "par.h"
#include "spreading.h"

namespace brindle::fingerprint {

namespace {

constexpr int kBins = units::bins;
constexpr int kInitialFrames = 10;
constexpr std::int32_t kSpread = 30;
constexpr int kPeaksPerFrame = 5;
constexpr int kTargetsPerAnchor = 29;
constexpr float kInverseSpread = 0.033333335f;  // 1/30 rounded to single precision

float skirtValue(int binOffset) {
    const float u = (static_cast<float>(binOffset)) * kInverseSpread;
    return std::exp(-0.5f * (u * u));
}

// Bins of positive excess, strongest first; of several bins with exactly the
// same excess only the highest is a candidate at all. The excess is the
// column's rise over the threshold, floored at 0; a candidate is where loc_max
// of the excess keeps a value above 0, bin 191 excepted.
void orderCandidates(const float* s, const float* th, std::vector<std::pair<float, int>>& out) {
    std::array<float, kBins> excess;
    const float* __restrict column = s;
    const float* __restrict level = th;
    for (int b = 0; b < kBins; ++b) {
        const float rise = column[b] - level[b];
        excess[b] = 0.0f >= rise ? 0.0f : rise;  // vask_max_zerovec: a NaN rise stays NaN
    }
    // rises(b): excess[b] is not below its left neighbour (bin 0 compares with
    // itself); every test with a NaN fails. A candidate rises where the next
    // bin does not. The tests run over all bins at once (the compiler
    // vectorises them) and the candidates, a few per column, are then picked
    // eight bins at a time; their order here does not matter, as the sort
    // below orders them completely (no two share a bin).
    std::array<std::uint8_t, kBins> rises;
    rises[0] = excess[0] >= excess[0];
    for (int b = 1; b < kBins; ++b) rises[b] = excess[b] >= excess[b - 1];
    std::array<std::uint8_t, kBins> candidate;
    for (int b = 0; b < kBins - 1; ++b) candidate[b] = rises[b] & (rises[b + 1] ^ 1) & (excess[b] > 0.0f);
    candidate[kBins - 1] = 0;
    out.clear();
    for (int b = 0; b < kBins; b += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, &candidate[b], sizeof eight);
        for (; eight != 0; eight &= eight - 1) {
            const int byte = std::countr_zero(eight) / 8;
            const int at = b + (std::endian::native == std::endian::little ? byte : 7 - byte);
            out.emplace_back(excess[at], at);
        }
    }
    std::sort(out.begin(), out.end(), [](const auto& x, const auto& y) {
        return x.first != y.first ? x.first > y.first : x.second > y.second;
    });
    out.erase(std::unique(out.begin(), out.end(),
                          [](const auto& x, const auto& y) { return x.first == y.first; }),
              out.end());
}

// Raises th by a peak's skirt in place, as vask_max_vec(th, height · skirt)
// does; `skirts` is peakSkirtTable().
void raise(const Eigen::VectorXf& skirts, Eigen::VectorXf& th, float height, int bin) {
    const float* skirt = skirts.data() + (kBins - 1 - bin);
    float* const level = th.data();
    for (int k = 0; k < kBins; ++k) {
        const float raised = height * skirt[k];
        // Written back either way, so that the compiler vectorises the choice.
        level[k] = level[k] >= raised ? level[k] : raised;
    }
}

}  // namespace

Eigen::VectorXf peakSkirt(int bin) {
    Eigen::VectorXf g(kBins);
    for (int k = 0; k < kBins; ++k) {
        const float u = (static_cast<float>(k) + (-static_cast<float>(bin))) * kInverseSpread;
        g[k] = std::exp(-0.5f * (u * u));
    }
    return g;
}

Eigen::VectorXf peakSkirtTable() {
    Eigen::VectorXf table(2 * kBins - 1);
    for (int d = -(kBins - 1); d <= kBins - 1; ++d) table[d + kBins - 1] = skirtValue(d);
    return table;
}

std::vector<Peak> forwardPeaks(const Eigen::MatrixXf& P, float decay) {
    const Eigen::Index g = P.cols();
    const Eigen::VectorXf skirts = peakSkirtTable();
    const Eigen::VectorXf v = P.leftCols(std::min<Eigen::Index>(kInitialFrames, g)).rowwise().maxCoeff();
    Eigen::VectorXf th = Spread2(v, kSpread);

    std::vector<Peak> peaks;
    // Grows as needed: no peak is dropped, however busy the block.
    peaks.reserve(static_cast<std::size_t>(2 * g));
    std::vector<std::pair<float, int>> candidates;
    candidates.reserve(kBins);
    for (Eigen::Index i = 0; i < g; ++i) {
        const float* s = P.col(i).data();
        orderCandidates(s, th.data(), candidates);
        int accepted = 0;
        for (const auto& [excess, p] : candidates) {
            if (accepted >= kPeaksPerFrame) break;
            if (s[p] > th[p]) {
                peaks.push_back({static_cast<std::int32_t>(i), p, s[p]});
                raise(skirts, th, s[p], p);
                ++accepted;
            }
        }
        th *= decay;
    }
    return peaks;
}

std::vector<KeptPeak> backwardPeaks(const Eigen::MatrixXf& P, const std::vector<Peak>& peaks, float decay) {
    const Eigen::Index g = P.cols();
    const Eigen::VectorXf skirts = peakSkirtTable();
    Eigen::VectorXf th = Spread2(P.col(g - 1), kSpread);
    std::vector<KeptPeak> kept;
    std::ptrdiff_t w = static_cast<std::ptrdiff_t>(peaks.size()) - 1;
    for (Eigen::Index i = g - 1; i >= 0; --i) {
        while (w >= 0 && peaks[w].frame == i) {
            const Peak& pk = peaks[w];
            if (pk.value >= th[pk.bin]) {
                kept.push_back({pk.bin, pk.frame});
                raise(skirts, th, pk.value, pk.bin);
            }
            --w;
        }
        th *= decay;
    }
    return kept;
}

LandmarkTable pairPeaks(const std::vector<KeptPeak>& kept, float df, float dt, std::int32_t offset) {
    // The kept list runs backwards in time, so the targets of an anchor form
    // one stretch before it; `first` skips the peaks beyond the zone and only
    // moves forward as anchors get earlier. Order and cap are those of a scan
    // of the whole list.
    const std::size_t m = kept.size();
    std::vector<float> F(m), T(m);
    for (std::size_t c = 0; c < m; ++c) {
        F[c] = static_cast<float>(kept[c].bin);
        T[c] = static_cast<float>(kept[c].frame);
    }
    const float fo = static_cast<float>(offset / units::frameSamples);
    std::vector<std::array<std::uint64_t, 2>> rows;
    // Grows as needed: no landmark is dropped.
    rows.reserve(20 * std::max<std::size_t>(m, 5));
    std::size_t first = 0;
    for (std::size_t a = 0; a < m; ++a) {
        const std::uint64_t timeWord = static_cast<std::uint64_t>(fo + T[a]);
        while (first < m && !(T[first] < T[a] + dt)) ++first;
        int count = 0;
        for (std::size_t c = first; c < m && T[c] > T[a]; ++c) {
            if (F[a] - df < F[c] && F[c] < F[a] + df) {
                if (++count > kTargetsPerAnchor) break;
                const std::uint64_t f1 = static_cast<std::uint64_t>(static_cast<int>(F[a]));
                const std::uint64_t f2 = static_cast<std::uint64_t>(static_cast<int>(F[c]));
                const std::uint64_t distance = static_cast<std::uint64_t>(
                    static_cast<int>(static_cast<float>(static_cast<int>(T[c])) - T[a]));
                rows.push_back({timeWord, composeints::composeInts(f1, f2, distance)});
            }
        }
    }

    if (rows.size() < 6) return LandmarkTable(0, 2);
    // The last two landmarks formed are dropped.
    const Eigen::Index keep = static_cast<Eigen::Index>(rows.size()) - 2;
    LandmarkTable table(keep, 2);
    for (Eigen::Index r = 0; r < keep; ++r) {
        table(r, 0) = rows[r][0];
        table(r, 1) = rows[r][1];
    }
    return table;
}

LandmarkTable final_sredi(const SampleView& view, std::int64_t n, float decay, float df, float dt,
                          std::int32_t shift, std::int32_t offset, std::ostream& out) {
    out << " START final_sredi:" << n << std::endl;
    const Eigen::MatrixXf P = final_specgram(view, static_cast<std::int32_t>(n), shift);
    const std::vector<Peak> peaks = forwardPeaks(P, decay);
    const std::vector<KeptPeak> kept = backwardPeaks(P, peaks, decay);
    LandmarkTable table = pairPeaks(kept, df, dt, offset);
    if (table.rows() > 0) out << " END final_sredi:" << n << std::endl;
    return table;
}

}  // namespace brindle::fingerprint
