// The one way a job's background work runs. The sync job owns one runner and
// hands it to everything it starts: the extraction of each clip's sound, the
// placing of each match and its export. The analyses and the placing run on
// oneTBB's pool of workers; the exports on lanes of their own, at most
// kConcurrentExports at once, as they mostly wait for the disk. When wait()
// returns, every task given to the runner has returned, and with it every
// task that those tasks gave it: nothing of the job is still running.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace brindle::media {

// Exports share the disk and the processor (each byte is copied in and out
// of the kernel). Measured on one disk with bench/media/export_bench, four
// exports took 0.87 of their one-at-a-time time two at a time and 0.81 four at
// a time; each starts its own write-back as it goes, so four at once neither
// flood memory with dirty pages nor leave the disk idle.
inline constexpr int kConcurrentExports = 4;

class WorkRunner {
public:
    explicit WorkRunner(int exportLanes = kConcurrentExports);
    // Waits for every task (wait()). Never destroy a runner from one of its
    // own tasks: it would wait for itself.
    ~WorkRunner();
    WorkRunner(const WorkRunner&) = delete;
    WorkRunner& operator=(const WorkRunner&) = delete;

    // Runs task on a worker of the pool and returns at once.
    void run(std::function<void()> task);
    // Runs task on an export lane and returns at once; tasks beyond the lanes
    // wait for one in the order given. Without a thread to start and none
    // running, the task runs here, before this returns.
    void runExport(std::function<void()> task);

    // Blocks until every task given so far has returned (at once when none
    // was). Never from a task of this runner, which would wait for itself.
    void wait();
    // The same for at most `timeout`; whether every task has returned.
    bool waitFor(std::chrono::milliseconds timeout);
    // Whether no task is waiting or running.
    bool idle() const { return outstanding_.load() == 0; }

    // The most export tasks that ran at the same time so far.
    int mostExportsAtOnce() const { return mostExportsAtOnce_.load(); }

private:
    struct Pool;
    void started();
    void ended();
    void exportLane();
    void joinLanes();

    const int exportLanes_;
    std::unique_ptr<Pool> pool_;
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    // Tasks given and not yet returned; changed only under mutex_, read without it.
    std::atomic<long> outstanding_{0};
    std::deque<std::function<void()>> exportQueue_;
    int lanesRunning_ = 0;
    int exportsRunning_ = 0;
    std::atomic<int> mostExportsAtOnce_{0};
    std::vector<std::thread> lanes_;  // joined by wait()
};

}  // namespace brindle::media
