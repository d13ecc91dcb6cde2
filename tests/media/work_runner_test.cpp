// The job's one runner: wait() means every task has returned, the tasks
// those tasks started too; exports run at most four at once; a task that
// throws still ends.
#include "work_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace brindle::media {
namespace {

using namespace std::chrono_literals;

// How many tasks run now, and the most that ever ran at once.
struct Overlap {
    std::atomic<int> now{0};
    std::atomic<int> most{0};
    std::atomic<int> ended{0};

    void during(std::chrono::milliseconds busy) {
        const int running = ++now;
        int seen = most.load();
        while (running > seen && !most.compare_exchange_weak(seen, running)) {
        }
        std::this_thread::sleep_for(busy);
        --now;
        ++ended;
    }
};

TEST(WorkRunner, WaitReturnsOnceEveryTaskAndEveryTaskItStartedHasReturned) {
    WorkRunner runner;
    Overlap work, exports;
    for (int i = 0; i < 6; ++i) {
        runner.run([&] {
            work.during(20ms);
            // A placing starts its export, as the job's do.
            runner.runExport([&] { exports.during(30ms); });
        });
    }
    runner.wait();
    EXPECT_EQ(work.ended.load(), 6);
    EXPECT_EQ(exports.ended.load(), 6);
    EXPECT_EQ(work.now.load(), 0);
    EXPECT_EQ(exports.now.load(), 0);
    EXPECT_TRUE(runner.idle());
}

TEST(WorkRunner, ExportsRunAtMostFourAtOnce) {
    WorkRunner runner;
    Overlap exports;
    for (int i = 0; i < 10; ++i) runner.runExport([&] { exports.during(50ms); });
    runner.wait();
    EXPECT_EQ(exports.ended.load(), 10);
    EXPECT_EQ(kConcurrentExports, 4);
    EXPECT_EQ(exports.most.load(), kConcurrentExports);
    EXPECT_EQ(runner.mostExportsAtOnce(), kConcurrentExports);
}

TEST(WorkRunner, ATaskThatThrowsStillEnds) {
    WorkRunner runner;
    std::atomic<int> after{0};
    runner.run([] { throw std::runtime_error("no"); });
    runner.runExport([] { throw 42; });
    runner.run([&] { ++after; });
    runner.wait();
    EXPECT_EQ(after.load(), 1);
    EXPECT_TRUE(runner.idle());
}

TEST(WorkRunner, WaitingWithATimeoutSaysWhetherAllHasEnded) {
    WorkRunner runner;
    EXPECT_TRUE(runner.waitFor(0ms));
    std::atomic<bool> release{false};
    runner.runExport([&] {
        while (!release.load()) std::this_thread::sleep_for(1ms);
    });
    EXPECT_FALSE(runner.idle());
    EXPECT_FALSE(runner.waitFor(20ms));
    release.store(true);
    EXPECT_TRUE(runner.waitFor(10s));
}

TEST(WorkRunner, ALetGoRunnerWaitsForItsTasks) {
    std::atomic<int> ended{0};
    {
        WorkRunner runner;
        for (int i = 0; i < 3; ++i) {
            runner.run([&] {
                std::this_thread::sleep_for(20ms);
                ++ended;
            });
            runner.runExport([&] {
                std::this_thread::sleep_for(20ms);
                ++ended;
            });
        }
    }
    EXPECT_EQ(ended.load(), 6);
}

}  // namespace
}  // namespace brindle::media
