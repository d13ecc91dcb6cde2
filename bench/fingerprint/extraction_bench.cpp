// Times the landmark extraction of a clip: 10 minutes of tone bursts, once on
// one worker and once on all cores, and prints the real-time factors.
#include <chrono>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <tbb/info.h>
#include <tbb/task_arena.h>

#include "../../tests/support/test_signal.h"
#include "pcm_chunking.h"

using namespace brindle::fingerprint;

namespace {

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

struct Timing {
    double wall = 1e30;  // best of the runs
    double cpu = 1e30;   // the calling thread's CPU time in that run: on one worker all
                         // the work runs there, and it hardly depends on how busy the machine is
};

Timing timeFor(int threads, const std::vector<std::int16_t>& pcm, std::size_t& landmarks) {
    tbb::task_arena arena(threads);
    std::ofstream sink("/dev/null");
    Timing best;
    for (int run = 0; run < 3; ++run) {
        std::uint64_t count = 7;
        const double cpuStart = threadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        LandmarkList list;
        arena.execute([&] {
            list = proccessWavDataPAR(pcm.data(), pcm.size(), 0.989f, 80000, &count, 31.0f, 63.0f, sink);
        });
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        const double cpu = threadCpuSeconds() - cpuStart;
        if (took.count() < best.wall) best = Timing{took.count(), cpu};
        landmarks = list.size();
    }
    return best;
}

long peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
    }
    return 0;
}

}  // namespace

int main() {
    const double clipSeconds = 600.0;
    const auto pcm = testsignal::toneBursts(static_cast<std::size_t>(clipSeconds * 8000), 2026);
    const int cores = tbb::info::default_concurrency();
    std::size_t landmarks = 0;
    const Timing one = timeFor(1, pcm, landmarks);
    std::printf("extraction, %.0f s of tone bursts, %zu landmarks\n", clipSeconds, landmarks);
    std::printf("  1 thread : %.3f s  %.0fx real time  (thread CPU %.3f s, %.0fx)\n", one.wall,
                clipSeconds / one.wall, one.cpu, clipSeconds / one.cpu);
    if (cores > 1) {
        const Timing all = timeFor(cores, pcm, landmarks);
        std::printf("  %d threads: %.3f s  %.0fx real time  speed-up %.2f\n", cores, all.wall, clipSeconds / all.wall,
                    one.wall / all.wall);
    }
    // Peak resident memory of the extraction alone: the kernel's high-water
    // mark is reset once the signal is made, then read after a run.
    std::ofstream("/proc/self/clear_refs") << "5";
    timeFor(cores, pcm, landmarks);
    std::printf("  peak resident memory while extracting: %.1f MiB (the clip's samples: %.1f MiB)\n",
                peakResidentKiB() / 1024.0, pcm.size() * 2 / 1048576.0);
    return 0;
}
