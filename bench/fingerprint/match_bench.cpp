// Times the landmark matcher on two one-hour clips: the fingerprints of an
// hour of tone bursts and of the same sound heard by a second recorder that
// started 37.1 s later, and a pair of synthetic lists five times as dense.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "../../tests/support/test_signal.h"
#include "matcher.h"
#include "pcm_chunking.h"

using namespace brindle::fingerprint;

namespace {

using Pcm = std::vector<std::int16_t>;
constexpr std::size_t minute = 60 * 8000;

LandmarkList fingerprint(const Pcm& pcm) {
    std::ostringstream progress;
    std::uint64_t count = 0;
    return proccessWavDataPAR(pcm.data(), pcm.size(), 0.989f, 80000, &count, 31.0f, 63.0f, progress);
}

// On a shared machine wall time swings with the load; the thread's CPU time
// is printed beside it.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Timing {
    double best, median, cpuBest, cpuMedian;
    float offset, strength;
};

Timing timeMatch(const LandmarkList& a, const LandmarkList& b, std::uint64_t lengthA, std::uint64_t lengthB,
                 std::ostream& log) {
    std::vector<double> runs, cpu;
    float offset = 0, strength = 0, variance = 0;
    for (int run = 0; run < 9; ++run) {
        const double cpuStart = threadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        const auto pairs = proveri_new(1.0f, a, b, lengthA, lengthB, &offset, &strength, &variance, log);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        runs.push_back(took.count());
        cpu.push_back(threadCpuMs() - cpuStart);
        if (pairs.empty()) std::puts("no pairs");
    }
    std::sort(runs.begin(), runs.end());
    std::sort(cpu.begin(), cpu.end());
    return {runs.front(), runs[runs.size() / 2], cpu.front(), cpu[cpu.size() / 2], offset, strength};
}

void report(const char* name, const LandmarkList& a, const LandmarkList& b, std::uint64_t lengthA,
            std::uint64_t lengthB) {
    std::ostream discard(nullptr);
    std::ofstream devNull("/dev/null");
    const Timing quiet = timeMatch(a, b, lengthA, lengthB, discard);
    const Timing logged = timeMatch(a, b, lengthA, lengthB, devNull);
    std::printf("%s: %zu and %zu landmarks -> offset %.0f, strength %.3g\n", name, a.size(), b.size(),
                quiet.offset, quiet.strength);
    for (const auto& [label, t] : {std::pair{"log discarded   ", quiet}, std::pair{"log to /dev/null", logged}}) {
        std::printf("  %s: wall best %.1f ms, median %.1f ms; CPU best %.1f ms, median %.1f ms\n", label, t.best,
                    t.median, t.cpuBest, t.cpuMedian);
    }
}

// Landmarks of a world timeline at `perFrame` per frame, each with a hash from
// the range the landmark core can produce; a clip keeps 80 % of what it hears.
LandmarkList syntheticClip(const std::vector<par>& world, std::uint64_t from, std::uint64_t length,
                           std::uint32_t seed) {
    std::mt19937 rng(seed);
    LandmarkList list;
    for (const par& p : world) {
        if (p.time >= from && p.time < from + length && rng() % 5 != 0) list.push_back(par{p.time - from, p.hash});
    }
    list.push_back(par{length, length});
    return list;
}

}  // namespace

int main() {
    Pcm world;
    for (std::uint32_t m = 0; m < 61; ++m) {
        const Pcm part = testsignal::toneBursts(minute, 500 + m);
        world.insert(world.end(), part.begin(), part.end());
    }
    const std::size_t delay = 1547 * 192;  // 37.1 s
    const Pcm movie(world.begin(), world.begin() + 60 * minute);
    Pcm recorder(world.begin() + delay, world.begin() + delay + 60 * minute);
    std::mt19937 rng(3);
    for (std::int16_t& s : recorder) {
        const double v = 0.7 * s + (testsignal::uniform(rng) - 0.5) * 400.0;
        s = static_cast<std::int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
    }
    const auto fingerprintStart = std::chrono::steady_clock::now();
    const LandmarkList a = fingerprint(movie);
    const LandmarkList b = fingerprint(recorder);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - fingerprintStart;
    std::printf("(fingerprinting two hours took %.1f s)\n", took.count());
    report("one hour vs one hour, fingerprinted (true offset -1547 frames)", a, b, movie.size() / 192,
           recorder.size() / 192);

    // Five landmarks per frame, four kept per clip: over four times the density of the tone bursts.
    const std::uint64_t hourFrames = 60 * minute / 192;
    std::vector<par> timeline;
    std::mt19937_64 hashes(17);
    for (std::uint64_t t = 0; t < hourFrames + 2000; ++t) {
        for (int k = 0; k < 5; ++k) {
            const std::uint64_t f1 = hashes() % 192, df = hashes() % 61, dt = 1 + hashes() % 62;
            const std::uint64_t f2 = std::min<std::uint64_t>(191, f1 + df >= 30 ? f1 + df - 30 : 0);
            timeline.push_back(par{t, f1 * 100000 + f2 * 10000000 + dt});
        }
    }
    report("one hour vs one hour, synthetic, 5 landmarks per frame (true offset -1500 frames)",
           syntheticClip(timeline, 0, hourFrames, 1), syntheticClip(timeline, 1500, hourFrames, 2), hourFrames,
           hourFrames);
    return 0;
}
