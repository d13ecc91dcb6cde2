// Times the landmark extraction of a clip: 10 minutes of tone bursts, once on
// one worker and once on all cores, and prints the real-time factors.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

#include <sys/resource.h>

#include <tbb/info.h>
#include <tbb/task_arena.h>

#include "../../tests/fingerprint/test_signal.h"
#include "pcm_chunking.h"

namespace {

double secondsFor(int threads, const std::vector<std::int16_t>& pcm, std::size_t& landmarks) {
    tbb::task_arena arena(threads);
    std::ofstream sink("/dev/null");
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        std::uint64_t count = 7;
        const auto start = std::chrono::steady_clock::now();
        LandmarkList list;
        arena.execute([&] {
            list = proccessWavDataPAR(pcm.data(), pcm.size(), 0.989f, 80000, &count, 31.0f, 63.0f, sink);
        });
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
        landmarks = list.size();
    }
    return best;
}

}  // namespace

int main() {
    const double clipSeconds = 600.0;
    const auto pcm = testsignal::toneBursts(static_cast<std::size_t>(clipSeconds * 8000), 2026);
    const int cores = tbb::info::default_concurrency();
    std::size_t landmarks = 0;
    const double one = secondsFor(1, pcm, landmarks);
    std::printf("extraction, %.0f s of tone bursts, %zu landmarks\n", clipSeconds, landmarks);
    std::printf("  1 thread : %.3f s  %.0fx real time\n", one, clipSeconds / one);
    if (cores > 1) {
        const double all = secondsFor(cores, pcm, landmarks);
        std::printf("  %d threads: %.3f s  %.0fx real time  speed-up %.2f\n", cores, all, clipSeconds / all,
                    one / all);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("  peak resident memory: %.1f MiB (the clip's samples alone: %.1f MiB)\n", usage.ru_maxrss / 1024.0,
                pcm.size() * 2 / 1048576.0);
    return 0;
}
